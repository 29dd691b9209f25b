// How a piece of art shows, decided once from what it carries and what the
// user chose: the viewer puts it into the machine (program/openentry.cpp),
// export draws rows of cells with it (host/export.cpp).
#pragma once

#include <optional>
#include <string>

#include "art/loaded_art.h"
#include "art/sauce.h"

namespace art {

// What decides a look beside the piece itself.
struct LookChoices {
  // The piece's own palette, its own font or the ROM font its record names,
  // and its true colours; else the standard colours in the system's 8x16
  // font. The viewer shows them in the standard decoding and its normal
  // colour mode; export always.
  bool own_colours = true;
  // The cell width, aspect ratio and iCE colours the piece asks for; else
  // 8-dot cells, square pixels and blinking. The viewer in the standard
  // decoding; export always.
  bool own_shape = true;
  // The user's choices over the piece's: 9-dot cells or 8 (--9dot, --8dot),
  // stretched to 4:3 or not (--aspect, --no-aspect); empty leaves each to
  // the piece.
  std::optional<bool> nine_dot;
  std::optional<bool> stretched;
};

// The look: a value that points into the piece it was decided for, valid as
// long as that piece.
struct Look {
  const ArtPalette* palette = nullptr;  // its own colours; null: the standard
  const ArtFont* font = nullptr;        // its own characters; null: a ROM font
  int rom_lines = 16;   // without a font of its own: the ROM's 16, 14 or 8
  int code_page = 437;  // ... in this code page (characters 0x80-0xFF)
  // ... and why that ROM font is not the one the record names (an Amiga
  // font, a name or code page without faces), or "".
  std::string rom_font_notice;
  int cell_lines = 16;              // scan lines a cell: those of the font
  int cell_width = 8;               // dots a cell: 8 or 9
  bool stretched = false;           // to the 4:3 of a screen
  bool bright_backgrounds = false;  // iCE colours: attribute bit 7
  const TrueColours* true_colours = nullptr;  // beyond the 16; null: none
  // What the piece asks of the screen where the user left it to the piece:
  // the viewer sets the machine for these, and a back-end applies the
  // user's own choice itself.
  bool piece_nine_dot = false;
  bool piece_stretched = false;
};

// Whether a piece's font can be shown: 256 or 512 glyphs of 1 to 32 scan
// lines, every glyph's bytes there.
bool font_shown(const ArtFont& font);

// The look of a piece from what decides it: its record (SAUCE), its palette,
// font and true colours where it has them, and whether it asks for iCE
// colours. A font that cannot be shown is the system's, not the record's.
Look decide_look(const SauceInfo& record,
                 const std::optional<ArtPalette>& palette,
                 const std::optional<ArtFont>& font,
                 const TrueColours& true_colours, bool ice,
                 const LookChoices& choices);
// The same of a loaded piece.
Look decide_look(const LoadedArt& piece, const LookChoices& choices);

}  // namespace art
