#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "art/ansi_screen.h"
#include "art/art.h"
#include "art/art_size.h"
#include "art/look.h"
#include "catalogue/catalogue.h"
#include "display/display.h"
#include "palette/palette.h"
#include "platform/pc.h"
#include "program/load_entry.h"
#include "program/playback.h"
#include "program/program.h"

namespace program {

namespace {

constexpr int kViewMode = 0x69;
constexpr uint8_t kFlatGrey = 0x07;  // light grey on black

// The attribute controller's mode control register, its index as written
// to port 0x3C0 with the palette address source set.
constexpr uint8_t kAttrModeControlIndex =
    pc::attribute::kModeControl | pc::attribute::kPaletteAddressSource;

// Sets or clears the blink-enable bit; the rest of the register is kept.
// The attribute controller takes an index and then a value at the same port,
// through a flip-flop that a read of input status register 1 puts back at
// the index. That read is made only when `reset_flip_flop`: on this machine
// it waits for the next retrace edge.
void set_blink(bool enabled, bool reset_flip_flop) {
  if (reset_flip_flop) pc::inportb(pc::kInputStatus1);
  pc::outportb(pc::kAttrIndexData, kAttrModeControlIndex);
  const uint8_t mode = pc::inportb(pc::kAttrDataRead);
  pc::outportb(
      pc::kAttrIndexData,
      static_cast<uint8_t>(enabled ? mode | pc::attribute::kBlinkEnable
                                   : mode & ~pc::attribute::kBlinkEnable));
}

// A piece's look (art::Look) put into the machine for the viewer, beyond
// its cells: its palette in the DAC, its font in the character generator,
// its true colours for the colour plane.
class PieceLook {
 public:
  explicit PieceLook(const art::Look& look) {
    if (look.palette) {
      int8_t pal[48];
      for (int i = 0; i < 16; ++i) {
        for (int c = 0; c < 3; ++c)
          pal[3 * i + c] = static_cast<int8_t>((*look.palette)[i][c] & 0x3F);
      }
      palette::setp(pal);
    }
    if (look.font) {
      load_font(*look.font);
      changed_ = true;
      image_.cell_lines = look.cell_lines;
    } else if ((look.rom_lines != pc::kCellLines || look.code_page != 437) &&
               pc::load_rom_font(look.rom_lines, 0, look.code_page)) {
      // A piece without a font of its own may name one of the ROM's.
      changed_ = true;
      image_.cell_lines = look.cell_lines;
    }
    if (look.true_colours) {
      // Every cell of the buffer the viewer can reach has an entry; cells
      // the piece gave none take their attribute's colours.
      const art::TrueColours& rgb = *look.true_colours;
      const size_t cells = art::bin_bytes / 2;
      fore_.assign(cells, pc::kPlaneTextColour);
      back_.assign(cells, pc::kPlaneTextColour);
      const size_t width = rgb.width();
      for (size_t r = 0; r < rgb.rows() && r * width < cells; ++r) {
        const uint32_t* fores = rgb.fore_row(r);
        if (fores == nullptr) continue;
        const size_t count = std::min(width, cells - r * width);
        std::copy_n(fores, count, fore_.begin() + r * width);
        std::copy_n(rgb.back_row(r), count, back_.begin() + r * width);
      }
      image_.fore = fore_.data();
      image_.back = back_.data();
      pc::set_colour_plane(true);
      changed_ = true;
    }
  }
  PieceLook(const PieceLook&) = delete;
  PieceLook& operator=(const PieceLook&) = delete;

  // For the viewer: null when the piece shows as the system shows text.
  const display::ImageLook* image() const {
    return changed_ ? &image_ : nullptr;
  }

  // Puts the system's font and one map back, and the plane off, for the menu
  // (which draws without a mode set).
  void restore() const {
    if (!changed_) return;
    pc::load_rom_font(pc::kCellLines, 0);
    pc::select_character_maps(0, 0);
    pc::set_colour_plane(false);
  }

 private:
  // 256 glyphs go to block 0; a font of 512 (art::font_shown) puts its
  // second half in block 1, for characters whose attribute has bit 3 set.
  static void load_font(const art::ArtFont& font) {
    const size_t glyph_bytes = static_cast<size_t>(font.height);
    pc::load_user_font(font.bits.data(), 256, font.height, 0, 0);
    if (font.count == 512) {
      pc::load_user_font(font.bits.data() + 256 * glyph_bytes, 256, font.height,
                         0, 1);
      pc::select_character_maps(1, 0);
    }
  }

  bool changed_ = false;
  display::ImageLook image_;
  std::vector<uint32_t> fore_, back_;
};

// A piece's cell width and picture shape where it asks for them and the user
// left them to it (art::Look): 9-dot cells through the sequencer and the dot
// clock, as a program switches a VGA between 720 and 640 dots a line, and
// the stretch to 4:3 as a hint to the monitor.
class PieceShape {
 public:
  explicit PieceShape(const art::Look& look)
      : nine_dot_(look.piece_nine_dot), stretched_(look.piece_stretched) {
    if (nine_dot_) set_nine_dot(true);
    if (stretched_) pc::set_display_stretched(true);
  }
  PieceShape(const PieceShape&) = delete;
  PieceShape& operator=(const PieceShape&) = delete;

  // Back to 8-dot cells and square pixels, for the menu.
  void restore() const {
    if (nine_dot_) set_nine_dot(false);
    if (stretched_) pc::set_display_stretched(false);
  }

 private:
  static void set_nine_dot(bool nine) {
    // The sequencer is held while its clock changes.
    pc::outportb(pc::kSequencerIndex, pc::sequencer::kReset);
    pc::outportb(pc::kSequencerData, pc::sequencer::kSynchronousReset);
    const uint8_t misc = pc::inportb(pc::kMiscOutputRead);
    pc::outportb(pc::kMiscOutputWrite,
                 static_cast<uint8_t>((misc & ~pc::misc_output::kClockSelect) |
                                      (nine ? pc::misc_output::kClock28MHz
                                            : pc::misc_output::kClock25MHz)));
    pc::outportb(pc::kSequencerIndex, pc::sequencer::kClockingMode);
    const uint8_t mode = pc::inportb(pc::kSequencerData);
    pc::outportb(pc::kSequencerData,
                 static_cast<uint8_t>(nine ? mode & ~pc::sequencer::kEightDots
                                           : mode | pc::sequencer::kEightDots));
    pc::outportb(pc::kSequencerIndex, pc::sequencer::kReset);
    pc::outportb(pc::kSequencerData, pc::sequencer::kRunning);
  }

  const bool nine_dot_;
  const bool stretched_;
};

}  // namespace

display::ViewEnd openentry(int16_t k, const display::ViewerOptions& viewer,
                           art::DecoderMode decoding) {
  palette::setp(palette::npal);

  // The name as a C string: the field holds at most 12 bytes and is not
  // terminated when full. An index outside the tables is an empty entry.
  char fn[sizeof(catalogue::ANSI::name) + 1] = {};
  int16_t kind = catalogue::kKindAnsi;
  if (k >= 0 && static_cast<size_t>(k) < catalogue::ansi.size() &&
      static_cast<size_t>(k) < catalogue::status.size()) {
    std::memcpy(fn, catalogue::ansi[k].name, sizeof catalogue::ansi[k].name);
    kind = catalogue::status[k];
  }

  return show_art(load_entry(fn, kind, decoding), viewer);
}

std::string font_notice(const art::LoadedArt& loaded) {
  if (loaded.decoding != art::DecoderMode::kStandard) return {};
  if (loaded.font) {
    return pc::display_shows_loaded_fonts()
               ? std::string()
               : "its own font cannot be loaded here: shown in the "
                 "terminal's";
  }
  return art::decide_look(loaded, {}).rom_font_notice;
}

std::string viewer_notice(const art::LoadedArt& loaded) {
  const std::string font = font_notice(loaded);
  if (font.empty()) return loaded.notice;
  return loaded.notice.empty() ? font : loaded.notice + "; " + font;
}

namespace {

// The mode that z sets: the piece's width in columns (80 up to the widest
// mode) and the rows that keep the shape of what fits, so that wide art
// fills the width and the height at once.
pc::ScreenSize zoomed_screen(int16_t width, pc::ScreenSize fit) {
  const int columns =
      std::clamp<int>(width, pc::kScreenColumns, pc::kMostTextColumns);
  const int rows = (2 * columns * fit.rows + fit.columns) / (2 * fit.columns);
  return {columns, std::clamp(rows, pc::kScreenRows, pc::kMostTextRows)};
}

// The viewer on the piece in the text mode `screen`, from `place` on:
// show_art for one mode. A `zoomed` mode is no taller than the piece, at
// least 25 rows, so that a short piece leaves no black band under it.
display::ViewEnd view_piece_in_mode(const art::LoadedArt& loaded,
                                    const display::ViewerOptions& viewer,
                                    pc::ScreenSize screen, bool zoomed,
                                    const std::string& notice,
                                    display::ViewPlace* place, int* play) {
  const bool standard = loaded.decoding == art::DecoderMode::kStandard;
  const int16_t width = loaded.width;
  // The piece's own look in the standard decoding; its colours and font in
  // the normal colour mode only, as the others show the cells' own colours
  // in the system's font.
  art::LookChoices choices;
  choices.own_colours = standard && palette::color == 0;
  choices.own_shape = standard;
  choices.nine_dot = viewer.nine_dot;
  choices.stretched = viewer.stretched;
  const art::Look piece_look = art::decide_look(loaded, choices);
  if (zoomed) {
    const int lines = std::max(piece_look.cell_lines, 1);
    const int piece_rows =
        (art::loaded_size(loaded).rows * lines + pc::kCellLines - 1) /
        pc::kCellLines;
    screen.rows = std::clamp(piece_rows, pc::kScreenRows, screen.rows);
  }
  // Cells shorter than 16 lines take more rows a page: a mode as tall as
  // text memory holds two pages of.
  screen = display::screen_for_cells(screen, piece_look.cell_lines);
  if (screen == pc::ScreenSize{} ||
      !pc::set_text_mode(screen.columns, screen.rows))
    pc::textmode(kViewMode);
  if (palette::color == 1) {
    palette::setp(palette::dpal);
  } else if (palette::color == 2) {
    // Every attribute byte of the buffer that the viewer can read.
    const int bytes = standard ? art::tottal_y * width * 2 : art::kArtBytes;
    for (int i = 1; i < bytes; i += 2) art::bin[i] = kFlatGrey;
  }
  const PieceLook look(piece_look);
  const PieceShape shape(piece_look);

  // iCE colours: bit 7 of an attribute brightens the background for as long
  // as the viewer runs. The mode set just made leaves the flip-flop
  // anywhere; after the viewer, its last wait for a retrace has reset it.
  const bool ice = piece_look.bright_backgrounds;
  if (ice) set_blink(false, true);
  display::ViewerOptions options = viewer;
  options.look = look.image();
  display::ViewEnd end = display::ViewEnd::kKey;
  // Playback first, at the rate *play; the rate it ended at is kept.
  if (play != nullptr && *play >= 0)
    *play = play_ansi(loaded.ansi_bytes, width, *play, viewer.mute);
  if (viewer.modern) {
    end = display::view_modern(art::bin, art::tottal_y, width, options, notice,
                               place);
  } else if (standard) {
    display::view_tall(art::bin, art::tottal_y, width, notice, look.image());
  } else {
    display::view_ansi(art::bin, static_cast<int16_t>(art::tottal_y), width);
  }
  if (ice) set_blink(true, false);
  look.restore();
  shape.restore();
  // The Enter or Esc that ended the viewer is normally still queued; taking
  // it here keeps it from the menu. A slideshow's piece ends by itself.
  if (end == display::ViewEnd::kKey) pc::getch();
  palette::setp(palette::npal);
  return end;
}

}  // namespace

display::ViewEnd show_art(const art::LoadedArt& loaded,
                          const display::ViewerOptions& viewer) {
  // Modern mode's viewer fills a screen larger than 80x25 in the piece's
  // font, cells and colours, follows what fits and zooms with z; the
  // classic viewer shows 80x25.
  display::ViewerOptions options = viewer;
  options.any_mode = viewer.modern;
  pc::ScreenSize fit =
      options.any_mode ? pc::fitting_screen() : pc::ScreenSize{};
  bool zoomed = false;
  display::ViewPlace place;
  std::string notice = viewer_notice(loaded);
  // Playback: an animation, or a piece asked to, opens in it; p plays.
  const bool playable = viewer.modern && !loaded.ansi_bytes.empty();
  int baud = viewer.baud >= 0 ? viewer.baud : art::kDefaultBaud;
  bool play =
      playable && (viewer.play_first || loaded.animated) && !viewer.slideshow;
  for (;;) {
    int play_at = play ? baud : -1;
    const display::ViewEnd end = view_piece_in_mode(
        loaded, options, zoomed ? zoomed_screen(loaded.width, fit) : fit,
        zoomed, notice, &place, &play_at);
    if (play) baud = play_at;
    play = end == display::ViewEnd::kPlay && playable;
    if (end == display::ViewEnd::kPlay) {
      // played at the top of the loop
    } else if (end == display::ViewEnd::kZoom) {
      zoomed = !zoomed;
    } else if (end == display::ViewEnd::kScreenChanged) {
      // A window that took the zoomed mode's size fits that mode; any other
      // change is the user's resize.
      if (!zoomed || pc::fitting_screen() != pc::screen_size())
        fit = pc::fitting_screen();
    } else {
      return end;
    }
    notice.clear();  // it was shown once
  }
}

}  // namespace program
