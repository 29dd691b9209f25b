// Terminal keyboard input: the byte sequences that terminals send for keys,
// and the set-1 scan codes a PC keyboard would have sent for them. Both
// stages are pure functions of the bytes and the time they arrived, so tests
// drive them with recorded input and made-up clocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace pc::terminal {

constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

// Modifier bits, as the terminals' modifier parameter carries them (minus 1).
constexpr uint8_t kShift = 1;
constexpr uint8_t kAlt = 2;
constexpr uint8_t kCtrl = 4;

// A key of the PC keyboard, named by its set-1 make code; `extended` keys
// send 0xE0 before it.
struct PcKey {
  uint8_t code = 0;
  bool extended = false;
  bool operator==(const PcKey&) const = default;
};

enum class KeyAction : uint8_t {
  kTyped,    // legacy input: the key went down, its release is not reported
  kPress,    // keyboard protocol with event types: real press,
  kRepeat,   // typematic repeat
  kRelease,  // and release
};

struct KeyEvent {
  PcKey key;
  uint8_t mods = 0;
  KeyAction action = KeyAction::kTyped;
  bool operator==(const KeyEvent&) const = default;
};

// How long a lone ESC waits for the rest of a sequence before it counts as
// the Esc key.
constexpr int64_t kEscapeTimeoutUs = 35'000;

// Splits terminal input into key events. Sequences of xterm, VT220, rxvt,
// the Linux console, tmux and screen are understood, and the CSI u forms of
// the progressive keyboard enhancement (with event types) and of xterm's
// modifyOtherKeys. Replies to queries and anything unknown are dropped.
class KeySequenceParser {
 public:
  // Takes bytes that arrived at `now_us`; finished keys go to `out`.
  void feed(const uint8_t* data, size_t size, int64_t now_us,
            std::vector<KeyEvent>& out);
  // Settles a sequence left incomplete for the escape timeout: a lone ESC
  // becomes Esc, ESC and one more byte Alt with that key.
  void expire(int64_t now_us, std::vector<KeyEvent>& out);
  // When expire next has work to do, or kNever.
  int64_t deadline_us() const;
  // With the keyboard protocol's event types on, a sequence that names no
  // event type is a press (a release will follow); without, it is typed.
  void set_event_types(bool on) { event_types_ = on; }
  // The mouse wheel's notches in the SGR mouse reports (mode 1006) read
  // since the last call, positive toward the user; other mouse reports are
  // dropped.
  int take_wheel() {
    const int notches = wheel_;
    wheel_ = 0;
    return notches;
  }
  // The pointer as the SGR reports of presses, releases and motion gave it
  // since the last call, in order: its cell from 0 and the buttons held
  // then (bit 0 left, 1 right, 2 middle).
  struct MouseReport {
    int column = 0, row = 0, buttons = 0;
  };
  std::vector<MouseReport> take_mouse() {
    std::vector<MouseReport> reports;
    reports.swap(mouse_);
    return reports;
  }

 private:
  // Takes every complete key off the front of the pending bytes; returns
  // how many bytes it used.
  size_t parse(std::vector<KeyEvent>& out, bool timed_out);

  std::string pending_;
  int64_t pending_since_us_ = 0;
  bool event_types_ = false;
  int wheel_ = 0;
  int mouse_buttons_ = 0;  // held, as the reports so far tell
  std::vector<MouseReport> mouse_;
};

// Turns key events into the bytes of a PC keyboard: make codes for presses
// and repeats, break codes for releases, Shift, Ctrl and Alt made and broken
// around keys that carry them. Legacy input reports no releases, so a typed
// key is held while its typematic repeats keep coming and released when
// they stop: after the first-repeat delay at first, then a little over the
// repeat interval seen. Both delays are learned from the terminal's repeats.
class KeyTranslator {
 public:
  void take(const KeyEvent& event, int64_t now_us, std::vector<uint8_t>& bytes);
  // Releases a held key whose repeats have stopped.
  void expire(int64_t now_us, std::vector<uint8_t>& bytes);
  // When expire next has work to do, or kNever.
  int64_t deadline_us() const;
  // Breaks every key and modifier still down (before a suspend).
  void release_all(std::vector<uint8_t>& bytes);

  int64_t first_repeat_delay_us() const { return first_delay_us_; }
  int64_t repeat_interval_us() const { return interval_us_; }

 private:
  struct Held {
    KeyEvent event;
    int64_t pressed_us = 0;
    int64_t last_us = 0;
    int repeats = 0;
    int64_t first_gap_us = 0;  // press to first repeat
  };
  struct Modifier {
    PcKey key;
    uint8_t bit = 0;
    bool down = false;
    bool made_up = false;  // made for a key event, not by a key of its own
  };

  void sync_modifiers(uint8_t wanted, std::vector<uint8_t>& bytes);
  void release_made_up_modifiers(std::vector<uint8_t>& bytes);
  void release_held(int64_t now_us, std::vector<uint8_t>& bytes);
  int64_t held_deadline() const;
  Modifier* modifier_for(PcKey key);

  std::optional<Held> held_;
  std::optional<Held> released_;  // the last held key, for late repeats
  int64_t released_us_ = 0;
  int64_t first_delay_us_ = 500'000;
  int64_t interval_us_ = 0;     // 0 until repeats are seen
  std::vector<PcKey> pressed_;  // down by real press events
  Modifier mods_[6] = {
      {{0x2A, false}, kShift}, {{0x36, false}, kShift}, {{0x1D, false}, kCtrl},
      {{0x1D, true}, kCtrl},   {{0x38, false}, kAlt},   {{0x38, true}, kAlt},
  };
};

// Appends the make (or break) code of `key`, with its 0xE0 prefix.
void append_make(PcKey key, std::vector<uint8_t>& bytes);
void append_break(PcKey key, std::vector<uint8_t>& bytes);

// What the terminal answered to the start-up queries.
struct TerminalReplies {
  std::optional<std::pair<int, int>> cursor;  // row, column from 1
  std::optional<int> keyboard_flags;          // progressive enhancement
  bool attributes = false;                    // primary device attributes
  bool sixel = false;  // the attributes list sixel graphics (4)
};

// Picks the answers out of what the terminal sent after the cursor position
// report, keyboard flags and primary device attributes queries. Keys typed
// meanwhile are dropped.
TerminalReplies scan_replies(const std::string& input);

}  // namespace pc::terminal
