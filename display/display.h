// The scrolling display: inertial motion, the smooth-scroll presenter, the
// viewer and the slide transitions, and the keyboard state handler. The key
// flags and the saved keyboard routine are program-wide state and live here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/pc.h"

namespace display {

// Move-over: one frame of one axis of inertial motion. b and f push toward
// position 0 and toward m (b wins when both are set); v is the velocity in
// 1/256 of a position unit per frame and p the position, both updated in
// place; a and d are the acceleration and deceleration per frame and mv the
// largest speed. All arithmetic is 16-bit with divisions truncating toward
// zero; p ends in 0..m, bouncing off either end at half speed.
void moveover(int16_t b, int16_t f, int16_t& v, int16_t& p, int16_t m,
              int16_t a, int16_t d, int16_t mv);
// The same motion in 32-bit arithmetic, for art taller than 16-bit pixel
// rows reach.
void moveover_wide(int32_t b, int32_t f, int32_t& v, int32_t& p, int32_t m,
                   int32_t a, int32_t d, int32_t mv);
// What an image shows beyond its cells: true colours for the colour plane,
// in the order of its cells (pc::kPlaneTextColour leaves a colour to the
// attribute; both null for none), and the scan lines of its font's cells.
struct ImageLook {
  const uint32_t* fore = nullptr;
  const uint32_t* back = nullptr;
  int cell_lines = pc::kCellLines;
};

// The rows of each of the presenter's two text pages with cells of
// `cell_lines` lines: the rows the screen touches (26 for 16 lines, 51 for
// 8), at most as many as two pages of text memory hold.
int page_rows(int cell_lines);
// The rows an image must have for the presenter at any cell height.
constexpr int kMostPageRows = 102;

// Show text bitmap: shows one frame of an image of h rows of w cells at cell
// x and pixel row y (16 per text row), through the two text pages, the start
// address and the preset row scan; waits for the end of a vertical retrace.
// Reads image rows y / 16 to y / 16 + page_rows - 1 and clips nothing: the
// caller keeps 0 <= y <= view_range(h, lines) and 0 <= x <= w - 80, and
// gives the image page_rows rows at least. With `look`, the colour plane
// gets the same cells' true colours, on the same pages, and a row of
// another height than 16 lines scrolls by the same part of itself.
void showtxtbmp(const uint8_t* bmp, int16_t h, int16_t w, int16_t x, int16_t y,
                const ImageLook* look = nullptr);
// The largest y of showtxtbmp for an image of h rows (at least 26) whose
// cells are `cell_lines` lines high: the image's rows but its last (the row
// after the art) fill the screen to its bottom scan line, (h - 26) * 16 for
// 16-line cells. Cells taller than 16 lines keep that range.
int32_t view_range(int32_t h, int cell_lines);
// showtxtbmp at any pixel row y of a tall image; when `bottom_row` is given,
// its 80 cells take the place of the screen's bottom row (the last it shows
// whole).
void show_tall_frame(const uint8_t* bmp, int16_t w, int16_t x, int32_t y,
                     const uint8_t* bottom_row,
                     const ImageLook* look = nullptr);
// showtxtbmp on a logical screen `pitch` cells wide, for the modern
// viewer's wide art: whole rows of the image go into the two text pages,
// each row `pitch` cells on from the last (the caller has set the CRTC
// offset register to pitch / 2), and the start address picks column x, as
// VGA hardware scrolls sideways. A back-end can then show more than the 80
// columns from the start. Needs w <= pitch <= 256, pitch even; the cells
// past column w are blank. Cells of `cell_lines` lines scroll as in
// showtxtbmp, with pages of as many rows as text memory holds twice, up to
// page_rows.
void showtxtbmp_wide(const uint8_t* bmp, int16_t w, int16_t x, int32_t y,
                     int16_t pitch, int cell_lines = pc::kCellLines);
// As showtxtbmp, in a text mode of `screen`'s size: pages of
// screen_page_rows rows of screen.columns cells, from image column x and
// pixel row y, in the same two-page order. Image rows past `h` and columns
// past `w` are blank; the caller keeps 0 <= y and 0 <= x < w. With `look`,
// cells of its height and the colour plane's colours, as showtxtbmp's;
// with `bottom_row` (screen.columns cells), the last row the screen shows
// whole is that row.
void show_screen_frame(const uint8_t* bmp, int32_t h, int16_t w, int16_t x,
                       int32_t y, pc::ScreenSize screen,
                       const ImageLook* look = nullptr,
                       const uint8_t* bottom_row = nullptr);
// The rows of each page of show_screen_frame with cells of `cell_lines`
// lines: those the mode's scan lines touch (screen.rows + 1 of 16 lines).
int screen_page_rows(int cell_lines, pc::ScreenSize screen);
// The rows a mode of `screen`'s size shows whole with cells of
// `cell_lines` lines: screen.rows of 16 lines.
int screen_whole_rows(int cell_lines, pc::ScreenSize screen);
// The largest y of show_screen_frame for an image of h rows: view_range's
// for the mode's scan lines.
int32_t screen_view_range(int32_t h, int cell_lines, pc::ScreenSize screen);
// `screen`, with fewer rows (down to 25) where the two pages of cells of
// `cell_lines` lines would not fit the text memory of a larger mode; 80x25
// where even 25 rows would not.
pc::ScreenSize screen_for_cells(pc::ScreenSize screen, int cell_lines);
// The rows of each page of showtxtbmp_wide.
int wide_page_rows(int cell_lines, int pitch);
// Returns at the end of a vertical retrace.
void waitretrace();
// How the viewer behaves. The default is the program's classic viewer, which
// steers with the arrows only and reads every other key without a meaning.
struct ViewerOptions {
  // PgUp and PgDn push the view a screen, Home and End glide to the top and
  // the bottom, Space starts and stops auto-scroll (+ and - set its speed),
  // and the mouse wheel pushes the view.
  bool modern = false;
  // Auto-scroll reaching the bottom ends the viewer, for the next piece.
  bool slideshow = false;
  // The piece's true colours and font cells, with every frame.
  const ImageLook* look = nullptr;
  // The user's own cell width (9 dots or 8) and picture shape (stretched to
  // 4:3 or not); unset, the standard decoding's viewer takes them from the
  // piece's SAUCE record.
  std::optional<bool> nine_dot = std::nullopt;
  std::optional<bool> stretched = std::nullopt;
  // The piece shows in a text mode of any size (modern mode's viewer): z
  // and a change of what fits end view_modern (ViewEnd::kZoom,
  // kScreenChanged) for its caller to set the mode and view it again.
  bool any_mode = false;
  // Playback (modern mode): p in the viewer ends it with ViewEnd::kPlay for
  // the caller to play the piece at `baud` bits a second (0: unlimited; -1:
  // the program's default rate); with `play_first` the piece opens in
  // playback.
  int baud = -1;
  bool play_first = false;
  bool mute = false;  // the piece's music stays silent
  // In a slideshow: a line of code page 437 text (the piece's title, author
  // and group) over the top row for the first three seconds. Space pauses
  // the show, Right skips to the next piece (ViewEnd::kSlideshowNext), r
  // asks for the order of the rest to change (kSlideshowShuffle).
  std::string banner = {};
};

// Where a view stands: its top pixel row and its left column.
struct ViewPlace {
  int32_t y = 0;
  int16_t x = 0;
};

// Why the viewer ended.
enum class ViewEnd {
  kKey,            // Enter or Esc, which normally stays queued
  kSlideshowNext,  // auto-scroll reached the bottom in a slideshow
  kZoom,           // z: the mode of the piece's width, or back to the fit
  kScreenChanged,  // what fits changed (a resize) while the mode followed it
  kPlay,           // p: play the piece as it arrived over a modem
  // r in a slideshow: the pieces to come shuffled, or put back in order.
  kSlideshowShuffle,
};

// Browses an image of h rows of w cells with the arrow keys until Enter or
// Esc, with the modern keys when the options say so (view_modern). Needs
// h >= 26 and w >= 80.
ViewEnd view_ansi(const uint8_t* bmp, int16_t h, int16_t w,
                  const ViewerOptions& options = {});
// The modern viewer's keys on an image of up to kStandardMaxRows rows: its
// vertical motion is 32-bit, and moves as view_ansi's 16-bit motion does
// wherever that reaches. A non-empty `notice` covers the bottom row for the
// first two seconds, as in view_tall (not on a logical screen wider than
// 80 columns). It starts at `place` where one is given (as far as the
// view reaches), and leaves there where the view stands when it ends, if it
// moved.
ViewEnd view_modern(const uint8_t* bmp, int32_t h, int16_t w,
                    const ViewerOptions& options,
                    const std::string& notice = {}, ViewPlace* place = nullptr);
// view_ansi for an image of up to kStandardMaxRows rows, moving as view_ansi
// does; a non-empty `notice` covers the bottom row for the first two
// seconds. `look`, when given, goes with every frame (see showtxtbmp).
void view_tall(const uint8_t* bmp, int32_t h, int16_t w,
               const std::string& notice, const ImageLook* look = nullptr);

// A target the vertical motion glides to under the same acceleration,
// deceleration and speed limit as a held arrow: each frame pushes toward it
// while the view can still stop there, and coasts otherwise, so it never
// overshoots. Used by the modern viewer's page, home, end and wheel keys.
struct Glide {
  bool active = false;
  int32_t target = 0;
};
// One frame of vertical motion toward glide.target, within 0..m; the glide
// ends once the view rests on it. In 32 bits, as moveover_wide.
void glide_step(Glide& glide, int32_t& v, int32_t& p, int32_t m, int32_t a,
                int32_t d, int32_t mv);
// Plays an 80-frame transition on an image of h rows of w cells: where 0
// pushes down from the top (the menu coming in), 1 pushes up from pixel row
// 400 (the menu going out).
void slide(const uint8_t* bmp, int16_t h, int16_t w, int16_t where);

// Key flags kept by the keyboard state handler while a loop runs: the four
// arrows held down, and Enter or Esc pressed.
inline int16_t donekey = 0;  // Enter or Esc pressed; ends the viewer
inline int16_t ukey = 0;     // Up held
inline int16_t dkey = 0;     // Down held
inline int16_t lkey = 0;     // Left held
inline int16_t rkey = 0;     // Right held
// The routine that was on vector 9 before keyint9.
inline pc::InterruptRoutine old9int = nullptr;

// Keyboard interrupt 9 routine: reads port 0x60, runs the scan-code step,
// then chains to old9int, for every byte.
void keyint9();
// The scan-code step of keyint9, one keyboard byte (scan code set 1): sets
// and clears the arrow flags, sets donekey on Enter or Esc, and steps the
// colour mode with its palette on F6. Touches nothing else.
void scancode_step(uint8_t byte);

}  // namespace display
