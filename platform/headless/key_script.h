// The headless keyboard: a script of key commands turned into the set-1
// bytes a PC keyboard would send, each at the retrace it is due.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host_files.h"

namespace pc::headless {

// The bytes that reach the keyboard controller at one retrace.
struct KeyEvent {
  uint64_t retrace = 0;  // 0: before the first displayed frame
  std::vector<uint8_t> bytes;
  int wheel = 0;  // mouse wheel notches, positive toward the user
  // A resize: the screen that fits from this retrace on, as a terminal or
  // a window resized reports it; 0x0 for none.
  int resize_columns = 0, resize_rows = 0;
  // Reports of the pointer at this retrace, in order: its cell from 0 and
  // the buttons held (bit 0 left, 1 right, 2 middle).
  struct Mouse {
    int column = 0, row = 0, buttons = 0;
    bool operator==(const Mouse&) const = default;
  };
  std::vector<Mouse> mouse = {};
  bool operator==(const KeyEvent&) const = default;
};

struct KeyScript {
  std::vector<KeyEvent> events;  // by retrace, one event per retrace
  uint64_t end_retrace = 0;      // the retrace where the script's time ends
  bool resizes = false;          // some event resizes the screen
  // The retrace from which nothing more will ever come.
  uint64_t exhausted_at() const {
    return events.empty() || events.back().retrace < end_retrace
               ? end_retrace
               : events.back().retrace;
  }
};

// What a key sends when pressed and when released.
struct KeyStroke {
  std::vector<uint8_t> press, release;
};

// A key of the script: a name (up, pgdn, enter, f6, shift, ...) in any
// letter case, or a single character of the US layout, which brings Shift
// along where the layout needs it ("A", "@"). False for anything else.
bool key_stroke(const std::string& key, KeyStroke* stroke);

// Parses a whole script. On an error returns false with "line N: what" in
// `error`, N counted from 1.
bool parse_key_script(const std::string& text, KeyScript* script,
                      std::string* error);

// Reads and parses the script in file `path`. Only a regular file is read,
// never a FIFO or a device, which could keep a run waiting for ever.
// The file is read through the host's `files`.
bool read_key_script(const HostFiles* files, const std::string& path,
                     KeyScript* script, std::string* why_not);

}  // namespace pc::headless
