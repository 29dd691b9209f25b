#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "display/display.h"
#include "platform/cp437.h"
#include "platform/pc.h"

namespace display {

namespace {

constexpr int16_t kSlideFrames = 80;
// Pixel row at which the outgoing slide starts: the bottom position of the
// program's 51-row transition image, (51 - 26) * 16.
constexpr int16_t kSlideOutStart = 400;

// Vertical axis: pixel rows, a speed of one text row a frame at most.
constexpr int16_t kVerticalAccel = 256;
constexpr int16_t kVerticalDecel = 256;
constexpr int16_t kVerticalMaxSpeed = 4096;
// Horizontal axis: cells, at most two a frame.
constexpr int16_t kHorizontalAccel = 64;
constexpr int16_t kHorizontalDecel = 64;
constexpr int16_t kHorizontalMaxSpeed = 512;

int16_t vertical_range(int16_t h) {
  return static_cast<int16_t>((h - 26) * pc::kCellLines);
}
int16_t horizontal_range(int16_t w) {
  return static_cast<int16_t>(w - pc::kScreenColumns);
}

// Puts keyint9 on the keyboard interrupt for the life of a frame loop. The
// flags are cleared first, since presses and releases made while the handler
// was away were never seen, and the routine it replaces is saved for the
// chain. The platform ends a run by throwing pc::ProgramExit out of a
// platform call (a closed window, a finished key script), possibly in the
// middle of a frame; the destructor puts old9int back on that path too, so
// the program never ends with keyint9 installed.
class KeyboardHandlerInstalled {
 public:
  KeyboardHandlerInstalled() {
    donekey = 0;
    rkey = 0;
    lkey = 0;
    dkey = 0;
    ukey = 0;
    old9int = pc::getvect(pc::kKeyboardInterrupt);
    pc::setvect(pc::kKeyboardInterrupt, keyint9);
  }
  ~KeyboardHandlerInstalled() { pc::setvect(pc::kKeyboardInterrupt, old9int); }
  KeyboardHandlerInstalled(const KeyboardHandlerInstalled&) = delete;
  KeyboardHandlerInstalled& operator=(const KeyboardHandlerInstalled&) = delete;
};

// A notice stays on the bottom row for two seconds of 70 frames.
constexpr int kNoticeFrames = 140;
constexpr uint8_t kNoticeAttribute = 0x70;  // black on light grey

// A notice as a row of `columns` cells: its text after a blank, cut at the
// right edge.
std::vector<uint8_t> notice_cells(const std::string& notice, int columns) {
  std::vector<uint8_t> row(2 * static_cast<size_t>(columns));
  for (int col = 0; col < columns; ++col) {
    const size_t i = static_cast<size_t>(col);
    row[2 * i] = col >= 1 && i - 1 < notice.size()
                     ? static_cast<uint8_t>(notice[i - 1])
                     : uint8_t{' '};
    row[2 * i + 1] = kNoticeAttribute;
  }
  return row;
}
std::array<uint8_t, pc::kRowBytes> notice_cells(const std::string& notice) {
  const std::vector<uint8_t> cells = notice_cells(notice, pc::kScreenColumns);
  std::array<uint8_t, pc::kRowBytes> row{};
  std::copy(cells.begin(), cells.end(), row.begin());
  return row;
}

// A loop leaves the picture at whole text rows, at once, without waiting for
// a retrace.
void reset_row_scan() { pc::setcrtc(pc::crtc::kPresetRowScan, 0); }

// The scan lines of the piece's cells.
int cell_lines_of(const ImageLook* look) {
  return look != nullptr ? look->cell_lines : pc::kCellLines;
}
// A push of one screen: the rows it shows whole, 25 of 16-line cells.
int16_t screen_push(int cell_lines) {
  return static_cast<int16_t>(pc::whole_rows_shown(std::max(cell_lines, 1)) *
                              pc::kCellLines);
}
// A push of one wheel notch: three rows, as desktop viewers scroll.
constexpr int16_t kWheelPush = 3 * pc::kCellLines;
// Auto-scroll speeds, in 1/256 pixel row a frame: from one pixel row a frame
// (70 a second) up to the speed limit. The motion moves whole pixel rows,
// so nothing slower would move at all.
constexpr int16_t kAutoScrollSpeeds[] = {256, 512, 1024, 2048, 4096};
constexpr int kAutoScrollLevels =
    static_cast<int>(sizeof kAutoScrollSpeeds / sizeof kAutoScrollSpeeds[0]);
constexpr int kAutoScrollStartLevel = 1;
// In a slideshow the bottom of a piece stays three seconds before the next.
constexpr int kSlideshowRestFrames = 3 * 70;

// Key codes of getch for the modern viewer's keys: the second code of an
// extended key, or a character.
constexpr int kExtHome = 0x47;
constexpr int kExtPgUp = 0x49;
constexpr int kExtEnd = 0x4F;
constexpr int kExtPgDn = 0x51;
constexpr int kExtRight = 0x4D;
// A slideshow's banner stays three seconds over the top row.
constexpr int kBannerFrames = 3 * 70;

// The vertical steering of the modern viewer beyond the held arrows.
struct ModernSteering {
  Glide glide;
  bool auto_scroll = false;
  int speed_level = kAutoScrollStartLevel;
  bool zoom = false;  // z was typed
  bool play = false;  // p was typed
  bool copy = false;  // c: the piece's text to the clipboard
  // A slideshow's keys: Space pauses it, Right skips, r changes the order.
  bool paused = false;
  bool skip = false;
  bool shuffle = false;

  // A push of `rows` pixel rows from where the view is heading.
  void push(int32_t from, int32_t rows) {
    const int32_t base = glide.active ? glide.target : from;
    glide.target = std::max(base + rows, 0);
    glide.active = true;
    auto_scroll = false;
  }
  void glide_to(int32_t target) {
    glide.target = target;
    glide.active = true;
    auto_scroll = false;
  }
};

// Reads the keys typed since the last frame: the modern viewer's own steer
// it, every other one is read and dropped as the classic viewer drops all.
void read_modern_keys(ModernSteering& steer, int32_t y, int32_t range,
                      int32_t page, bool any_mode, bool slideshow) {
  while (pc::kbhit()) {
    const int ch = pc::getch();
    if (ch == 0) {
      switch (pc::getch()) {
        case kExtPgDn:
          steer.push(y, page);
          break;
        case kExtPgUp:
          steer.push(y, -page);
          break;
        case kExtHome:
          steer.glide_to(0);
          break;
        case kExtEnd:
          steer.glide_to(range);
          break;
        case kExtRight:
          if (slideshow) steer.skip = true;
          break;
        default:
          break;
      }
    } else if (ch == ' ' && slideshow) {
      steer.paused = !steer.paused;
      steer.auto_scroll = !steer.paused;
      steer.glide.active = false;
    } else if (ch == ' ') {
      steer.auto_scroll = !steer.auto_scroll;
      steer.glide.active = false;
    } else if (ch == '+' || ch == '=') {
      steer.speed_level =
          std::min(steer.speed_level + 1, kAutoScrollLevels - 1);
    } else if (ch == '-') {
      steer.speed_level = std::max(steer.speed_level - 1, 0);
    } else if (any_mode && (ch == 'z' || ch == 'Z')) {
      steer.zoom = true;
    } else if (ch == 'p' || ch == 'P') {
      steer.play = true;
    } else if (ch == 'c' || ch == 'C') {
      steer.copy = true;
    } else if (slideshow && (ch == 'r' || ch == 'R')) {
      steer.shuffle = true;
    }
  }
  const int notches = pc::mouse_wheel();
  if (notches != 0) steer.push(y, notches * kWheelPush);
}

// Wide art is laid out on a logical screen as wide as the art, for the
// back-ends to show more than 80 columns of it; the mode's 80 columns come
// back when the viewer ends, however it ends.
class LogicalScreenWidened {
 public:
  explicit LogicalScreenWidened(int16_t w)
      : pitch_(w > pc::kScreenColumns ? static_cast<int16_t>((w + 1) / 2 * 2)
                                      : int16_t{0}) {
    if (pitch_ != 0)
      pc::setcrtc(pc::crtc::kOffset, static_cast<uint8_t>(pitch_ / 2));
  }
  ~LogicalScreenWidened() {
    if (pitch_ == 0) return;
    restore_standard_screen();
  }
  LogicalScreenWidened(const LogicalScreenWidened&) = delete;
  LogicalScreenWidened& operator=(const LogicalScreenWidened&) = delete;
  int16_t pitch() const { return pitch_; }  // 0: the standard 80 columns
  // Back to 80 columns with the view at (x, y) left in page 0, as the
  // standard presenter leaves it, so the frames until the menu is drawn
  // show the same picture.
  void narrow(const uint8_t* bmp, int16_t w, int16_t x, int32_t y,
              int cell_lines) {
    if (pitch_ == 0) return;
    const int r = y / pc::kCellLines;
    const int rows = page_rows(cell_lines);
    for (int i = 0; i < rows; ++i) {
      const size_t cell = static_cast<size_t>(r + i) * static_cast<size_t>(w) +
                          static_cast<size_t>(x);
      std::memcpy(pc::txtscr + i * pc::kRowBytes, bmp + 2 * cell,
                  pc::kRowBytes);
    }
    restore_standard_screen();
    pitch_ = 0;
  }

 private:
  // The standard 80-column rows, the start address at page 0.
  static void restore_standard_screen() {
    pc::setcrtc(pc::crtc::kOffset, pc::crtc::kStandardOffset);
    pc::setcrtc(pc::crtc::kStartAddressHigh, 0);
    pc::setcrtc(pc::crtc::kStartAddressLow, 0);
  }

  int16_t pitch_;
};

// The banner over the top row of the page shown, the colour plane's row
// under it left to the attribute.
void show_banner(const std::string& banner, int columns, bool plane) {
  std::array<uint32_t, pc::kMostTextColumns> text_colours;
  text_colours.fill(pc::kPlaneTextColour);
  const std::array<uint8_t, pc::kRowBytes> row = notice_cells(banner);
  for (int col = 0; col < columns; ++col) {
    const size_t i = static_cast<size_t>(col);
    pc::txtscr[2 * i] =
        col < pc::kScreenColumns ? row[2 * i] : static_cast<uint8_t>(' ');
    pc::txtscr[2 * i + 1] = kNoticeAttribute;
  }
  if (plane)
    pc::write_colour_plane(0, text_colours.data(), text_colours.data(),
                           static_cast<size_t>(columns));
}

}  // namespace

ViewEnd view_modern(const uint8_t* bmp, int32_t h, int16_t w,
                    const ViewerOptions& options, const std::string& notice,
                    ViewPlace* place) {
  // The vertical axis in 32 bits, as view_tall's, for art of any height.
  int32_t y = 0, yv = 0;
  int16_t x = 0, xv = 0;
  ModernSteering steer;
  // A slideshow scrolls each piece by itself.
  steer.auto_scroll = options.slideshow;
  int rest_frames = 0;  // at the bottom, in a slideshow
  const int lines = cell_lines_of(options.look);
  // A mode larger than 80x25 (modern mode's) shows as many rows and
  // columns as it has in the piece's cells, and PgUp and PgDn push by its
  // height.
  const pc::ScreenSize screen = pc::screen_size();
  const bool sized = screen != pc::ScreenSize{};
  const int32_t range =
      sized ? screen_view_range(h, lines, screen) : view_range(h, lines);
  const int32_t page =
      sized ? int32_t{screen_whole_rows(lines, screen)} * pc::kCellLines
            : screen_push(lines);
  const int16_t across =
      sized ? static_cast<int16_t>(std::max(0, w - screen.columns))
            : horizontal_range(w);
  if (place != nullptr) {
    y = std::clamp(place->y, int32_t{0}, range);
    x = std::clamp(place->x, int16_t{0}, across);
  }
  // Where the view stands when it ends, for the caller; a view that never
  // moved leaves the place it was given, which a mode too short to reach it
  // clamped (z on a short piece, and z again, comes back to the same row).
  const ViewPlace start{y, x};
  auto leave = [&](ViewEnd end) {
    if (place != nullptr && (y != start.y || x != start.x))
      *place = ViewPlace{y, x};
    return end;
  };
  // A mode that follows the display is set again by the caller when what
  // fits changes.
  const bool follows_fit = options.any_mode && pc::screen_resizable();
  const pc::ScreenSize fit = follows_fit ? pc::fitting_screen() : screen;
  std::array<uint8_t, pc::kRowBytes> notice_row = notice_cells(notice);
  std::vector<uint8_t> screen_notice_row =
      sized ? notice_cells(notice, screen.columns) : std::vector<uint8_t>();
  int notice_frames = notice.empty() ? 0 : kNoticeFrames;
  int banner_frames =
      options.slideshow && !options.banner.empty() ? kBannerFrames : 0;
  bool dragging = false;
  int drag_x = 0, drag_y = 0;  // where the pointer was, the driver's pixels
  KeyboardHandlerInstalled handler;
  LogicalScreenWidened logical(sized ? int16_t{pc::kScreenColumns} : w);
  while (donekey == 0) {
    read_modern_keys(steer, y, range, page, options.any_mode,
                     options.slideshow);
    if (steer.copy) {
      steer.copy = false;
      const bool copied = pc::copy_to_clipboard(
          pc::cells_utf8_text(bmp, w, std::max<int32_t>(h - 1, 0)));
      const char* said =
          copied ? "The text is copied" : "No clipboard here to copy to";
      notice_row = notice_cells(said);
      if (sized) screen_notice_row = notice_cells(said, screen.columns);
      notice_frames = kNoticeFrames;
    }
    // Dragging with the left button held pans the picture with the pointer;
    // the viewer's clicks are its own and not left for the menu.
    const pc::MouseStatus mouse = pc::mouse_status();
    pc::mouse_presses(0);
    if ((mouse.buttons & 1) != 0 && dragging) {
      const int columns = (mouse.x - drag_x) / 8, rows = (mouse.y - drag_y) / 8;
      if (columns != 0 || rows != 0) {
        x = static_cast<int16_t>(std::clamp(x - columns, 0, int{across}));
        y = std::clamp(y - rows * int32_t{pc::kCellLines}, int32_t{0}, range);
        xv = 0;
        yv = 0;
        steer.glide.active = false;
        steer.auto_scroll = false;
      }
    }
    dragging = (mouse.buttons & 1) != 0;
    drag_x = mouse.x;
    drag_y = mouse.y;
    if (steer.play) {
      logical.narrow(bmp, w, x, y, lines);
      reset_row_scan();
      return leave(ViewEnd::kPlay);
    }
    if (steer.skip || steer.shuffle) {
      logical.narrow(bmp, w, x, y, lines);
      reset_row_scan();
      return leave(steer.shuffle ? ViewEnd::kSlideshowShuffle
                                 : ViewEnd::kSlideshowNext);
    }
    if (steer.zoom || (follows_fit && pc::fitting_screen() != fit)) {
      logical.narrow(bmp, w, x, y, lines);
      reset_row_scan();
      return leave(steer.zoom ? ViewEnd::kZoom : ViewEnd::kScreenChanged);
    }
    if (ukey || dkey) {
      // A held arrow takes over from any glide or auto-scroll.
      steer.glide.active = false;
      steer.auto_scroll = false;
      moveover_wide(ukey, dkey, yv, y, range, kVerticalAccel, kVerticalDecel,
                    kVerticalMaxSpeed);
    } else if (steer.auto_scroll) {
      // A steady speed: the push holds the velocity at the level's limit.
      moveover_wide(0, 1, yv, y, range, kVerticalAccel, kVerticalDecel,
                    kAutoScrollSpeeds[steer.speed_level]);
    } else {
      glide_step(steer.glide, yv, y, range, kVerticalAccel, kVerticalDecel,
                 kVerticalMaxSpeed);
    }
    moveover(lkey, rkey, xv, x, across, kHorizontalAccel, kHorizontalDecel,
             kHorizontalMaxSpeed);
    if (sized) {
      show_screen_frame(bmp, h, w, x, y, screen, options.look,
                        notice_frames > 0 ? screen_notice_row.data() : nullptr);
    } else if (logical.pitch() != 0) {
      showtxtbmp_wide(bmp, w, x, y, logical.pitch(), lines);
    } else {
      show_tall_frame(bmp, w, x, y,
                      notice_frames > 0 ? notice_row.data() : nullptr,
                      options.look);
    }
    if (notice_frames > 0) --notice_frames;
    if (banner_frames > 0 && logical.pitch() == 0) {
      show_banner(options.banner, sized ? screen.columns : pc::kScreenColumns,
                  options.look != nullptr && options.look->fore != nullptr);
      --banner_frames;
    }
    if (steer.auto_scroll && y == range) {
      steer.auto_scroll = false;
      yv = 0;
      if (options.slideshow) rest_frames = kSlideshowRestFrames;
    } else if (rest_frames > 0 &&
               (steer.auto_scroll || steer.glide.active || ukey || dkey)) {
      rest_frames = 0;  // the user took over
    } else if (rest_frames > 0 && !steer.paused && --rest_frames == 0) {
      logical.narrow(bmp, w, x, y, lines);
      reset_row_scan();
      return leave(ViewEnd::kSlideshowNext);
    }
  }
  logical.narrow(bmp, w, x, y, lines);
  reset_row_scan();
  return leave(ViewEnd::kKey);
}

ViewEnd view_ansi(const uint8_t* bmp, int16_t h, int16_t w,
                  const ViewerOptions& options) {
  if (options.modern) return view_modern(bmp, h, w, options);
  const ImageLook* const look = options.look;
  // Position (cells, pixel rows) and velocity (1/256 of those a frame).
  int16_t x = 0, y = 0, xv = 0, yv = 0;
  KeyboardHandlerInstalled handler;
  // donekey is looked at only between frames; a begun frame runs to its end.
  while (donekey == 0) {
    // Keys typed meanwhile are not for the viewer: the arrows steer through
    // the flags, and the key that ends the viewer stays queued for the
    // caller unless it arrives during the last drain.
    while (pc::kbhit()) pc::getch();
    moveover(ukey, dkey, yv, y,
             static_cast<int16_t>(view_range(h, cell_lines_of(look))),
             kVerticalAccel, kVerticalDecel, kVerticalMaxSpeed);
    moveover(lkey, rkey, xv, x, horizontal_range(w), kHorizontalAccel,
             kHorizontalDecel, kHorizontalMaxSpeed);
    showtxtbmp(bmp, h, w, x, y, look);
  }
  reset_row_scan();
  return ViewEnd::kKey;
}

void view_tall(const uint8_t* bmp, int32_t h, int16_t w,
               const std::string& notice, const ImageLook* look) {
  // The same loop as view_ansi's, the vertical axis in 32 bits.
  int32_t y = 0, yv = 0;
  int16_t x = 0, xv = 0;
  const std::array<uint8_t, pc::kRowBytes> notice_row = notice_cells(notice);
  int frames_left = notice.empty() ? 0 : kNoticeFrames;
  const int32_t range = view_range(h, cell_lines_of(look));
  KeyboardHandlerInstalled handler;
  while (donekey == 0) {
    while (pc::kbhit()) pc::getch();
    moveover_wide(ukey, dkey, yv, y, range, kVerticalAccel, kVerticalDecel,
                  kVerticalMaxSpeed);
    moveover(lkey, rkey, xv, x, horizontal_range(w), kHorizontalAccel,
             kHorizontalDecel, kHorizontalMaxSpeed);
    show_tall_frame(bmp, w, x, y, frames_left > 0 ? notice_row.data() : nullptr,
                    look);
    if (frames_left > 0) --frames_left;
  }
  reset_row_scan();
}

void slide(const uint8_t* bmp, int16_t h, int16_t w, int16_t where) {
  // Only the vertical axis moves; x stays 0.
  const int16_t x = 0;
  int16_t y = 0, yv = 0;  // pixel row and its velocity
  KeyboardHandlerInstalled handler;
  const bool going_out = where == 1;
  if (going_out) y = kSlideOutStart;
  // The key buffer is left alone: keys typed during a transition wait for
  // the menu loop. Enter and Esc set donekey, which no slide reads.
  for (int16_t frame = 0; frame < kSlideFrames; ++frame) {
    // Coming in, Up can hold against the push; going out, the push toward
    // the top always wins over Down.
    const int16_t b = going_out ? int16_t{1} : ukey;
    const int16_t f = going_out ? dkey : int16_t{1};
    moveover(b, f, yv, y, vertical_range(h), kVerticalAccel, kVerticalDecel,
             kVerticalMaxSpeed);
    showtxtbmp(bmp, h, w, x, y);
  }
  reset_row_scan();
}

}  // namespace display
