/*
 * Turns SDL key events into the scan code set 1 bytes of a PC keyboard, and holds back the keys
 * that toggle fullscreen. A table indexed by SDL scancode gives a key's make code and prefix, from
 * which set1_bytes appends the bytes of a press or a release. HostKeyboard stands in front of it
 * with two flags a key: held_ for a press passed on as bytes, kept_ for one held back. A release
 * follows its press by these flags, so the program sees no release without a press.
 */
#include "platform/window/private/key_map.h"

#include <array>

namespace pc::window {
namespace {

struct Set1Key {
  uint8_t make = 0;       // 0: not on a PC keyboard
  bool extended = false;  // sent after 0xE0
};

constexpr uint8_t kExtended = 0xE0;
// Added to a make code to give the release: Escape is 0x01 down and 0x81 up. Make codes in the
// table therefore have to stay below 0x80.
constexpr uint8_t kBreakBit = 0x80;

// Keys without a line here keep make 0, which set1_bytes reports as unknown. Print Screen and
// Pause have none because their sequences do not fit one code with a prefix.
constexpr std::array<Set1Key, SDL_NUM_SCANCODES> make_table() {
  std::array<Set1Key, SDL_NUM_SCANCODES> t{};
  // clang-format off
  t[SDL_SCANCODE_ESCAPE]       = {0x01};
  t[SDL_SCANCODE_1]            = {0x02};
  t[SDL_SCANCODE_2]            = {0x03};
  t[SDL_SCANCODE_3]            = {0x04};
  t[SDL_SCANCODE_4]            = {0x05};
  t[SDL_SCANCODE_5]            = {0x06};
  t[SDL_SCANCODE_6]            = {0x07};
  t[SDL_SCANCODE_7]            = {0x08};
  t[SDL_SCANCODE_8]            = {0x09};
  t[SDL_SCANCODE_9]            = {0x0A};
  t[SDL_SCANCODE_0]            = {0x0B};
  t[SDL_SCANCODE_MINUS]        = {0x0C};
  t[SDL_SCANCODE_EQUALS]       = {0x0D};
  t[SDL_SCANCODE_BACKSPACE]    = {0x0E};
  t[SDL_SCANCODE_TAB]          = {0x0F};
  t[SDL_SCANCODE_Q]            = {0x10};
  t[SDL_SCANCODE_W]            = {0x11};
  t[SDL_SCANCODE_E]            = {0x12};
  t[SDL_SCANCODE_R]            = {0x13};
  t[SDL_SCANCODE_T]            = {0x14};
  t[SDL_SCANCODE_Y]            = {0x15};
  t[SDL_SCANCODE_U]            = {0x16};
  t[SDL_SCANCODE_I]            = {0x17};
  t[SDL_SCANCODE_O]            = {0x18};
  t[SDL_SCANCODE_P]            = {0x19};
  t[SDL_SCANCODE_LEFTBRACKET]  = {0x1A};
  t[SDL_SCANCODE_RIGHTBRACKET] = {0x1B};
  t[SDL_SCANCODE_RETURN]       = {0x1C};
  t[SDL_SCANCODE_LCTRL]        = {0x1D};
  t[SDL_SCANCODE_A]            = {0x1E};
  t[SDL_SCANCODE_S]            = {0x1F};
  t[SDL_SCANCODE_D]            = {0x20};
  t[SDL_SCANCODE_F]            = {0x21};
  t[SDL_SCANCODE_G]            = {0x22};
  t[SDL_SCANCODE_H]            = {0x23};
  t[SDL_SCANCODE_J]            = {0x24};
  t[SDL_SCANCODE_K]            = {0x25};
  t[SDL_SCANCODE_L]            = {0x26};
  t[SDL_SCANCODE_SEMICOLON]    = {0x27};
  t[SDL_SCANCODE_APOSTROPHE]   = {0x28};
  t[SDL_SCANCODE_GRAVE]        = {0x29};
  t[SDL_SCANCODE_LSHIFT]       = {0x2A};
  t[SDL_SCANCODE_BACKSLASH]    = {0x2B};
  t[SDL_SCANCODE_NONUSHASH]    = {0x2B};  // the same key on ISO boards
  t[SDL_SCANCODE_Z]            = {0x2C};
  t[SDL_SCANCODE_X]            = {0x2D};
  t[SDL_SCANCODE_C]            = {0x2E};
  t[SDL_SCANCODE_V]            = {0x2F};
  t[SDL_SCANCODE_B]            = {0x30};
  t[SDL_SCANCODE_N]            = {0x31};
  t[SDL_SCANCODE_M]            = {0x32};
  t[SDL_SCANCODE_COMMA]        = {0x33};
  t[SDL_SCANCODE_PERIOD]       = {0x34};
  t[SDL_SCANCODE_SLASH]        = {0x35};
  t[SDL_SCANCODE_RSHIFT]       = {0x36};
  t[SDL_SCANCODE_KP_MULTIPLY]  = {0x37};
  t[SDL_SCANCODE_LALT]         = {0x38};
  t[SDL_SCANCODE_SPACE]        = {0x39};
  t[SDL_SCANCODE_CAPSLOCK]     = {0x3A};
  t[SDL_SCANCODE_F1]           = {0x3B};
  t[SDL_SCANCODE_F2]           = {0x3C};
  t[SDL_SCANCODE_F3]           = {0x3D};
  t[SDL_SCANCODE_F4]           = {0x3E};
  t[SDL_SCANCODE_F5]           = {0x3F};
  t[SDL_SCANCODE_F6]           = {0x40};
  t[SDL_SCANCODE_F7]           = {0x41};
  t[SDL_SCANCODE_F8]           = {0x42};
  t[SDL_SCANCODE_F9]           = {0x43};
  t[SDL_SCANCODE_F10]          = {0x44};
  t[SDL_SCANCODE_NUMLOCKCLEAR] = {0x45};
  t[SDL_SCANCODE_SCROLLLOCK]   = {0x46};
  t[SDL_SCANCODE_KP_7]         = {0x47};
  t[SDL_SCANCODE_KP_8]         = {0x48};
  t[SDL_SCANCODE_KP_9]         = {0x49};
  t[SDL_SCANCODE_KP_MINUS]     = {0x4A};
  t[SDL_SCANCODE_KP_4]         = {0x4B};
  t[SDL_SCANCODE_KP_5]         = {0x4C};
  t[SDL_SCANCODE_KP_6]         = {0x4D};
  t[SDL_SCANCODE_KP_PLUS]      = {0x4E};
  t[SDL_SCANCODE_KP_1]         = {0x4F};
  t[SDL_SCANCODE_KP_2]         = {0x50};
  t[SDL_SCANCODE_KP_3]         = {0x51};
  t[SDL_SCANCODE_KP_0]         = {0x52};
  t[SDL_SCANCODE_KP_PERIOD]    = {0x53};
  t[SDL_SCANCODE_NONUSBACKSLASH] = {0x56};
  t[SDL_SCANCODE_F11]          = {0x57};
  t[SDL_SCANCODE_F12]          = {0x58};
  // The keys the enhanced keyboard added, sent after 0xE0.
  t[SDL_SCANCODE_KP_ENTER]     = {0x1C, true};
  t[SDL_SCANCODE_RCTRL]        = {0x1D, true};
  t[SDL_SCANCODE_KP_DIVIDE]    = {0x35, true};
  t[SDL_SCANCODE_RALT]         = {0x38, true};
  // From here to Delete the codes repeat those of the keypad, and only the prefix tells them
  // apart: Home is E0 47, keypad 7 is 47 alone.
  t[SDL_SCANCODE_HOME]         = {0x47, true};
  t[SDL_SCANCODE_UP]           = {0x48, true};
  t[SDL_SCANCODE_PAGEUP]       = {0x49, true};
  t[SDL_SCANCODE_LEFT]         = {0x4B, true};
  t[SDL_SCANCODE_RIGHT]        = {0x4D, true};
  t[SDL_SCANCODE_END]          = {0x4F, true};
  t[SDL_SCANCODE_DOWN]         = {0x50, true};
  t[SDL_SCANCODE_PAGEDOWN]     = {0x51, true};
  t[SDL_SCANCODE_INSERT]       = {0x52, true};
  t[SDL_SCANCODE_DELETE]       = {0x53, true};
  t[SDL_SCANCODE_LGUI]         = {0x5B, true};
  t[SDL_SCANCODE_RGUI]         = {0x5C, true};
  t[SDL_SCANCODE_APPLICATION]  = {0x5D, true};
  // clang-format on
  return t;
}

constexpr std::array<Set1Key, SDL_NUM_SCANCODES> kSet1 = make_table();

}  // namespace

// Appends to `bytes` and leaves what is already there. False means the key has no code and nothing
// was added; true does not promise bytes, as the release of Pause shows.
bool set1_bytes(SDL_Scancode key, bool pressed, std::vector<uint8_t>* bytes) {
  // Print Screen comes wrapped in a fake Shift; Pause sends its whole
  // sequence on the way down and nothing on the way up.
  if (key == SDL_SCANCODE_PRINTSCREEN) {
    if (pressed) {
      bytes->insert(bytes->end(), {0xE0, 0x2A, 0xE0, 0x37});
    } else {
      // The press undone in reverse order, each code with bit 7 set: 37 becomes B7, then 2A
      // becomes AA.
      bytes->insert(bytes->end(), {0xE0, 0xB7, 0xE0, 0xAA});
    }
    return true;
  }
  if (key == SDL_SCANCODE_PAUSE) {
    // The sequence carries its own release: 1D 45 after the first E1, then 9D C5, the same codes
    // with bit 7 set.
    if (pressed)
      bytes->insert(bytes->end(), {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5});
    return true;
  }
  int code = static_cast<int>(key);
  // The range is tested first, since the table is indexed by the code.
  if (code < 0 || code >= SDL_NUM_SCANCODES || kSet1[code].make == 0) {
    return false;
  }
  const Set1Key& k = kSet1[code];
  // The prefix goes before releases too: the right arrow sends E0 4D down and E0 CD up.
  if (k.extended) bytes->push_back(kExtended);
  bytes->push_back(static_cast<uint8_t>(pressed ? k.make : k.make | kBreakBit));
  return true;
}

}  // namespace pc::window

namespace pc::window {

HostKeyboard::Action HostKeyboard::key(SDL_Scancode key, bool down, bool repeat,
                                       bool alt, std::vector<uint8_t>* bytes) {
  int code = static_cast<int>(key);
  if (code < 0 || code >= SDL_NUM_SCANCODES) return Action::kNone;
  bool enter = key == SDL_SCANCODE_RETURN || key == SDL_SCANCODE_KP_ENTER;
  // A key the program already holds is not taken over: if Enter is down when Alt joins it, its
  // repeats still go on as Enter, and so does its release.
  if (down && !held_[code] && (key == SDL_SCANCODE_F11 || (alt && enter))) {
    kept_[code] = true;
    // A repeat is held back like the first press but does not toggle again, so holding F11
    // switches once.
    return repeat ? Action::kNone : Action::kToggleFullscreen;
  }
  // Reached by the release of a kept key, or by its repeats once Alt is up; neither may reach the
  // program, which saw no press.
  if (kept_[code]) {
    if (!down) kept_[code] = false;
    return Action::kNone;
  }
  if (down) {
    // Repeats come through here as well and add the make code again, as a PC keyboard does while a
    // key stays down.
    if (set1_bytes(key, true, bytes)) held_[code] = true;
  } else if (held_[code]) {
    // Only for a press that was passed on; a release arriving after release_all finds the flag
    // clear and adds nothing.
    set1_bytes(key, false, bytes);
    held_[code] = false;
  }
  return Action::kNone;
}

// Appends a release for each key the program believes down and forgets the kept ones, leaving both
// sets of flags clear.
void HostKeyboard::release_all(std::vector<uint8_t>* bytes) {
  for (int code = 0; code < SDL_NUM_SCANCODES; ++code) {
    if (held_[code]) set1_bytes(static_cast<SDL_Scancode>(code), false, bytes);
    held_[code] = false;
    kept_[code] = false;
  }
}

// True only for keys passed on to the program; a kept key, or a code outside the table, counts as
// not held.
bool HostKeyboard::held(SDL_Scancode key) const {
  int code = static_cast<int>(key);
  return code >= 0 && code < SDL_NUM_SCANCODES && held_[code];
}

}  // namespace pc::window
