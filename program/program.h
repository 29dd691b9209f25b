// The program: start-up, menu loop, opening an entry, shut-down. Its
// buffers and the menu position are program-wide state and live here.
#pragma once

#include <cstdint>
#include <string>

#include "display/display.h"
#include "platform/pc.h"

namespace program {

// How a run of the program behaves beyond its classic defaults.
struct Options {
  display::ViewerOptions viewer;
};

// The program's entry point: runs on the current machine, returns the exit
// status.
int main();
// The same with options: main() is run(Options{}).
int run(const Options& options);
// Opens catalogue entry k in the viewer; returns when the viewer is left,
// saying why.
display::ViewEnd openentry(int16_t k,
                           const display::ViewerOptions& viewer = {});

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
// art::bin.
struct State {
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
// The entry to highlight when the menu first comes up: an 8.3 name as the
// catalogue holds it (the FILE of the command line), or empty for entry 0.
// Kept apart from `state`, which main() resets.
inline std::string start_entry;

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
