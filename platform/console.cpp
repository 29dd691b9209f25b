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

}  // namespace

void textmode(int /*mode*/) {
  // Mode 3 and the viewer's 0x69 give the same 80x25 colour text with
  // 16-line cells. Like a video BIOS mode set: display registers reset,
  // text memory blanked, the standard colours loaded. The cursor keeps the
  // shape last chosen, so the art never has one blinking over it.
  Machine& m = Machine::current();
  m.crtc.regs[crtc::kStartAddressHigh] = 0;
  m.crtc.regs[crtc::kStartAddressLow] = 0;
  m.crtc.regs[crtc::kPresetRowScan] = 0;
  m.crtc.regs[crtc::kMaxScanLine] = kStandardMaxScanLine;
  m.crtc.regs[crtc::kOffset] = crtc::kStandardOffset;
  fill_cells(m.text.data(), m.text.size(), 0x07);
  load_standard_dac(m.dac);
  load_standard_attributes(m.attr);
  // The ROM 8x16 font in every block, one character map, no colour plane.
  m.fonts.reset();
  m.seq.character_map_select = 0;
  m.plane = ColourPlane{};
  // 8-dot cells on the 25 MHz clock.
  m.seq.reset = sequencer::kRunning;
  m.seq.clocking_mode = sequencer::kEightDots;
  m.misc_output = misc_output::kStandard;
  m.place_cursor(0, 0);
}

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
  if (x < 1 || x > kScreenColumns || y < 1 || y > kScreenRows) return;
  Machine::current().place_cursor(x - 1, y - 1);
}

void textattr(int attr) { Machine::current().text_attribute = attr & 0xFF; }

void clrscr() {
  Machine& m = Machine::current();
  fill_cells(m.text.data(), kScreenBytes,
             static_cast<uint8_t>(m.text_attribute));
  m.place_cursor(0, 0);
}

}  // namespace pc
