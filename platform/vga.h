// The VGA's 80x25 colour text mode with 16-line cells: its geometry, the
// registers the program and the emulated PC address, and the colours its mode
// set loads. Everything that draws or addresses the screen takes its numbers
// from here.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

// ---------------------------------------------------------------------------
// Screen geometry. A cell is a character byte and an attribute byte.
constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;
constexpr int kRowBytes = kScreenColumns * 2;          // 160
constexpr int kScreenBytes = kScreenRows * kRowBytes;  // 4000
constexpr int kCellLines = 16;                         // scan lines a row
constexpr int kScanLines = kScreenRows * kCellLines;   // 400

// The text rows that the 400 displayed scan lines (or `scan_lines` of a
// larger mode) touch with cells of `cell_lines` lines, whatever the preset
// row scan: 26 for 16-line cells, 51 for 8-line ones (a row more than fills
// the screen, for the row that a scan offset uncovers), 30 for 14-line ones.
constexpr int rows_touched(int cell_lines, int scan_lines = kScanLines) {
  return (scan_lines + 2 * cell_lines - 2) / cell_lines;
}
// The rows a screen shows whole: 25 of 16 lines, 50 of 8, 28 of 14.
constexpr int whole_rows_shown(int cell_lines) {
  return kScanLines / cell_lines;
}

// Timing: 70 frames a second of 449 lines each, of which the vertical retrace
// (input status register 1, bit 3) lasts 2.
constexpr int kRefreshHz = 70;
constexpr int kFrameLines = 449;
constexpr int kRetraceLines = 2;

// ---------------------------------------------------------------------------
// Ports.
constexpr uint16_t kKeyboardData = 0x60;      // keyboard controller data port
constexpr uint16_t kMiscOutputWrite = 0x3C2;  // miscellaneous output, write
constexpr uint16_t kMiscOutputRead = 0x3CC;   // and read
constexpr uint16_t kSequencerIndex = 0x3C4;   // sequencer index
constexpr uint16_t kSequencerData = 0x3C5;    // sequencer data
constexpr uint16_t kDacReadIndex = 0x3C7;     // DAC read index
constexpr uint16_t kDacWriteIndex = 0x3C8;    // DAC write index
constexpr uint16_t kDacData = 0x3C9;       // DAC data, three writes a register
constexpr uint16_t kCrtcIndex = 0x3D4;     // CRT controller index
constexpr uint16_t kCrtcData = 0x3D5;      // CRT controller data
constexpr uint16_t kInputStatus1 = 0x3DA;  // input status register 1
constexpr uint8_t kRetraceBit = 0x08;      // bit 3: vertical retrace

// Attribute controller (0x3C0: index/data flip-flop, 0x3C1 read).
constexpr uint16_t kAttrIndexData = 0x3C0;
constexpr uint16_t kAttrDataRead = 0x3C1;

// The PC speaker: channel 2 of the programmable interval timer, its mode
// command port, and the speaker's gate (bit 0) and data enable (bit 1) at
// port 61h; the timer counts down from its divisor at kPitHz.
constexpr uint16_t kPitChannel2 = 0x42;
constexpr uint16_t kPitCommand = 0x43;
constexpr uint16_t kSpeakerPort = 0x61;
constexpr uint8_t kSpeakerOn = 0x03;
constexpr uint8_t kPitChannel2SquareWave = 0xB6;  // low then high byte, mode 3
constexpr int kPitHz = 1193182;

// ---------------------------------------------------------------------------
// CRT controller register indices (port 3D4h).
namespace crtc {
constexpr uint8_t kPresetRowScan = 0x08;     // bits 0-4
constexpr uint8_t kMaxScanLine = 0x09;       // bits 0-4: cell height - 1
constexpr uint8_t kCursorStart = 0x0A;       // bits 0-4, bit 5 hides it
constexpr uint8_t kCursorEnd = 0x0B;         // bits 0-4
constexpr uint8_t kStartAddressHigh = 0x0C;  // start address in cells
constexpr uint8_t kStartAddressLow = 0x0D;
constexpr uint8_t kCursorLocationHigh = 0x0E;  // cursor location in cells
constexpr uint8_t kCursorLocationLow = 0x0F;
// Offset: the distance from one text row to the next, in words of two
// cells (40 for 80 columns).
constexpr uint8_t kOffset = 0x13;
constexpr uint8_t kStandardOffset = 40;
// The displayed geometry. Horizontal display end: the columns shown, less
// one (79). Vertical display end: the scan lines shown, less one (399),
// bits 0-7 here, bit 8 in overflow bit 1, bit 9 in overflow bit 6, and
// bit 10 in bit 0 of this machine's extended overflow register (index 19h,
// past the VGA's own, as SVGA chips add theirs), for screens taller than
// 1024 lines.
constexpr uint8_t kHorizontalDisplayEnd = 0x01;
constexpr uint8_t kOverflow = 0x07;
constexpr uint8_t kVerticalDisplayEnd = 0x12;
constexpr uint8_t kExtendedOverflow = 0x19;
constexpr uint8_t kStandardHorizontalDisplayEnd = 79;
constexpr uint8_t kStandardOverflow = 0x1F;  // mode 3's: bit 1 set, bit 6 clear
constexpr uint8_t kStandardVerticalDisplayEnd = 0x8F;  // 399 & 0xFF
}  // namespace crtc

// ---------------------------------------------------------------------------
// Text modes of other sizes (VESA or programmed-CRTC text modes): any
// columns x rows of 16-line cells from 80x25 up to these.
constexpr int kMostTextColumns = 256;
constexpr int kMostTextRows = 120;
// The columns and rows of a text mode.
struct ScreenSize {
  int columns = kScreenColumns;
  int rows = kScreenRows;
  bool operator==(const ScreenSize&) const = default;
};
// The text memory of a mode other than 80x25: the 64 Ki cells that the
// 16-bit start address reaches, room for two pages of the largest mode.
constexpr int kLargeTextMemoryBytes = 128 * 1024;
static_assert(2 * kMostTextColumns * (kMostTextRows + 1) * 2 <=
              kLargeTextMemoryBytes);

// Miscellaneous output bits 2-3: the dot clock, 25 MHz for 640 dots a line
// (8-dot cells), 28 MHz for 720 (9-dot cells).
namespace misc_output {
constexpr uint8_t kClockSelect = 0x0C;
constexpr uint8_t kClock25MHz = 0x00;
constexpr uint8_t kClock28MHz = 0x04;
// This machine's text mode: colour addressing (3Dxh), display memory on,
// the 25 MHz clock, the sync polarities of 400 lines.
constexpr uint8_t kStandard = 0x63;
}  // namespace misc_output

// Sequencer register indices (port 3C4h).
namespace sequencer {
// Reset: bits 0-1 clear stop the sequencer while its clock changes.
constexpr uint8_t kReset = 0x00;
constexpr uint8_t kSynchronousReset = 0x01;  // bit 1 clear
constexpr uint8_t kRunning = 0x03;
// Clocking mode: bit 0 set gives character cells 8 dots wide, clear 9.
constexpr uint8_t kClockingMode = 0x01;
constexpr uint8_t kEightDots = 0x01;
// Bits 5, 3-2: map A, the font of characters whose attribute has bit 3 set;
// bits 4, 1-0: map B, that of the others. Equal maps give 256 characters.
constexpr uint8_t kCharacterMapSelect = 0x03;
}  // namespace sequencer

// The character generator's memory: eight blocks (maps 0-7) of 256 glyphs,
// 32 bytes a glyph, one byte a scan line with bit 7 the leftmost dot.
constexpr int kFontBlocks = 8;
constexpr int kGlyphBytes = 32;
constexpr int kBlockBytes = 256 * kGlyphBytes;
constexpr int kMaxCellLines = 32;  // CRTC 09h bits 0-4 plus 1

// Attribute controller register indices (port 3C0h) and bits.
namespace attribute {
constexpr uint8_t kModeControl = 0x10;
constexpr uint8_t kLineGraphics = 0x04;  // mode control bit 2
constexpr uint8_t kBlinkEnable = 0x08;   // mode control bit 3: bit 7 blinks
// Index bit 5: the display keeps reading the palette, so the screen stays on.
constexpr uint8_t kPaletteAddressSource = 0x20;
}  // namespace attribute

// ---------------------------------------------------------------------------
// The standard colours of the text modes.

// Red, green and blue of one DAC register, 6 bits each.
using DacColour = std::array<uint8_t, 3>;

// A 6-bit DAC intensity as the nearest 8-bit one, v * 255 / 63 rounded: the
// DAC's output is linear from 0 to 63, so 21 and 42 become 85 and 170.
constexpr uint8_t dac_to_8bit(uint8_t v) {
  return static_cast<uint8_t>(((v & 0x3F) * 255 + 31) / 63);
}

// The DAC register contents a text mode set loads: the 64 EGA colours, two
// bits per primary (bits 2, 1, 0 give red, green and blue two thirds, bits
// 5, 4, 3 one third more), repeated through the upper registers.
constexpr DacColour standard_dac_colour(int reg) {
  const int c = reg & 63;
  return {static_cast<uint8_t>(42 * (c >> 2 & 1) + 21 * (c >> 5 & 1)),
          static_cast<uint8_t>(42 * (c >> 1 & 1) + 21 * (c >> 4 & 1)),
          static_cast<uint8_t>(42 * (c & 1) + 21 * (c >> 3 & 1))};
}

// The standard attribute palette: the DAC register of each text colour.
// Colour 6 goes to register 20 (brown instead of dark yellow); the bright
// colours take the registers with the one-third bits set.
constexpr std::array<uint8_t, 16> kStandardAttributePalette = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
    0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

// Maximum scan line after a text mode set: 16-line cells, and bit 6 (bit 9
// of the line compare) set.
constexpr uint8_t kStandardMaxScanLine = 0x40 | (kCellLines - 1);

// Mode control after a text mode set: line graphics, blink enable.
constexpr uint8_t kStandardModeControl =
    attribute::kLineGraphics | attribute::kBlinkEnable;

// The 16 text colours as the standard tables show them.
constexpr std::array<DacColour, 16> kStandardColours = [] {
  std::array<DacColour, 16> colours{};
  for (int i = 0; i < 16; ++i)
    colours[i] = standard_dac_colour(kStandardAttributePalette[i]);
  return colours;
}();

}  // namespace pc
