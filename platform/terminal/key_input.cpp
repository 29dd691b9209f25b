#include "platform/terminal/private/key_input.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace pc::terminal {

namespace {

constexpr char kEsc = 0x1B;

// Keys of the PC keyboard that terminals send.
constexpr PcKey kEscKey{0x01};
constexpr PcKey kBackspace{0x0E};
constexpr PcKey kTab{0x0F};
constexpr PcKey kEnter{0x1C};
constexpr PcKey kSpace{0x39};
constexpr PcKey kUp{0x48, true};
constexpr PcKey kDown{0x50, true};
constexpr PcKey kLeft{0x4B, true};
constexpr PcKey kRight{0x4D, true};
constexpr PcKey kHome{0x47, true};
constexpr PcKey kEnd{0x4F, true};
constexpr PcKey kPageUp{0x49, true};
constexpr PcKey kPageDown{0x51, true};
constexpr PcKey kInsert{0x52, true};
constexpr PcKey kDelete{0x53, true};
constexpr PcKey kKeypad5{0x4C};
constexpr PcKey kKeypadEnter{0x1C, true};

constexpr PcKey function_key(int n) {  // F1-F12
  return PcKey{static_cast<uint8_t>(n <= 10 ? 0x3A + n : 0x57 + n - 11)};
}

// The US layout: the key and whether Shift is needed, for 0x20-0x7E.
struct AsciiKey {
  uint8_t code;
  bool shift;
};
// clang-format off
constexpr std::array<AsciiKey, 95> kAsciiKeys = {{
  {0x39, false},  // space
  {0x02, true},   // !
  {0x28, true},   // "
  {0x04, true},   // #
  {0x05, true},   // $
  {0x06, true},   // %
  {0x08, true},   // &
  {0x28, false},  // '
  {0x0A, true},   // (
  {0x0B, true},   // )
  {0x09, true},   // *
  {0x0D, true},   // +
  {0x33, false},  // ,
  {0x0C, false},  // -
  {0x34, false},  // .
  {0x35, false},  // /
  {0x0B, false}, {0x02, false}, {0x03, false}, {0x04, false},  // 0-3
  {0x05, false}, {0x06, false}, {0x07, false}, {0x08, false},  // 4-7
  {0x09, false}, {0x0A, false},                                // 8-9
  {0x27, true},   // :
  {0x27, false},  // ;
  {0x33, true},   // <
  {0x0D, false},  // =
  {0x34, true},   // >
  {0x35, true},   // ?
  {0x03, true},   // @
  {0x1E, true}, {0x30, true}, {0x2E, true}, {0x20, true},  // A-D
  {0x12, true}, {0x21, true}, {0x22, true}, {0x23, true},  // E-H
  {0x17, true}, {0x24, true}, {0x25, true}, {0x26, true},  // I-L
  {0x32, true}, {0x31, true}, {0x18, true}, {0x19, true},  // M-P
  {0x10, true}, {0x13, true}, {0x1F, true}, {0x14, true},  // Q-T
  {0x16, true}, {0x2F, true}, {0x11, true}, {0x2D, true},  // U-X
  {0x15, true}, {0x2C, true},                              // Y-Z
  {0x1A, false},  // [
  {0x2B, false},  // backslash
  {0x1B, false},  // ]
  {0x07, true},   // ^
  {0x0C, true},   // _
  {0x29, false},  // `
  {0x1E, false}, {0x30, false}, {0x2E, false}, {0x20, false},  // a-d
  {0x12, false}, {0x21, false}, {0x22, false}, {0x23, false},  // e-h
  {0x17, false}, {0x24, false}, {0x25, false}, {0x26, false},  // i-l
  {0x32, false}, {0x31, false}, {0x18, false}, {0x19, false},  // m-p
  {0x10, false}, {0x13, false}, {0x1F, false}, {0x14, false},  // q-t
  {0x16, false}, {0x2F, false}, {0x11, false}, {0x2D, false},  // u-x
  {0x15, false}, {0x2C, false},                                // y-z
  {0x1A, true},   // {
  {0x2B, true},   // |
  {0x1B, true},   // }
  {0x29, true},   // ~
}};
// clang-format on

struct KeyWithMods {
  PcKey key;
  uint8_t mods = 0;
};

std::optional<KeyWithMods> ascii_key(uint32_t c) {
  if (c < 0x20 || c > 0x7E) return std::nullopt;
  const AsciiKey k = kAsciiKeys[c - 0x20];
  return KeyWithMods{PcKey{k.code}, k.shift ? kShift : uint8_t{0}};
}

// A byte outside any sequence: ASCII, or a control character typed with
// Ctrl (Ctrl-C included: there is no terminal signal in raw mode).
std::optional<KeyWithMods> legacy_byte(uint8_t b) {
  switch (b) {
    case 0x0D:
      return KeyWithMods{kEnter};
    case 0x09:
      return KeyWithMods{kTab};
    case 0x08:
    case 0x7F:
      return KeyWithMods{kBackspace};
    case 0x1B:
      return KeyWithMods{kEscKey};
    case 0x00:
      return KeyWithMods{kSpace, kCtrl};  // Ctrl-Space, Ctrl-@
    case 0x1C:
      return KeyWithMods{{0x2B}, kCtrl};  // Ctrl-backslash
    case 0x1D:
      return KeyWithMods{{0x1B}, kCtrl};  // Ctrl-]
    case 0x1E:
      return KeyWithMods{{0x07}, kCtrl};  // Ctrl-^
    case 0x1F:
      return KeyWithMods{{0x0C}, kCtrl};  // Ctrl-_
    default:
      break;
  }
  if (b >= 0x01 && b <= 0x1A) {
    return KeyWithMods{ascii_key('a' + b - 1)->key, kCtrl};
  }
  return ascii_key(b);
}

// A Unicode code point of a CSI u report: a key's unshifted character, or
// one of the protocol's private-use codes for keys without one.
std::optional<KeyWithMods> codepoint_key(int cp) {
  switch (cp) {
    case 27:
      return KeyWithMods{kEscKey};
    case 13:
      return KeyWithMods{kEnter};
    case 9:
      return KeyWithMods{kTab};
    case 8:
    case 127:
      return KeyWithMods{kBackspace};
    case 57358:
      return KeyWithMods{{0x3A}};  // Caps Lock
    case 57359:
      return KeyWithMods{{0x46}};  // Scroll Lock
    case 57360:
      return KeyWithMods{{0x45}};  // Num Lock
    case 57361:
      return KeyWithMods{{0x37, true}};  // Print Screen
    case 57363:
      return KeyWithMods{{0x5D, true}};  // Menu
    case 57409:
      return KeyWithMods{{0x53}};  // keypad .
    case 57410:
      return KeyWithMods{{0x35, true}};  // keypad /
    case 57411:
      return KeyWithMods{{0x37}};  // keypad *
    case 57412:
      return KeyWithMods{{0x4A}};  // keypad -
    case 57413:
      return KeyWithMods{{0x4E}};  // keypad +
    case 57414:
      return KeyWithMods{kKeypadEnter};
    case 57417:
      return KeyWithMods{{0x4B}};  // keypad Left
    case 57418:
      return KeyWithMods{{0x4D}};  // keypad Right
    case 57419:
      return KeyWithMods{{0x48}};  // keypad Up
    case 57420:
      return KeyWithMods{{0x50}};  // keypad Down
    case 57421:
      return KeyWithMods{{0x49}};  // keypad PgUp
    case 57422:
      return KeyWithMods{{0x51}};  // keypad PgDn
    case 57423:
      return KeyWithMods{{0x47}};  // keypad Home
    case 57424:
      return KeyWithMods{{0x4F}};  // keypad End
    case 57425:
      return KeyWithMods{{0x52}};  // keypad Ins
    case 57426:
      return KeyWithMods{{0x53}};  // keypad Del
    case 57427:
      return KeyWithMods{kKeypad5};  // keypad Begin
    case 57441:
      return KeyWithMods{{0x2A}};  // left Shift
    case 57442:
      return KeyWithMods{{0x1D}};  // left Ctrl
    case 57443:
      return KeyWithMods{{0x38}};  // left Alt
    case 57444:
      return KeyWithMods{{0x5B, true}};  // left Windows
    case 57447:
      return KeyWithMods{{0x36}};  // right Shift
    case 57448:
      return KeyWithMods{{0x1D, true}};  // right Ctrl
    case 57449:
      return KeyWithMods{{0x38, true}};  // right Alt
    case 57450:
      return KeyWithMods{{0x5C, true}};  // right Windows
    default:
      break;
  }
  if (cp >= 57399 && cp <= 57408) {  // keypad 0-9
    static constexpr uint8_t kPad[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B,
                                         0x4C, 0x4D, 0x47, 0x48, 0x49};
    return KeyWithMods{{kPad[cp - 57399]}};
  }
  if (cp >= 'A' && cp <= 'Z') cp += 'a' - 'A';  // the key, not the letter
  return ascii_key(static_cast<uint32_t>(cp));
}

// The number of a VT220-style "CSI n ~" key.
std::optional<PcKey> tilde_key(int n) {
  switch (n) {
    case 1:
    case 7:
      return kHome;
    case 2:
      return kInsert;
    case 3:
      return kDelete;
    case 4:
    case 8:
      return kEnd;
    case 5:
      return kPageUp;
    case 6:
      return kPageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return function_key(n - 10);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return function_key(n - 11);
    case 23:
    case 24:
      return function_key(n - 12);
    default:
      return std::nullopt;
  }
}

// The final letters that CSI and SS3 sequences share: the cursor keys, Home,
// End, keypad 5, F1-F4, and rxvt's modified arrows, which come with Shift
// after CSI and with Ctrl after SS3 (`rxvt_mods`).
std::optional<KeyWithMods> final_letter_key(char f, uint8_t rxvt_mods) {
  struct Letter {
    char f;
    PcKey key;
    bool rxvt;
  };
  // clang-format off
  static constexpr Letter kLetters[] = {
    {'A', kUp, false},    {'B', kDown, false},
    {'C', kRight, false}, {'D', kLeft, false},
    {'H', kHome, false},  {'F', kEnd, false},  {'E', kKeypad5, false},
    {'P', function_key(1), false}, {'Q', function_key(2), false},
    {'R', function_key(3), false}, {'S', function_key(4), false},
    {'a', kUp, true},     {'b', kDown, true},
    {'c', kRight, true},  {'d', kLeft, true},
  };
  // clang-format on
  for (const Letter& l : kLetters) {
    if (l.f == f) return KeyWithMods{l.key, l.rxvt ? rxvt_mods : uint8_t{0}};
  }
  return std::nullopt;
}

// Parameters of a control sequence: fields split by ';', sub-fields by ':'.
// A missing number reads as -1.
using Params = std::vector<std::vector<int>>;

Params split_params(std::string_view s) {
  Params p(1, std::vector<int>(1, -1));
  for (char ch : s) {
    if (ch == ';') {
      p.emplace_back(1, -1);
    } else if (ch == ':') {
      p.back().push_back(-1);
    } else if (ch >= '0' && ch <= '9') {
      int& v = p.back().back();
      v = std::min(v < 0 ? 0 : v, 100'000'000) * 10 + (ch - '0');
    }
  }
  return p;
}

int param(const Params& p, size_t field, size_t sub = 0) {
  if (field >= p.size() || sub >= p[field].size()) return -1;
  return p[field][sub];
}

// Shift, Alt and Ctrl of a modifier parameter (1 + bits); the others (Super,
// Hyper, Meta, the lock states) have no key of their own here.
uint8_t mods_of(int value) {
  return value > 1 ? static_cast<uint8_t>((value - 1) & 7) : uint8_t{0};
}

struct Parsed {
  size_t used = 0;  // 0: the sequence is not complete yet
  std::optional<KeyEvent> event;
  int wheel = 0;  // notches of a mouse wheel report, positive toward the user
  // A button report: the cell (from 1), the button (bit 0 left, 1 right,
  // 2 middle; 0 for motion alone) and whether it went down or up.
  struct Button {
    int column = 0, row = 0, bit = 0;
    bool down = false;
  };
  std::optional<Button> button = std::nullopt;
};

class SequenceReader {
 public:
  explicit SequenceReader(bool event_types) : event_types_(event_types) {}

  Parsed read(std::string_view s) const {
    const auto b = static_cast<uint8_t>(s[0]);
    if (b == kEsc) return escape(s);
    if (b < 0x80) return {1, typed(legacy_byte(b), 0)};
    // UTF-8 text that no key of the PC layout types: skipped whole.
    const size_t width = b >= 0xF0 && b <= 0xF4   ? 4
                         : b >= 0xE0 && b <= 0xEF ? 3
                         : b >= 0xC2 && b <= 0xDF ? 2
                                                  : 1;
    for (size_t i = 1; i < width; ++i) {
      if (i >= s.size()) return {};
      if ((static_cast<uint8_t>(s[i]) & 0xC0) != 0x80) return {i, {}};
    }
    return {width, {}};
  }

 private:
  static std::optional<KeyEvent> typed(std::optional<KeyWithMods> k,
                                       uint8_t extra_mods) {
    if (!k) return std::nullopt;
    return KeyEvent{k->key, static_cast<uint8_t>(k->mods | extra_mods),
                    KeyAction::kTyped};
  }

  // A key of a control sequence, with the event type of a sub-field (the
  // keyboard protocol's press 1, repeat 2, release 3).
  std::optional<KeyEvent> sequence_key(std::optional<KeyWithMods> k,
                                       int mod_value, int event_type,
                                       uint8_t extra_mods = 0) const {
    if (!k) return std::nullopt;
    KeyAction action = event_types_ ? KeyAction::kPress : KeyAction::kTyped;
    if (event_type == 1) action = KeyAction::kPress;
    if (event_type == 2) action = KeyAction::kRepeat;
    if (event_type == 3) action = KeyAction::kRelease;
    return KeyEvent{
        k->key, static_cast<uint8_t>(k->mods | mods_of(mod_value) | extra_mods),
        action};
  }

  Parsed escape(std::string_view s) const {
    if (s.size() < 2) return {};
    const auto b = static_cast<uint8_t>(s[1]);
    if (b == '[') return csi(s);
    if (b == 'O') return ss3(s);
    if (b == kEsc || b >= 0x80) return {1, typed(KeyWithMods{kEscKey}, 0)};
    return {2, typed(legacy_byte(b), kAlt)};  // the Meta prefix
  }

  Parsed csi(std::string_view s) const {
    constexpr size_t kLongest = 64;
    size_t i = 2;
    if (s.size() > 2 && s[2] == '[') {  // Linux console F1-F5: ESC [ [ A-E
      if (s.size() < 4) return {};
      const char f = s[3];
      if (f >= 'A' && f <= 'E') {
        return {4,
                sequence_key(KeyWithMods{function_key(f - 'A' + 1)}, -1, -1)};
      }
      return {4, {}};
    }
    char marker = 0;
    if (i < s.size() && s[i] >= 0x3C && s[i] <= 0x3F) marker = s[i++];
    const size_t params_from = i;
    while (i < s.size() && s[i] >= 0x30 && s[i] <= 0x3F) ++i;
    const size_t params_to = i;
    bool intermediates = false;
    // rxvt ends a Shift-modified "CSI n $" with '$', an intermediate byte.
    while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x2F && s[i] != '$') {
      intermediates = true;
      ++i;
    }
    if (i >= s.size()) {
      // A sequence this long is noise, not a key: dropped, not waited on.
      return {s.size() > kLongest ? s.size() : 0, {}};
    }
    const char final_byte = s[i];
    if (final_byte != '$' && (final_byte < 0x40 || final_byte > 0x7E)) {
      return {i, {}};  // broken off: the byte starts something new
    }
    Parsed out{i + 1, {}};
    const Params p =
        split_params(s.substr(params_from, params_to - params_from));
    // An SGR mouse report, "CSI < button ; column ; row M": buttons 64 and
    // 65 are the wheel rolled away from and toward the user, with the
    // modifiers in bits 2 to 4.
    // Otherwise the low two bits are the button (0 left, 1 middle, 2
    // right, 3 none), bit 5 marks motion, and a final 'm' a release.
    if (marker == '<' && !intermediates &&
        (final_byte == 'M' || final_byte == 'm')) {
      const int button = param(p, 0);
      const int column = param(p, 1), row = param(p, 2);
      if (button < 0) return out;
      if ((button & ~0x1C) == 64 || (button & ~0x1C) == 65) {
        if (final_byte == 'M') out.wheel = (button & ~0x1C) == 64 ? -1 : 1;
      } else if ((button & 64) == 0 && column >= 1 && row >= 1) {
        static constexpr int kBits[] = {1, 4, 2, 0};
        const bool motion = (button & 32) != 0;
        out.button = Parsed::Button{column, row, motion ? 0 : kBits[button & 3],
                                    final_byte == 'M'};
      }
      return out;
    }
    if (marker != 0 || intermediates) return out;  // replies, not keys
    const int mod_value = param(p, 1);
    const int event_type = param(p, 1, 1);
    auto key = [&](PcKey k, uint8_t extra = 0) {
      return sequence_key(KeyWithMods{k}, mod_value, event_type, extra);
    };
    // Modified F3 is "CSI 1;m R"; other first numbers are cursor position
    // reports.
    if (final_byte == 'R' && param(p, 0) > 1) return out;
    if (auto k = final_letter_key(final_byte, kShift)) {
      out.event = sequence_key(k, mod_value, event_type);
      return out;
    }
    switch (final_byte) {
      case 'Z':
        out.event = key(kTab, kShift);
        break;
      case 'u':
        out.event =
            sequence_key(codepoint_key(param(p, 0)), mod_value, event_type);
        break;
      case '~':
      case '$':
      case '^':
      case '@': {
        // rxvt marks Shift, Ctrl and both with the final byte.
        const uint8_t extra = final_byte == '$'   ? kShift
                              : final_byte == '^' ? kCtrl
                              : final_byte == '@' ? kShift | kCtrl
                                                  : 0;
        if (param(p, 0) == 27 && param(p, 2) >= 0) {  // modifyOtherKeys
          out.event = sequence_key(codepoint_key(param(p, 2)), mod_value, -1);
        } else if (auto k = tilde_key(param(p, 0))) {
          out.event = key(*k, extra);
        }
        break;
      }
      default:
        break;
    }
    return out;
  }

  Parsed ss3(std::string_view s) const {
    size_t i = 2;
    while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) ++i;
    if (i >= s.size()) return {};
    const Params p = split_params(s.substr(2, i - 2));
    const int mod_value = p.back()[0];  // old xterm: "ESC O 2 P"
    const char f = s[i];
    Parsed out{i + 1, {}};
    auto key = [&](PcKey k, uint8_t extra = 0) {
      return sequence_key(KeyWithMods{k}, mod_value, -1, extra);
    };
    if (auto k = final_letter_key(f, kCtrl)) {
      out.event = sequence_key(k, mod_value, -1);
      return out;
    }
    switch (f) {
      case 'M':
        out.event = key(kKeypadEnter);
        break;
      case 'j':
        out.event = key(PcKey{0x37});
        break;  // application keypad
      case 'k':
        out.event = key(PcKey{0x4E});
        break;
      case 'm':
        out.event = key(PcKey{0x4A});
        break;
      case 'n':
        out.event = key(PcKey{0x53});
        break;
      case 'o':
        out.event = key(PcKey{0x35, true});
        break;
      default:
        if (f >= 'p' && f <= 'y') {
          static constexpr uint8_t kPad[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B,
                                               0x4C, 0x4D, 0x47, 0x48, 0x49};
          out.event = key(PcKey{kPad[f - 'p']});
        }
        break;
    }
    return out;
  }

  bool event_types_;
};

}  // namespace

void KeySequenceParser::feed(const uint8_t* data, size_t size, int64_t now_us,
                             std::vector<KeyEvent>& out) {
  expire(now_us, out);
  if (size == 0) return;
  if (pending_.empty()) pending_since_us_ = now_us;
  pending_.append(reinterpret_cast<const char*>(data), size);
  // A sequence left incomplete at the end waits from its own arrival.
  if (parse(out, false) > 0) pending_since_us_ = now_us;
}

void KeySequenceParser::expire(int64_t now_us, std::vector<KeyEvent>& out) {
  if (!pending_.empty() && now_us >= deadline_us()) parse(out, true);
}

int64_t KeySequenceParser::deadline_us() const {
  return pending_.empty() ? kNever : pending_since_us_ + kEscapeTimeoutUs;
}

size_t KeySequenceParser::parse(std::vector<KeyEvent>& out, bool timed_out) {
  const SequenceReader reader(event_types_);
  size_t at = 0;
  while (at < pending_.size()) {
    const std::string_view rest(pending_.data() + at, pending_.size() - at);
    Parsed p = reader.read(rest);
    if (p.used == 0) {
      if (!timed_out) break;
      // Nothing more came: ESC alone is the Esc key, ESC and one byte is
      // Alt with that key ("ESC [" and "ESC O" included), anything longer
      // is a broken sequence.
      if (rest.size() == 1 && rest[0] == kEsc) {
        p = {1, KeyEvent{kEscKey, 0, KeyAction::kTyped}};
      } else if (rest.size() == 2 && rest[0] == kEsc) {
        p.used = 2;
        if (auto k = legacy_byte(static_cast<uint8_t>(rest[1]))) {
          p.event = KeyEvent{k->key, static_cast<uint8_t>(k->mods | kAlt),
                             KeyAction::kTyped};
        }
      } else {
        p.used = rest.size();
      }
    }
    if (p.event) out.push_back(*p.event);
    wheel_ += p.wheel;
    if (p.button) {
      if (p.button->down) {
        mouse_buttons_ |= p.button->bit;
      } else {
        mouse_buttons_ &= ~p.button->bit;
      }
      mouse_.push_back(
          {p.button->column - 1, p.button->row - 1, mouse_buttons_});
    }
    at += p.used;
  }
  pending_.erase(0, at);
  return at;
}

// ---------------------------------------------------------------------------

namespace {

constexpr int64_t kFirstRepeatMarginUs = 50'000;
constexpr int64_t kRepeatMarginUs = 25'000;
constexpr int64_t kDefaultIntervalUs = 50'000;
// A repeat this soon after a key was taken as released was a late one.
constexpr int64_t kLateRepeatWindowUs = 250'000;

}  // namespace

void append_make(PcKey key, std::vector<uint8_t>& bytes) {
  if (key.extended) bytes.push_back(0xE0);
  bytes.push_back(key.code);
}

void append_break(PcKey key, std::vector<uint8_t>& bytes) {
  if (key.extended) bytes.push_back(0xE0);
  bytes.push_back(static_cast<uint8_t>(key.code | 0x80));
}

KeyTranslator::Modifier* KeyTranslator::modifier_for(PcKey key) {
  for (Modifier& m : mods_) {
    if (m.key == key) return &m;
  }
  return nullptr;
}

void KeyTranslator::sync_modifiers(uint8_t wanted,
                                   std::vector<uint8_t>& bytes) {
  for (uint8_t bit : {kShift, kCtrl, kAlt}) {
    bool down = false;
    for (const Modifier& m : mods_) down = down || (m.bit == bit && m.down);
    if ((wanted & bit) != 0 && !down) {
      // The left key of the pair stands in for a modifier never seen.
      for (Modifier& m : mods_) {
        if (m.bit == bit) {
          append_make(m.key, bytes);
          m.down = m.made_up = true;
          break;
        }
      }
    } else if ((wanted & bit) == 0 && down) {
      for (Modifier& m : mods_) {
        if (m.bit == bit && m.down) {
          append_break(m.key, bytes);
          m.down = m.made_up = false;
        }
      }
    }
  }
}

void KeyTranslator::release_made_up_modifiers(std::vector<uint8_t>& bytes) {
  for (Modifier& m : mods_) {
    if (m.down && m.made_up) {
      append_break(m.key, bytes);
      m.down = m.made_up = false;
    }
  }
}

int64_t KeyTranslator::held_deadline() const {
  if (!held_) return kNever;
  if (held_->repeats == 0) {
    return held_->pressed_us + first_delay_us_ + kFirstRepeatMarginUs;
  }
  const int64_t interval = interval_us_ > 0 ? interval_us_ : kDefaultIntervalUs;
  return held_->last_us + interval * 5 / 4 + kRepeatMarginUs;
}

int64_t KeyTranslator::deadline_us() const { return held_deadline(); }

void KeyTranslator::release_held(int64_t now_us, std::vector<uint8_t>& bytes) {
  if (!held_) return;
  append_break(held_->event.key, bytes);
  release_made_up_modifiers(bytes);
  released_ = held_;
  released_us_ = now_us;
  held_.reset();
}

void KeyTranslator::expire(int64_t now_us, std::vector<uint8_t>& bytes) {
  const int64_t deadline = held_deadline();
  if (now_us >= deadline) release_held(deadline, bytes);
}

void KeyTranslator::release_all(std::vector<uint8_t>& bytes) {
  if (held_) release_held(held_->last_us, bytes);
  released_.reset();
  for (PcKey k : pressed_) append_break(k, bytes);
  pressed_.clear();
  for (Modifier& m : mods_) {
    if (m.down) append_break(m.key, bytes);
    m.down = m.made_up = false;
  }
}

void KeyTranslator::take(const KeyEvent& event, int64_t now_us,
                         std::vector<uint8_t>& bytes) {
  expire(now_us, bytes);
  if (Modifier* m = modifier_for(event.key)) {
    // A modifier key reported on its own (all keys as escape codes).
    if (event.action == KeyAction::kRelease) {
      if (m->down) append_break(m->key, bytes);
      m->down = m->made_up = false;
    } else {
      append_make(m->key, bytes);
      m->down = true;
      m->made_up = false;
    }
    return;
  }
  switch (event.action) {
    case KeyAction::kTyped: {
      if (held_ && held_->event == event) {
        // A typematic repeat. The first gap is the first-repeat delay only
        // when quicker repeats follow it; two taps look alike at first.
        if (held_->repeats == 0) {
          held_->first_gap_us = now_us - held_->pressed_us;
        } else {
          const int64_t gap = now_us - held_->last_us;
          interval_us_ = interval_us_ == 0
                             ? gap
                             : std::max(gap, (interval_us_ * 3 + gap) / 4);
          interval_us_ = std::clamp<int64_t>(interval_us_, 10'000, 300'000);
          if (held_->repeats == 1 && gap * 2 < held_->first_gap_us) {
            first_delay_us_ =
                std::clamp<int64_t>(held_->first_gap_us, 150'000, 1'000'000);
          }
        }
        ++held_->repeats;
        held_->last_us = now_us;
        append_make(event.key, bytes);
        return;
      }
      release_held(now_us, bytes);
      Held next{event, now_us, now_us, 0, 0};
      if (released_ && released_->event == event &&
          now_us - released_us_ <= kLateRepeatWindowUs) {
        // The key was taken as released too early: its repeats go on.
        next = *released_;
        if (next.repeats == 0) {
          next.first_gap_us = now_us - next.pressed_us;
        } else {
          interval_us_ = std::clamp<int64_t>(
              std::max(interval_us_, now_us - next.last_us), 10'000, 300'000);
        }
        ++next.repeats;
        next.last_us = now_us;
      }
      released_.reset();
      sync_modifiers(event.mods, bytes);
      append_make(event.key, bytes);
      held_ = next;
      return;
    }
    case KeyAction::kPress:
    case KeyAction::kRepeat:
      if (held_ && held_->event.key != event.key) release_held(now_us, bytes);
      sync_modifiers(event.mods, bytes);
      append_make(event.key, bytes);
      if (std::find(pressed_.begin(), pressed_.end(), event.key) ==
          pressed_.end()) {
        pressed_.push_back(event.key);
      }
      return;
    case KeyAction::kRelease:
      std::erase(pressed_, event.key);
      if (held_ && held_->event.key == event.key) {
        // A typed key whose release is reported after all.
        release_held(now_us, bytes);
        released_.reset();
        return;
      }
      append_break(event.key, bytes);
      release_made_up_modifiers(bytes);
      return;
  }
}

// ---------------------------------------------------------------------------

TerminalReplies scan_replies(const std::string& input) {
  TerminalReplies r;
  size_t i = 0;
  while ((i = input.find("\x1b[", i)) != std::string::npos) {
    size_t j = i + 2;
    char marker = 0;
    if (j < input.size() && input[j] >= 0x3C && input[j] <= 0x3F) {
      marker = input[j++];
    }
    const size_t from = j;
    while (j < input.size() && input[j] >= 0x30 && input[j] <= 0x3F) ++j;
    if (j >= input.size()) break;
    const Params p =
        split_params(std::string_view(input).substr(from, j - from));
    const char f = input[j];
    if (f == 'R' && (marker == 0 || marker == '?') && param(p, 0) > 0 &&
        param(p, 1) > 0) {
      r.cursor = std::make_pair(param(p, 0), param(p, 1));
    } else if (f == 'u' && marker == '?') {
      r.keyboard_flags = std::max(param(p, 0), 0);
    } else if (f == 'c' && marker == '?') {
      r.attributes = true;
      for (size_t k = 1; k < p.size(); ++k) r.sixel |= param(p, k) == 4;
    }
    i = j + 1;
  }
  return r;
}

}  // namespace pc::terminal
