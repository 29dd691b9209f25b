// The program: start-up, menu loop, opening an entry, shut-down. Its
// buffers and the menu position are program-wide state and live here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "art/loaded_art.h"
#include "catalogue/browse_list.h"
#include "display/display.h"
#include "platform/pc.h"

namespace program {

// How a run of the program behaves beyond its classic defaults: what the
// host hands the program.
struct Options {
  // Modern mode: long names, folders and packs, SAUCE columns, more keys.
  // false, the default, is the classic program.
  bool modern = false;
  // How art is read: the classic program's own decoding, or the standard
  // one.
  art::DecoderMode decoding = art::DecoderMode::kClassic;
  // The entry to highlight when the menu first comes up: an 8.3 name as the
  // catalogue holds it (the FILE of the command line), or empty for entry
  // 0. In modern mode the real name of a file of the top folder.
  std::string start_entry;
  display::ViewerOptions viewer;
  catalogue::BrowseSort sort;  // modern mode's list order (--sort)
  // Modern mode's slideshow: shuffled from the start (--shuffle), by the
  // seed given (--seed) or one of the host's.
  bool shuffle = false;
  uint32_t seed = 0;
};

// What a run hands back to the host.
struct Result {
  int status = 0;  // the exit status
  // Files the classic menu found no room for (catalogue::scanfiles).
  long files_left_out = 0;
};

// The program's entry point: runs on the current machine, returns the exit
// status.
int main();
// The same with options: main() is run(Options{}).status.
Result run(const Options& options);
// Opens catalogue entry k in the viewer, read with `decoding`; returns when
// the viewer is left, saying why.
display::ViewEnd openentry(
    int16_t k, const display::ViewerOptions& viewer = {},
    art::DecoderMode decoding = art::DecoderMode::kClassic);
// The menu loop of modern mode, on the same start-up, slides, viewer and
// shut-down as the classic one.
int modern_main(const Options& options);

// The steps that both menus share. start_up hides the cursor and allocates
// the art buffer (classic mode's 64000 bytes, for a classic `decoding`) and
// state.tmp (false when memory runs out); bring_in_menu,
// with the menu composed in state.tmp, saves the screen and cursor found and
// slides the menu in (false when memory runs out); shut_down, with the menu
// composed as it was left, clears the screen, slides the menu out and puts
// the cursor back.
bool start_up(art::DecoderMode decoding);
bool bring_in_menu();
void shut_down();
// The slide image from the saved screen and state.tmp.
void fill_slide();
// F6: the next colour mode.
void cycle_color();
// Shows art that load_entry or load_long_entry put into art::bin in the
// viewer, in the current colour mode, as the decoding that loaded it laid it
// out (loaded.decoding); returns when the viewer is left, saying why.
display::ViewEnd show_art(const art::LoadedArt& loaded,
                          const display::ViewerOptions& viewer = {});
// In standard decoding, why a piece is not shown in the font it asks for:
// its SAUCE record names one the machine has no glyphs for (an Amiga font),
// or it carries its own and the display cannot load fonts (a terminal). ""
// when it is shown in its font, and always in classic decoding.
std::string font_notice(const art::LoadedArt& loaded);
// The load's notice and the font notice, as one line for the viewer or the
// status line.
std::string viewer_notice(const art::LoadedArt& loaded);

using pc::kScreenBytes;             // one 80x25 screen image
constexpr int16_t kSlideRows = 51;  // saved screen, menu, one row below
constexpr int16_t kSlideColumns = 80;
constexpr int kListRows = 8;  // entries shown on one menu page

// The display setting handed to the menu; always the first one.
constexpr int16_t video = 0;

// Menu key codes, as getch gives them (the second code of an extended key).
// A plain character with the same code acts as the key: H, P, Q, I and @.
constexpr int8_t kKeyEnter = 13;
constexpr int8_t kKeyEsc = 27;
constexpr int8_t kKeyF6 = 64;
constexpr int8_t kKeyUp = 72;
constexpr int8_t kKeyPgUp = 73;
constexpr int8_t kKeyDown = 80;
constexpr int8_t kKeyPgDn = 81;

// Everything the program holds for the whole run. The art buffer itself is
// art::bin; in standard mode it points into `tall_art`.
struct State {
  std::vector<uint8_t> tall_art;      // standard mode's art, sized by each load
  uint8_t* classic_bin = nullptr;     // classic mode's 64000 bytes
  uint8_t* tmp = nullptr;             // the composed menu, a screen image
  uint8_t* slide_scr = nullptr;       // rows 0-24 saved screen, 25-49 the menu
  uint8_t oldscr[kScreenBytes] = {};  // the screen found at start-up
  int16_t ox = 1;                     // cursor column found at start-up, from 1
  int16_t oy = 1;                     // cursor row found at start-up, from 1
  int16_t tottal = 0;                 // catalogue entries in use
  int16_t off = 0;                    // entry shown in the first list row
  int16_t y = 0;  // highlighted list row; off + y is selected
};
inline State state;
// The menu position.
struct Position {
  int16_t off = 0;
  int16_t y = 0;
  bool operator==(const Position&) const = default;
};

// Moves the menu position as key code ch asks (Up, Down, PgUp, PgDn and the
// characters sharing their codes); other codes leave it alone. No clamping.
Position move_position(int8_t ch, Position p);
// The four clamping steps that follow every menu key but Esc: keep off and y
// on a page of the tottal entries.
Position clamp_position(int16_t tottal, Position p);

}  // namespace program
