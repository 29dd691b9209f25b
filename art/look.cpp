/*
 * Settles how a piece shows: the defaults in Look stand unless the choices let the piece's own
 * colours or shape through, and the user's cell width and stretching override last. The result
 * points into the arguments, which must outlive it.
 */
#include "art/look.h"

#include "art/sauce_font.h"
#include "platform/vga.h"

namespace art {

bool font_shown(const ArtFont& font) {
  // The height is tested before the casts, so a negative one cannot wrap; 256 glyphs of 16 lines
  // need at least 4096 bytes.
  return (font.count == 256 || font.count == 512) && font.height >= 1 &&
         font.height <= pc::kMaxCellLines &&
         font.bits.size() >=
             static_cast<size_t>(font.height) * static_cast<size_t>(font.count);
}

Look decide_look(const SauceInfo& record,
                 const std::optional<ArtPalette>& palette,
                 const std::optional<ArtFont>& font,
                 const TrueColours& true_colours, bool ice,
                 const LookChoices& choices) {
  Look look;
  if (choices.own_colours) {
    if (palette) look.palette = &*palette;
    if (font) {
      if (font_shown(*font)) {
        look.font = &*font;
        look.cell_lines = font->height;
      }
    } else {
      const FontChoice rom = choose_font(sauce_font_name(record));
      look.rom_lines = rom.cell_lines;
      look.code_page = rom.code_page;
      look.rom_font_notice = rom.notice;
      look.cell_lines = rom.cell_lines;
    }
    if (!true_colours.empty()) look.true_colours = &true_colours;
  }
  if (choices.own_shape) {
    // Tests whether the user chose, not what: with nine_dot set to false, a record spacing of 9
    // still leaves this false and the width 8.
    look.piece_nine_dot =
        !choices.nine_dot && sauce_letter_spacing(record) == 9;
    look.piece_stretched = !choices.stretched && sauce_legacy_aspect(record);
    look.bright_backgrounds = ice;
  }
  look.cell_width = choices.nine_dot.value_or(look.piece_nine_dot) ? 9 : 8;
  look.stretched = choices.stretched.value_or(look.piece_stretched);
  return look;
}

Look decide_look(const LoadedArt& piece, const LookChoices& choices) {
  return decide_look(piece.sauce, piece.palette, piece.font, piece.true_colours,
                     piece.ice, choices);
}

}  // namespace art
