// What the viewer and the status line say of a font that is not shown: one
// the SAUCE record names that the machine has no glyphs for, or a piece's
// own font on a display that cannot load fonts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "art/ansi_state.h"
#include "art/loaded_art.h"
#include "platform/machine.h"
#include "program/program.h"

namespace program {
namespace {

class Display : public pc::Backend {
 public:
  explicit Display(bool shows_fonts) : shows_fonts_(shows_fonts) {}
  void wait_retrace_start(std::vector<uint8_t>&) override {}
  void wait_retrace_end(std::vector<uint8_t>&) override {}
  void show(const pc::Frame&) override {}
  void poll(std::vector<uint8_t>&) override {}
  bool shows_loaded_fonts() const override { return shows_fonts_; }

 private:
  bool shows_fonts_;
};

art::LoadedArt piece(const std::string& sauce_font, bool own_font,
                     const std::string& notice = "") {
  art::LoadedArt loaded;
  loaded.sauce.present = true;
  loaded.sauce.data_type = art::kSauceCharacter;
  loaded.sauce.font_name = sauce_font;
  if (own_font) loaded.font = art::ArtFont{256, 16, std::vector<uint8_t>(4096)};
  loaded.notice = notice;
  return loaded;
}

TEST(FontNotice, SaidForAFontThatIsNotShown) {
  struct Case {
    const char* name;
    bool terminal;
    art::LoadedArt loaded;
    art::DecoderMode mode;
    std::string said;
  };
  const auto kStandard = art::DecoderMode::kStandard;
  const std::string amiga =
      "font \"Amiga Topaz 1+\" is not available: shown in the VGA font";
  const std::string own =
      "its own font cannot be loaded here: shown in the terminal's";
  const Case cases[] = {
      {"AmigaInAWindow", false, piece("Amiga Topaz 1+", false), kStandard,
       amiga},
      {"AmigaInATerminal", true, piece("Amiga Topaz 1+", false), kStandard,
       amiga},
      {"RomFont", false, piece("IBM VGA", false), kStandard, ""},
      {"OwnFontInAWindow", false, piece("", true), kStandard, ""},
      {"OwnFontInATerminal", true, piece("", true), kStandard, own},
      // A font of its own is what is drawn, whatever the record names.
      {"OwnFontOverAmiga", false, piece("Amiga Topaz 1+", true), kStandard, ""},
      {"AfterTheLoadsNotice", true, piece("", true, "Cut: 50000 rows"),
       kStandard, "Cut: 50000 rows; " + own},
      {"Classic", true, piece("Amiga Topaz 1+", true, "Cut: 400 rows"),
       art::DecoderMode::kClassic, "Cut: 400 rows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc::Machine machine;
    Display display(!c.terminal);
    machine.set_backend(&display);
    pc::Machine::make_current(&machine);
    art::LoadedArt loaded = c.loaded;
    loaded.decoding = c.mode;
    EXPECT_EQ(viewer_notice(loaded), c.said);
  }
  pc::Machine::make_current(nullptr);
}

}  // namespace
}  // namespace program
