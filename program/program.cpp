#include "program/program.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "art/art.h"
#include "catalogue/catalogue.h"
#include "display/display.h"
#include "menu/menu.h"
#include "palette/palette.h"
#include "platform/pc.h"

namespace program {

namespace {

void compose() {
  menu::makescreen(state.tmp, menu::MENU, video, palette::color, state.tottal,
                   state.off, state.y);
}

// The file named on the command line starts highlighted, at the top of its
// page when the list is long enough; otherwise the menu starts on entry 0.
void highlight_start_entry(const std::string& start_entry) {
  if (start_entry.empty()) return;
  for (int16_t k = 0; k < state.tottal; ++k) {
    const char* name = catalogue::ansi[k].name;
    if (std::string(name, strnlen(name, sizeof catalogue::ansi[k].name)) !=
        start_entry)
      continue;
    const int16_t last_page = static_cast<int16_t>(
        state.tottal > kListRows ? state.tottal - kListRows : 0);
    state.off = std::min(k, last_page);
    state.y = static_cast<int16_t>(k - state.off);
    return;
  }
}

}  // namespace

// The slide image: the saved screen above the menu. The row below them is
// only ever read into the presenter's hidden row; it is kept blank.
void fill_slide() {
  std::memcpy(state.slide_scr, state.oldscr, kScreenBytes);
  std::memcpy(state.slide_scr + kScreenBytes, state.tmp, kScreenBytes);
  std::memset(state.slide_scr + 2 * kScreenBytes, 0,
              (kSlideRows - 50) * pc::kRowBytes);
}

// F6 in the menu: the mode changes and nothing else; it shows at the next
// opening.
void cycle_color() {
  palette::color = palette::color == 0 ? 1 : palette::color == 1 ? 2 : 0;
}

Position move_position(int8_t ch, Position p) {
  switch (ch) {
    case kKeyUp:
      --p.y;
      break;
    case kKeyDown:
      ++p.y;
      break;
    case kKeyPgDn:
      p.off = static_cast<int16_t>(p.off + kListRows);
      break;
    case kKeyPgUp:
      p.off = static_cast<int16_t>(p.off - kListRows);
      break;
    default:
      break;
  }
  return p;
}

Position clamp_position(int16_t tottal, Position p) {
  const bool full_page = tottal >= kListRows;
  if (p.y < 0) {
    p.y = 0;
    --p.off;
  }
  if (!full_page && p.y >= tottal) {
    p.y = tottal > 0 ? static_cast<int16_t>(tottal - 1) : 0;
  } else if (full_page && p.y > kListRows - 1) {
    ++p.off;
    p.y = kListRows - 1;
  }
  if (p.off < 0) {
    p.off = 0;
    p.y = 0;
  }
  if (full_page && p.off > tottal - kListRows) {
    p.off = static_cast<int16_t>(tottal - kListRows);
    p.y = kListRows - 1;
  } else if (!full_page && p.off > 0) {
    p.off = 0;
  }
  return p;
}

bool start_up(art::DecoderMode decoding) {
  pc::_setcursortype(pc::NOCURSOR);
  pc::_fmode = pc::O_BINARY_MODE;
  // A failed allocation ends the program at once; nothing has been drawn, and
  // the cursor stays hidden. Classic mode's art buffer is its 64000 bytes;
  // standard mode's grows with each piece it loads.
  if (decoding == art::DecoderMode::kClassic) {
    state.classic_bin = static_cast<uint8_t*>(pc::malloc(art::kArtBytes));
    if (state.classic_bin == nullptr) return false;
    art::bin = state.classic_bin;
    art::bin_bytes = art::kArtBytes;
  }
  state.tmp = static_cast<uint8_t*>(pc::malloc(kScreenBytes));
  return state.tmp != nullptr;
}

bool bring_in_menu() {
  state.slide_scr =
      static_cast<uint8_t*>(pc::malloc(kSlideRows * kSlideColumns * 2));
  if (state.slide_scr == nullptr) return false;
  state.ox = static_cast<int16_t>(pc::wherex());
  state.oy = static_cast<int16_t>(pc::wherey());
  std::memcpy(state.oldscr, pc::txtscr, kScreenBytes);
  fill_slide();
  display::slide(state.slide_scr, kSlideRows, kSlideColumns, 0);
  return true;
}

void shut_down() {
  if (state.classic_bin != nullptr) pc::farfree(state.classic_bin);
  state.classic_bin = nullptr;
  state.tall_art = {};
  art::bin = nullptr;
  art::bin_bytes = art::kArtBytes;
  pc::textattr(7);
  pc::clrscr();
  pc::textmode(pc::C80);
  fill_slide();
  display::slide(state.slide_scr, kSlideRows, kSlideColumns, 1);
  pc::_setcursortype(pc::NORMALCURSOR);
  pc::gotoxy(state.ox, state.oy);
}

int main() { return run(Options{}).status; }

Result run(const Options& options) {
  state = State{};
  Result result;
  if (options.modern) {
    result.status = modern_main(options);
    return result;
  }

  if (!start_up(options.decoding)) return result;
  state.tottal = catalogue::scanfiles(&result.files_left_out);
  highlight_start_entry(options.start_entry);
  compose();
  if (!bring_in_menu()) return result;

  for (;;) {
    compose();
    std::memcpy(pc::txtscr, state.tmp, kScreenBytes);
    // The key code; for an extended key, its second code.
    auto ch = static_cast<int8_t>(pc::getch());
    if (ch == 0) ch = static_cast<int8_t>(pc::getch());
    if (ch == kKeyEsc) break;

    Position p = move_position(ch, {state.off, state.y});
    if (ch == kKeyF6) cycle_color();
    if (ch == kKeyEnter)
      openentry(static_cast<int16_t>(p.off + p.y), options.viewer,
                options.decoding);
    p = clamp_position(state.tottal, p);
    state.off = p.off;
    state.y = p.y;
  }

  // The menu composed as it was left, for the slide out.
  compose();
  shut_down();
  return result;
}

}  // namespace program
