// A piece's look, decided once for the viewer and export: what the piece
// asks, what the user chose over it, and what each shows.
#include "art/look.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// A character record asking for 9-dot cells (flags bits 1-2 = 10), the
// legacy aspect (bits 3-4 = 01) and the 8x8 ROM font.
art::SauceInfo asking_record() {
  art::SauceInfo record;
  record.present = true;
  record.data_type = art::kSauceCharacter;
  record.file_type = 1;
  record.flags = 0x04 | 0x08;
  record.font_name = "IBM VGA50";
  return record;
}

art::ArtFont font_of(int count, int height) {
  art::ArtFont font;
  font.count = count;
  font.height = height;
  font.bits.assign(static_cast<size_t>(count) * height, 0x55);
  return font;
}

// Who decides the shape: the user's choice both ways, else the piece where
// its shape counts (then the machine is set for it), else 8 dots, square.
TEST(Look, TheUsersChoiceWinsOverWhatThePieceAsks) {
  const struct Case {
    bool own_shape;
    std::optional<bool> nine_dot, stretched;
    int cell_width;
    bool shown_stretched, piece_nine_dot, piece_stretched;
  } cases[] = {
      {true, std::nullopt, std::nullopt, 9, true, true, true},
      {true, false, false, 8, false, false, false},
      {true, true, true, 9, true, false, false},
      {false, std::nullopt, std::nullopt, 8, false, false, false},
      {false, true, true, 9, true, false, false},
  };
  const art::SauceInfo record = asking_record();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "own shape " << c.own_shape << ", "
                 << c.nine_dot.has_value() << "/" << c.stretched.has_value());
    art::LookChoices choices;
    choices.own_shape = c.own_shape;
    choices.nine_dot = c.nine_dot;
    choices.stretched = c.stretched;
    const art::Look look =
        art::decide_look(record, std::nullopt, std::nullopt, {}, true, choices);
    EXPECT_EQ(look.cell_width, c.cell_width);
    EXPECT_EQ(look.stretched, c.shown_stretched);
    EXPECT_EQ(look.piece_nine_dot, c.piece_nine_dot);
    EXPECT_EQ(look.piece_stretched, c.piece_stretched);
    EXPECT_EQ(look.bright_backgrounds, c.own_shape);
  }
}

// The piece's own font where it can be shown (256 or 512 glyphs, 1 to 32
// lines, every byte there), else the system's, not the record's; without
// one, the ROM font the record names. Without its own colours, none of it.
TEST(Look, ThePiecesFontWhereItCanBeShownElseTheRecordsOrTheSystems) {
  const art::SauceInfo record = asking_record();
  const std::optional<art::ArtPalette> palette = art::ArtPalette{};
  art::ArtFont short_of_a_byte = font_of(256, 16);
  short_of_a_byte.bits.pop_back();
  const struct Case {
    const char* name;
    std::optional<art::ArtFont> font;
    bool own_colours;
    bool shown;
    int cell_lines;
  } cases[] = {
      {"none: the record's 8x8", std::nullopt, true, false, 8},
      {"256 of 1 line", font_of(256, 1), true, true, 1},
      {"512 of 32 lines", font_of(512, 32), true, true, 32},
      {"256 of 33 lines", font_of(256, 33), true, false, 16},
      {"384 glyphs", font_of(384, 16), true, false, 16},
      {"a byte short", short_of_a_byte, true, false, 16},
      {"not its own colours", font_of(256, 8), false, false, 16},
  };
  art::TrueColours colours(1, 1);
  colours.writable_row(0).fore[0] = 0x123456;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    art::LookChoices choices;
    choices.own_colours = c.own_colours;
    const art::Look look =
        art::decide_look(record, palette, c.font, colours, false, choices);
    EXPECT_EQ(look.font != nullptr, c.shown);
    EXPECT_EQ(look.cell_lines, c.cell_lines);
    EXPECT_EQ(look.rom_lines, c.font || !c.own_colours ? 16 : 8);
    EXPECT_EQ(look.palette != nullptr, c.own_colours);
    EXPECT_EQ(look.true_colours != nullptr, c.own_colours);
  }
}

}  // namespace
