// The system's keyboard routine, the first routine on interrupt 9: it reads
// each byte from the keyboard controller, keeps the shift state, and turns
// make codes of scan code set 1 into the key codes getch returns, as a PC
// BIOS does (scan code in the high byte, character in the low byte; a
// character of 0 marks an extended key).
#include <cstddef>

#include "platform/machine.h"
#include "platform/pc.h"

namespace pc {

namespace {

// What a key gives with no shift, with Shift, with Ctrl and with Alt; 0 for
// nothing.
struct KeyCodes {
  uint16_t normal, shift, ctrl, alt;
};

// clang-format off
constexpr KeyCodes kKeys[] = {
  /* 00 */ {0, 0, 0, 0},
  /* 01 Esc */ {0x011B, 0x011B, 0x011B, 0x0100},
  /* 02 1 */ {0x0231, 0x0221, 0,      0x7800},
  /* 03 2 */ {0x0332, 0x0340, 0x0300, 0x7900},
  /* 04 3 */ {0x0433, 0x0423, 0,      0x7A00},
  /* 05 4 */ {0x0534, 0x0524, 0,      0x7B00},
  /* 06 5 */ {0x0635, 0x0625, 0,      0x7C00},
  /* 07 6 */ {0x0736, 0x075E, 0x071E, 0x7D00},
  /* 08 7 */ {0x0837, 0x0826, 0,      0x7E00},
  /* 09 8 */ {0x0938, 0x092A, 0,      0x7F00},
  /* 0A 9 */ {0x0A39, 0x0A28, 0,      0x8000},
  /* 0B 0 */ {0x0B30, 0x0B29, 0,      0x8100},
  /* 0C - */ {0x0C2D, 0x0C5F, 0x0C1F, 0x8200},
  /* 0D = */ {0x0D3D, 0x0D2B, 0,      0x8300},
  /* 0E Backspace */ {0x0E08, 0x0E08, 0x0E7F, 0x0E00},
  /* 0F Tab */ {0x0F09, 0x0F00, 0x9400, 0xA500},
  /* 10 q */ {0x1071, 0x1051, 0x1011, 0x1000},
  /* 11 w */ {0x1177, 0x1157, 0x1117, 0x1100},
  /* 12 e */ {0x1265, 0x1245, 0x1205, 0x1200},
  /* 13 r */ {0x1372, 0x1352, 0x1312, 0x1300},
  /* 14 t */ {0x1474, 0x1454, 0x1414, 0x1400},
  /* 15 y */ {0x1579, 0x1559, 0x1519, 0x1500},
  /* 16 u */ {0x1675, 0x1655, 0x1615, 0x1600},
  /* 17 i */ {0x1769, 0x1749, 0x1709, 0x1700},
  /* 18 o */ {0x186F, 0x184F, 0x180F, 0x1800},
  /* 19 p */ {0x1970, 0x1950, 0x1910, 0x1900},
  /* 1A [ */ {0x1A5B, 0x1A7B, 0x1A1B, 0x1A00},
  /* 1B ] */ {0x1B5D, 0x1B7D, 0x1B1D, 0x1B00},
  /* 1C Enter */ {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
  /* 1D Ctrl */ {0, 0, 0, 0},
  /* 1E a */ {0x1E61, 0x1E41, 0x1E01, 0x1E00},
  /* 1F s */ {0x1F73, 0x1F53, 0x1F13, 0x1F00},
  /* 20 d */ {0x2064, 0x2044, 0x2004, 0x2000},
  /* 21 f */ {0x2166, 0x2146, 0x2106, 0x2100},
  /* 22 g */ {0x2267, 0x2247, 0x2207, 0x2200},
  /* 23 h */ {0x2368, 0x2348, 0x2308, 0x2300},
  /* 24 j */ {0x246A, 0x244A, 0x240A, 0x2400},
  /* 25 k */ {0x256B, 0x254B, 0x250B, 0x2500},
  /* 26 l */ {0x266C, 0x264C, 0x260C, 0x2600},
  /* 27 ; */ {0x273B, 0x273A, 0,      0x2700},
  /* 28 ' */ {0x2827, 0x2822, 0,      0x2800},
  /* 29 ` */ {0x2960, 0x297E, 0,      0x2900},
  /* 2A left Shift */ {0, 0, 0, 0},
  /* 2B \ */ {0x2B5C, 0x2B7C, 0x2B1C, 0x2B00},
  /* 2C z */ {0x2C7A, 0x2C5A, 0x2C1A, 0x2C00},
  /* 2D x */ {0x2D78, 0x2D58, 0x2D18, 0x2D00},
  /* 2E c */ {0x2E63, 0x2E43, 0x2E03, 0x2E00},
  /* 2F v */ {0x2F76, 0x2F56, 0x2F16, 0x2F00},
  /* 30 b */ {0x3062, 0x3042, 0x3002, 0x3000},
  /* 31 n */ {0x316E, 0x314E, 0x310E, 0x3100},
  /* 32 m */ {0x326D, 0x324D, 0x320D, 0x3200},
  /* 33 , */ {0x332C, 0x333C, 0,      0x3300},
  /* 34 . */ {0x342E, 0x343E, 0,      0x3400},
  /* 35 / */ {0x352F, 0x353F, 0,      0x3500},
  /* 36 right Shift */ {0, 0, 0, 0},
  /* 37 keypad * */ {0x372A, 0x372A, 0x9600, 0x3700},
  /* 38 Alt */ {0, 0, 0, 0},
  /* 39 Space */ {0x3920, 0x3920, 0x3920, 0x3920},
  /* 3A Caps Lock */ {0, 0, 0, 0},
  /* 3B F1 */ {0x3B00, 0x5400, 0x5E00, 0x6800},
  /* 3C F2 */ {0x3C00, 0x5500, 0x5F00, 0x6900},
  /* 3D F3 */ {0x3D00, 0x5600, 0x6000, 0x6A00},
  /* 3E F4 */ {0x3E00, 0x5700, 0x6100, 0x6B00},
  /* 3F F5 */ {0x3F00, 0x5800, 0x6200, 0x6C00},
  /* 40 F6 */ {0x4000, 0x5900, 0x6300, 0x6D00},
  /* 41 F7 */ {0x4100, 0x5A00, 0x6400, 0x6E00},
  /* 42 F8 */ {0x4200, 0x5B00, 0x6500, 0x6F00},
  /* 43 F9 */ {0x4300, 0x5C00, 0x6600, 0x7000},
  /* 44 F10 */ {0x4400, 0x5D00, 0x6700, 0x7100},
  /* 45 Num Lock */ {0, 0, 0, 0},
  /* 46 Scroll Lock */ {0, 0, 0, 0},
  // The keypad: "shift" is its digit (Num Lock or Shift, not both).
  /* 47 keypad 7 Home */ {0x4700, 0x4737, 0x7700, 0},
  /* 48 keypad 8 Up */ {0x4800, 0x4838, 0x8D00, 0},
  /* 49 keypad 9 PgUp */ {0x4900, 0x4939, 0x8400, 0},
  /* 4A keypad - */ {0x4A2D, 0x4A2D, 0x8E00, 0x4A00},
  /* 4B keypad 4 Left */ {0x4B00, 0x4B34, 0x7300, 0},
  /* 4C keypad 5 */ {0, 0x4C35, 0x8F00, 0},
  /* 4D keypad 6 Right */ {0x4D00, 0x4D36, 0x7400, 0},
  /* 4E keypad + */ {0x4E2B, 0x4E2B, 0x9000, 0x4E00},
  /* 4F keypad 1 End */ {0x4F00, 0x4F31, 0x7500, 0},
  /* 50 keypad 2 Down */ {0x5000, 0x5032, 0x9100, 0},
  /* 51 keypad 3 PgDn */ {0x5100, 0x5133, 0x7600, 0},
  /* 52 keypad 0 Ins */ {0x5200, 0x5230, 0x9200, 0},
  /* 53 keypad . Del */ {0x5300, 0x532E, 0x9300, 0},
  /* 54 */ {0, 0, 0, 0},
  /* 55 */ {0, 0, 0, 0},
  /* 56 */ {0, 0, 0, 0},
  /* 57 F11 */ {0x8500, 0x8700, 0x8900, 0x8B00},
  /* 58 F12 */ {0x8600, 0x8800, 0x8A00, 0x8C00},
};

// The cursor pad and the other keys sent after 0xE0. The BIOS marks their
// codes with 0xE0 in the character byte; getch, through DOS, sees 0 there.
struct PrefixedKey {
  uint8_t scan;
  KeyCodes codes;
};
constexpr PrefixedKey kPrefixedKeys[] = {
  {0x1C, {0x1C0D, 0x1C0D, 0x1C0A, 0xA600}},  // keypad Enter
  {0x35, {0x352F, 0x352F, 0x9500, 0xA400}},  // keypad /
  {0x47, {0x4700, 0x4700, 0x7700, 0x9700}},  // Home
  {0x48, {0x4800, 0x4800, 0x8D00, 0x9800}},  // Up
  {0x49, {0x4900, 0x4900, 0x8400, 0x9900}},  // PgUp
  {0x4B, {0x4B00, 0x4B00, 0x7300, 0x9B00}},  // Left
  {0x4D, {0x4D00, 0x4D00, 0x7400, 0x9D00}},  // Right
  {0x4F, {0x4F00, 0x4F00, 0x7500, 0x9F00}},  // End
  {0x50, {0x5000, 0x5000, 0x9100, 0xA000}},  // Down
  {0x51, {0x5100, 0x5100, 0x7600, 0xA100}},  // PgDn
  {0x52, {0x5200, 0x5200, 0x9200, 0xA200}},  // Insert
  {0x53, {0x5300, 0x5300, 0x9300, 0xA300}},  // Delete
};
// clang-format on

constexpr uint8_t kPrefix = 0xE0;
constexpr uint8_t kPausePrefix = 0xE1;  // E1 1D 45 E1 9D C5
constexpr uint8_t kBreakBit = 0x80;
constexpr uint8_t kLeftShift = 0x2A, kRightShift = 0x36;
constexpr uint8_t kCtrl = 0x1D, kAlt = 0x38;
constexpr uint8_t kCapsLock = 0x3A, kNumLock = 0x45;
constexpr uint8_t kKeypadFirst = 0x47, kKeypadLast = 0x53;

bool is_letter(uint16_t code) {
  const uint8_t c = code & 0xFF;
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_keypad_digit_key(uint8_t scan) {
  return scan >= kKeypadFirst && scan <= kKeypadLast && scan != 0x4A &&
         scan != 0x4E;
}

void queue_key(KeyboardBios& k, uint16_t code) {
  const int next = (k.tail + 1) % static_cast<int>(k.queue.size());
  if (next == k.head) return;  // full: the key is lost, as with a beep
  k.queue[k.tail] = code;
  k.tail = next;
}

// Shift, Ctrl, Alt and the locks; true when the byte was one of them.
bool track_shift_state(KeyboardBios& k, uint8_t scan, bool released,
                       bool prefixed) {
  switch (scan) {
    case kLeftShift:
      k.left_shift = !released;
      return true;
    case kRightShift:
      k.right_shift = !released;
      return true;
    case kCtrl:
      (prefixed ? k.right_ctrl : k.ctrl) = !released;
      return true;
    case kAlt:
      (prefixed ? k.right_alt : k.alt) = !released;
      return true;
    case kCapsLock:
      if (!released && !k.caps_held) k.caps_lock = !k.caps_lock;
      k.caps_held = !released;
      return true;
    case kNumLock:
      if (prefixed) return false;
      if (!released && !k.num_held) k.num_lock = !k.num_lock;
      k.num_held = !released;
      return true;
    default:
      return false;
  }
}

uint16_t translate(const KeyboardBios& k, uint8_t scan, bool prefixed) {
  const bool shift = k.left_shift || k.right_shift;
  const bool ctrl = k.ctrl || k.right_ctrl;
  const bool alt = k.alt || k.right_alt;
  const KeyCodes* codes = nullptr;
  if (prefixed) {
    for (const PrefixedKey& p : kPrefixedKeys)
      if (p.scan == scan) codes = &p.codes;
  } else if (scan < std::size(kKeys)) {
    codes = &kKeys[scan];
  }
  if (codes == nullptr) return 0;
  if (alt) return codes->alt;
  if (ctrl) return codes->ctrl;
  if (!prefixed && is_keypad_digit_key(scan))
    return (k.num_lock != shift) ? codes->shift : codes->normal;
  // Caps Lock turns letters round, and only letters.
  if (is_letter(codes->normal) && k.caps_lock)
    return shift ? codes->normal : codes->shift;
  return shift ? codes->shift : codes->normal;
}

}  // namespace

void Machine::bios_keyboard_routine() {
  const uint8_t byte = inportb(kKeyboardData);
  KeyboardBios& k = current().kbd;
  if (k.e1_skip > 0) {
    --k.e1_skip;
    return;
  }
  if (byte == kPausePrefix) {
    // Pause has no action here; its bytes are passed over.
    k.e1_skip = 2;
    return;
  }
  if (byte == kPrefix) {
    k.e0_prefix = true;
    return;
  }
  const bool prefixed = k.e0_prefix;
  k.e0_prefix = false;
  // Acknowledge, resend, overrun and the like are not keys.
  if (byte == 0x00 || byte >= 0xEE) return;

  const uint8_t scan = byte & ~kBreakBit;
  const bool released = (byte & kBreakBit) != 0;
  // The shifts the keyboard sends around the cursor pad (E0 2A, E0 AA and
  // their right-hand twins) are not real presses.
  if (prefixed && (scan == kLeftShift || scan == kRightShift)) return;
  if (track_shift_state(k, scan, released, prefixed)) return;
  if (released) return;
  // Ctrl-Break (Ctrl with E0 46) and Print Screen (E0 37) have no action of
  // their own.
  if (prefixed && (scan == 0x46 || scan == 0x37)) return;
  const uint16_t code = translate(k, scan, prefixed);
  if (code != 0) queue_key(k, code);
}

int getch() {
  Machine& m = Machine::current();
  KeyboardBios& k = m.kbd;
  if (k.pending_scan >= 0) {
    const int scan = k.pending_scan;
    k.pending_scan = -1;
    return scan;
  }
  m.poll_host_bytes();
  // Waiting for a key, the screen keeps coming, retrace after retrace.
  bool shown = false;
  while (k.head == k.tail) {
    Backend* backend = m.backend();
    if (backend == nullptr) throw ProgramExit{3, "no keyboard"};
    if (backend->input_exhausted())
      throw ProgramExit{3, "key script exhausted"};
    shown = m.wait_for_keys(shown);
  }
  const uint16_t code = k.queue[k.head];
  k.head = (k.head + 1) % static_cast<int>(k.queue.size());
  const int character = code & 0xFF;
  if (character != 0) return character;
  k.pending_scan = code >> 8;
  return 0;
}

namespace {

// getch's wait, asleep between retraces, ending also when what fits is no
// longer the mode shown, with `wheel` when the mouse wheel has moved, with
// `presses` when a button was pressed, and with `pictures` when the host's
// pictures asked for are ready.
InputWait wait_for(ScreenSize shown, bool wheel, bool presses, bool pictures) {
  Machine& m = Machine::current();
  KeyboardBios& k = m.kbd;
  if (k.pending_scan >= 0) return InputWait::kKey;
  m.poll_host_bytes();
  const MouseDriver& mouse = m.mouse;
  bool waited = false;
  while (k.head == k.tail) {
    if ((wheel && mouse.wheel != 0) ||
        (presses && (mouse.presses[0] != 0 || mouse.presses[1] != 0 ||
                     mouse.presses[2] != 0)))
      return InputWait::kMouse;
    if (fitting_screen() != shown) return InputWait::kScreenChanged;
    if (pictures && m.thumbnails_ready.load()) return InputWait::kPictures;
    Backend* backend = m.backend();
    if (backend == nullptr) throw ProgramExit{3, "no keyboard"};
    if (backend->input_exhausted())
      throw ProgramExit{3, "key script exhausted"};
    waited = m.wait_for_keys(waited);
  }
  return InputWait::kKey;
}

}  // namespace

bool wait_key_or_screen_change(ScreenSize shown) {
  return wait_for(shown, false, false, false) == InputWait::kKey;
}

bool wait_key_screen_or_pictures(ScreenSize shown) {
  return wait_for(shown, true, true, true) == InputWait::kKey;
}

InputWait wait_for_input(ScreenSize shown) {
  return wait_for(shown, true, true, false);
}

int kbhit() {
  Machine& m = Machine::current();
  if (m.kbd.pending_scan >= 0) return 1;
  m.poll_host_bytes();
  return m.kbd.head != m.kbd.tail ? 1 : 0;
}

}  // namespace pc
