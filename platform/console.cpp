// The console services: display mode, cursor, text attribute and clearing.
#include <algorithm>

#include "platform/machine.h"
#include "platform/pc.h"

namespace pc {

namespace {

void fill_cells(uint8_t* from, size_t bytes, uint8_t attribute) {
  for (size_t i = 0; i + 1 < bytes; i += 2) {
    from[i] = ' ';
    from[i + 1] = attribute;
  }
}

// A mode set of `columns` x `rows` colour text: the standard one of
// textmode, or a larger one of set_text_mode.
void set_mode(Machine& m, int columns, int rows) {
  // Mode 3 and the viewer's 0x69 give the same 80x25 colour text with
  // 16-line cells. Like a video BIOS mode set: display registers reset,
  // text memory blanked, the standard colours loaded. The cursor keeps the
  // shape last chosen, so the art never has one blinking over it.
  m.crtc.regs[crtc::kStartAddressHigh] = 0;
  m.crtc.regs[crtc::kStartAddressLow] = 0;
  m.crtc.regs[crtc::kPresetRowScan] = 0;
  m.crtc.regs[crtc::kMaxScanLine] = kStandardMaxScanLine;
  load_standard_geometry(m.crtc);
  const bool standard = columns == kScreenColumns && rows == kScreenRows;
  if (standard) {
    m.crtc.regs[crtc::kOffset] = crtc::kStandardOffset;
  } else {
    // As a program sets a mode of its own: the display ends after the
    // mode's columns and scan lines, and rows lie the columns apart.
    const int lines = rows * kCellLines - 1;
    m.crtc.regs[crtc::kHorizontalDisplayEnd] =
        static_cast<uint8_t>(columns - 1);
    m.crtc.regs[crtc::kVerticalDisplayEnd] = static_cast<uint8_t>(lines);
    m.crtc.regs[crtc::kOverflow] =
        static_cast<uint8_t>((crtc::kStandardOverflow & ~0x42) |
                             (lines >> 8 & 1) << 1 | (lines >> 9 & 1) << 6);
    m.crtc.regs[crtc::kExtendedOverflow] =
        static_cast<uint8_t>(lines >> 10 & 1);
    m.crtc.regs[crtc::kOffset] = static_cast<uint8_t>((columns + 1) / 2);
  }
  // The text memory the mode needs; txtscr follows it.
  const size_t memory = standard ? kTextMemoryBytes : kLargeTextMemoryBytes;
  if (m.text.size() != memory) {
    m.text.assign(memory, 0);
    if (&Machine::current() == &m) txtscr = m.text.data();
  }
  fill_cells(m.text.data(), m.text.size(), 0x07);
  load_standard_dac(m.dac);
  load_standard_attributes(m.attr);
  // The ROM 8x16 font in every block, one character map, no colour plane.
  m.fonts.reset();
  m.seq.character_map_select = 0;
  m.plane = ColourPlane{};
  m.graphics.reset();  // out of the graphics mode
  // 8-dot cells on the 25 MHz clock.
  m.seq.reset = sequencer::kRunning;
  m.seq.clocking_mode = sequencer::kEightDots;
  m.misc_output = misc_output::kStandard;
  m.place_cursor(0, 0);
}

}  // namespace

void textmode(int /*mode*/) {
  set_mode(Machine::current(), kScreenColumns, kScreenRows);
}

bool set_text_mode(int columns, int rows) {
  if (columns < kScreenColumns || columns > kMostTextColumns ||
      rows < kScreenRows || rows > kMostTextRows)
    return false;
  set_mode(Machine::current(), columns, rows);
  return true;
}

ScreenSize screen_size() { return Machine::current().screen(); }

ScreenSize fitting_screen() {
  const Machine& m = Machine::current();
  ScreenSize fit =
      m.backend() != nullptr ? m.backend()->fitting_screen() : ScreenSize{};
  fit.columns = std::clamp(fit.columns, kScreenColumns, kMostTextColumns);
  fit.rows = std::clamp(fit.rows, kScreenRows, kMostTextRows);
  return fit;
}

bool screen_resizable() {
  const Backend* backend = Machine::current().backend();
  return backend != nullptr && backend->screen_resizable();
}

size_t text_memory_bytes() { return Machine::current().text.size(); }

void set_display_stretched(bool stretched) {
  Machine::current().display_stretched = stretched;
}

bool display_shows_loaded_fonts() {
  const Backend* backend = Machine::current().backend();
  return backend == nullptr || backend->shows_loaded_fonts();
}

void _setcursortype(int type) {
  Machine& m = Machine::current();
  switch (type) {
    case NOCURSOR:
      m.crtc.regs[crtc::kCursorStart] = kCursorHidden;
      break;
    case SOLIDCURSOR:
      m.crtc.regs[crtc::kCursorStart] = 0;
      m.crtc.regs[crtc::kCursorEnd] = kNormalCursorEnd;
      break;
    case NORMALCURSOR:
      m.crtc.regs[crtc::kCursorStart] = kNormalCursorStart;
      m.crtc.regs[crtc::kCursorEnd] = kNormalCursorEnd;
      break;
    default:
      break;
  }
}

int wherex() { return Machine::current().cursor_col + 1; }
int wherey() { return Machine::current().cursor_row + 1; }

void gotoxy(int x, int y) {
  // A position off the screen is ignored.
  const ScreenSize screen = Machine::current().screen();
  if (x < 1 || x > screen.columns || y < 1 || y > screen.rows) return;
  Machine::current().place_cursor(x - 1, y - 1);
}

void textattr(int attr) { Machine::current().text_attribute = attr & 0xFF; }

void clrscr() {
  Machine& m = Machine::current();
  const ScreenSize screen = m.screen();
  fill_cells(m.text.data(),
             static_cast<size_t>(screen.columns) * screen.rows * 2,
             static_cast<uint8_t>(m.text_attribute));
  m.place_cursor(0, 0);
}

}  // namespace pc
