/*
 * Turns the text of a key script into a timeline of input events, each stamped with the retrace at
 * which it falls due. The text is walked once, line by line, with a running clock: wait and type
 * move the clock on, while the other commands act at its present value. Keys are looked up in
 * tables that give the scan codes for press and release, and everything gathers in a map ordered
 * by retrace. That map is flattened into the caller's script only once the whole text has parsed,
 * so an error leaves the script as it was.
 */
#include "platform/headless/key_script.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <sstream>

#include "platform/printable.h"
#include "platform/vga.h"

namespace pc::headless {

namespace {

constexpr uint8_t kPrefix = 0xE0;
// Set in a scan code when the key comes up: 0x1E goes down, 0x9E comes up.
constexpr uint8_t kBreakBit = 0x80;
constexpr uint8_t kShift = 0x2A;  // left Shift
// Bounds a single wait, not the sum of several. The error text spells the number out, so the two
// must change together.
constexpr uint64_t kMaxWait = 100'000'000;
constexpr uint64_t kMaxWheelNotches = 1000;
constexpr size_t kMaxScriptBytes = 16 << 20;

// Names in the table must be lower case, because key_stroke lowers the script's word before
// comparing.
struct NamedKey {
  const char* name;
  uint8_t scan;
  bool prefixed;  // sent after 0xE0: the cursor pad
};

// clang-format off
constexpr NamedKey kNamedKeys[] = {
  {"up",        0x48, true},  {"down",     0x50, true},
  {"left",      0x4B, true},  {"right",    0x4D, true},
  {"pgup",      0x49, true},  {"pageup",   0x49, true},
  {"pgdn",      0x51, true},  {"pagedown", 0x51, true},
  {"home",      0x47, true},  {"end",      0x4F, true},
  {"insert",    0x52, true},  {"ins",      0x52, true},
  {"delete",    0x53, true},  {"del",      0x53, true},
  {"enter",     0x1C, false}, {"return",   0x1C, false},
  {"esc",       0x01, false}, {"escape",   0x01, false},
  {"space",     0x39, false}, {"tab",      0x0F, false},
  {"backspace", 0x0E, false},
  {"shift",     0x2A, false}, {"ctrl",     0x1D, false},
  {"alt",       0x38, false},
  {"f1",  0x3B, false}, {"f2",  0x3C, false}, {"f3",  0x3D, false},
  {"f4",  0x3E, false}, {"f5",  0x3F, false}, {"f6",  0x40, false},
  {"f7",  0x41, false}, {"f8",  0x42, false}, {"f9",  0x43, false},
  {"f10", 0x44, false}, {"f11", 0x57, false}, {"f12", 0x58, false},
};

// The US layout: each key's character without and with Shift.
struct CharacterKey {
  uint8_t scan;
  // A `shifted` of 0 means Shift gives the key no character of its own here, as for Tab and space.
  char plain, shifted;
};
constexpr CharacterKey kCharacterKeys[] = {
  {0x02, '1', '!'}, {0x03, '2', '@'}, {0x04, '3', '#'}, {0x05, '4', '$'},
  {0x06, '5', '%'}, {0x07, '6', '^'}, {0x08, '7', '&'}, {0x09, '8', '*'},
  {0x0A, '9', '('}, {0x0B, '0', ')'}, {0x0C, '-', '_'}, {0x0D, '=', '+'},
  {0x0F, '\t', 0},
  {0x10, 'q', 'Q'}, {0x11, 'w', 'W'}, {0x12, 'e', 'E'}, {0x13, 'r', 'R'},
  {0x14, 't', 'T'}, {0x15, 'y', 'Y'}, {0x16, 'u', 'U'}, {0x17, 'i', 'I'},
  {0x18, 'o', 'O'}, {0x19, 'p', 'P'}, {0x1A, '[', '{'}, {0x1B, ']', '}'},
  {0x1E, 'a', 'A'}, {0x1F, 's', 'S'}, {0x20, 'd', 'D'}, {0x21, 'f', 'F'},
  {0x22, 'g', 'G'}, {0x23, 'h', 'H'}, {0x24, 'j', 'J'}, {0x25, 'k', 'K'},
  {0x26, 'l', 'L'}, {0x27, ';', ':'}, {0x28, '\'', '"'}, {0x29, '`', '~'},
  {0x2B, '\\', '|'},
  {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'}, {0x2F, 'v', 'V'},
  {0x30, 'b', 'B'}, {0x31, 'n', 'N'}, {0x32, 'm', 'M'}, {0x33, ',', '<'},
  {0x34, '.', '>'}, {0x35, '/', '?'}, {0x39, ' ', 0},
};
// clang-format on

std::string lower(std::string s) {
  // The cast matters: std::tolower is undefined for a negative char, which a byte above 0x7F can
  // be.
  for (char& c : s)
    c = static_cast<char>(std::tolower(static_cast<uint8_t>(c)));
  return s;
}

// The prefix goes before the release code as well as the press code, and only the scan code takes
// the break bit: "up" gives E0 48, then E0 C8.
KeyStroke plain_stroke(uint8_t scan, bool prefixed) {
  KeyStroke s;
  if (prefixed) s.press.push_back(kPrefix);
  s.press.push_back(scan);
  if (prefixed) s.release.push_back(kPrefix);
  s.release.push_back(scan | kBreakBit);
  return s;
}

// Letter case counts here: 'a' gives 1E then 9E, while 'A' gives 2A 1E then 9E AA. On false the
// stroke is left untouched.
bool character_stroke(char ch, KeyStroke* stroke) {
  for (const CharacterKey& k : kCharacterKeys) {
    if (ch == k.plain) {
      *stroke = plain_stroke(k.scan, false);
      return true;
    }
    // Without the test for 0, a NUL character would match the first key that has no shifted
    // character, which is Tab.
    if (k.shifted != 0 && ch == k.shifted) {
      // Shift goes down first and comes up last.
      *stroke = {{kShift, k.scan},
                 {static_cast<uint8_t>(k.scan | kBreakBit),
                  static_cast<uint8_t>(kShift | kBreakBit)}};
      return true;
    }
  }
  return false;
}

bool parse_hex_byte(const std::string& token, uint8_t* value) {
  std::string digits = token;
  // Only tokens longer than two characters lose the 0x, so a bare "0x" stays whole and fails the
  // digit test on its x.
  if (digits.size() > 2 && digits[0] == '0' &&
      (digits[1] == 'x' || digits[1] == 'X'))
    digits = digits.substr(2);
  if (digits.empty() || digits.size() > 2) return false;
  for (char c : digits)
    if (!std::isxdigit(static_cast<uint8_t>(c))) return false;
  *value = static_cast<uint8_t>(std::strtoul(digits.c_str(), nullptr, 16));
  return true;
}

bool parse_count(const std::string& token, uint64_t* value) {
  // Twelve digits stay far below the 64-bit limit, so strtoull cannot overflow. Signs fail the
  // digit test, and callers apply their own range before narrowing to int.
  if (token.empty() || token.size() > 12) return false;
  for (char c : token)
    if (!std::isdigit(static_cast<uint8_t>(c))) return false;
  *value = std::strtoull(token.c_str(), nullptr, 10);
  return true;
}

// Builds the timeline while the script is read.
class Timeline {
 public:
  void add(uint64_t retrace, const std::vector<uint8_t>& bytes) {
    // The first use of a retrace creates its event. Later bytes for the same retrace are appended,
    // so commands without a wait between them keep their script order. Order between keys, wheel
    // and mouse is not kept, as each has its own field.
    KeyEvent& at = events_[retrace];
    at.bytes.insert(at.bytes.end(), bytes.begin(), bytes.end());
  }
  void add_wheel(uint64_t retrace, int notches) {
    events_[retrace].wheel += notches;
  }
  // The last resize at a retrace is the one it reports.
  void add_resize(uint64_t retrace, int columns, int rows) {
    events_[retrace].resize_columns = columns;
    events_[retrace].resize_rows = rows;
  }
  void add_mouse(uint64_t retrace, const KeyEvent::Mouse& report) {
    events_[retrace].mouse.push_back(report);
  }
  KeyScript finish(uint64_t end_retrace) const {
    KeyScript script;
    for (const auto& [retrace, event] : events_) {
      const bool resize = event.resize_columns != 0;
      // An entry can end up with nothing to report: "wheel 3" and "wheel -3" at one retrace add up
      // to 0, and such an event is dropped.
      if (!event.bytes.empty() || event.wheel != 0 || resize ||
          !event.mouse.empty()) {
        KeyEvent e = event;
        // The retrace lives only in the map's key until now; the stored event still has the
        // default 0.
        e.retrace = retrace;
        script.events.push_back(std::move(e));
      }
      script.resizes = script.resizes || resize;
    }
    // This can lie before the last event: a script ending in a tap at retrace 5 ends at 5, but its
    // release is due at 6. KeyScript::exhausted_at takes the later of the two.
    script.end_retrace = end_retrace;
    return script;
  }

 private:
  // Ordered by retrace, which the playback needs: the headless back-end walks the events in
  // sequence and stops at the first one not yet due.
  std::map<uint64_t, KeyEvent> events_;
};

}  // namespace

bool key_stroke(const std::string& key, KeyStroke* stroke) {
  // A single character keeps its case, since "a" and "A" are different strokes; only longer names
  // are lowered.
  if (key.size() == 1) return character_stroke(key[0], stroke);
  const std::string name = lower(key);
  for (const NamedKey& k : kNamedKeys) {
    if (name == k.name) {
      *stroke = plain_stroke(k.scan, k.prefixed);
      return true;
    }
  }
  return false;
}

bool parse_key_script(const std::string& text, KeyScript* script,
                      std::string* error) {
  Timeline timeline;
  uint64_t now = 0;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  // Returns false so that a caller can report and leave in one statement. It captures the line
  // counter by reference and thus names the line being parsed.
  auto fail = [&](const std::string& what) {
    *error = "line " + std::to_string(number) + ": " + what;
    return false;
  };
  while (std::getline(in, line)) {
    ++number;
    // Everything from the first # is dropped, even inside the text of a type command: "type a#b"
    // types only a.
    line = line.substr(0, line.find('#'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) continue;
    const size_t last = line.find_last_not_of(" \t\r");
    line = line.substr(first, last - first + 1);

    const size_t word_end = line.find_first_of(" \t");
    const std::string command = lower(line.substr(0, word_end));
    // The raw remainder, so that type keeps the blanks between words. The line's end is already
    // trimmed, so a blank after the command is sure to be followed by something else; otherwise
    // substr would get npos and throw.
    const std::string rest =
        word_end == std::string::npos
            ? ""
            : line.substr(line.find_first_not_of(" \t", word_end));
    std::vector<std::string> args;
    {
      std::istringstream words(rest);
      std::string w;
      while (words >> w) args.push_back(w);
    }

    if (command == "wait") {
      uint64_t n = 0;
      if (args.size() != 1 || !parse_count(args[0], &n))
        return fail("wait takes one count of retraces");
      if (n > kMaxWait) return fail("wait of more than 100000000 retraces");
      // Nothing is recorded for the wait itself; it only shifts the commands after it, or the end
      // of the script.
      now += n;
    } else if (command == "press" || command == "release" || command == "tap") {
      KeyStroke stroke;
      if (args.size() != 1) return fail(command + " takes one key");
      if (!key_stroke(args[0], &stroke))
        return fail("unknown key '" + printable(args[0]) + "'");
      if (command == "press") {
        timeline.add(now, stroke.press);
      } else if (command == "release") {
        timeline.add(now, stroke.release);
      } else {
        // The clock stays put, so a second tap without a wait presses its key in this same
        // retrace. "tap a" and "tap b" at 5 send 1E 30 at 5 and 9E B0 at 6.
        timeline.add(now, stroke.press);
        timeline.add(now + 1, stroke.release);
      }
    } else if (command == "type") {
      if (rest.empty()) return fail("type needs some text");
      for (char ch : rest) {
        KeyStroke stroke;
        if (!character_stroke(ch, &stroke))
          return fail("cannot type '" + printable(std::string(1, ch)) + "'");
        // Each release shares its retrace with the next press and is added before it. "type ab" at
        // 5 sends 1E at 5, 9E 30 at 6 and B0 at 7, and leaves the clock at 7.
        timeline.add(now, stroke.press);
        ++now;
        timeline.add(now, stroke.release);
      }
    } else if (command == "bytes") {
      if (args.empty()) return fail("bytes needs at least one hex byte");
      std::vector<uint8_t> bytes;
      for (const std::string& a : args) {
        uint8_t b = 0;
        if (!parse_hex_byte(a, &b))
          return fail("bad hex byte '" + printable(a) + "'");
        bytes.push_back(b);
      }
      timeline.add(now, bytes);
    } else if (command == "wheel") {
      // The minus sign is taken off first because parse_count accepts digits only; "--3" therefore
      // still fails.
      const bool away = args.size() == 1 && args[0].starts_with('-');
      uint64_t n = 0;
      if (args.size() != 1 ||
          !parse_count(away ? args[0].substr(1) : args[0], &n) || n == 0 ||
          n > kMaxWheelNotches)
        return fail("wheel takes a count of notches from -1000 to 1000, not 0");
      const int notches = static_cast<int>(n);
      timeline.add_wheel(now, away ? -notches : notches);
    } else if (command == "resize") {
      // Only a lower-case x separates the sizes, as arguments are not lowered. A second x would
      // stay in the rows part, where parse_count rejects it.
      const size_t x = args.size() == 1 ? args[0].find('x') : std::string::npos;
      uint64_t columns = 0, rows = 0;
      if (x == std::string::npos ||
          !parse_count(args[0].substr(0, x), &columns) ||
          !parse_count(args[0].substr(x + 1), &rows) ||
          columns < kScreenColumns || columns > kMostTextColumns ||
          rows < kScreenRows || rows > kMostTextRows)
        return fail("resize takes COLSxROWS from 80x25 to 256x120");
      timeline.add_resize(now, static_cast<int>(columns),
                          static_cast<int>(rows));
    } else if (command == "mouse" || command == "click") {
      // mouse COL ROW [BUTTONS]: the pointer at a cell (from 1), BUTTONS
      // held ("-" none, else some of l, r, m); click COL ROW: the left
      // button pressed there now, released at the next retrace.
      uint64_t col = 0, row = 0;
      const size_t most_args = command == "mouse" ? 3 : 2;
      // The range is checked on the 64-bit values, before the casts to int below.
      if (args.size() < 2 || args.size() > most_args ||
          !parse_count(args[0], &col) || !parse_count(args[1], &row) ||
          col < 1 || col > kMostTextColumns || row < 1 || row > kMostTextRows)
        return fail(command + " takes a column from 1 to " +
                    std::to_string(kMostTextColumns) + " and a row from 1 to " +
                    std::to_string(kMostTextRows) +
                    (command == "mouse" ? ", then the buttons held" : ""));
      // Script cells count from 1 and reports from 0, so "mouse 1 1" becomes column 0, row 0.
      KeyEvent::Mouse report{static_cast<int>(col) - 1,
                             static_cast<int>(row) - 1, 0};
      if (command == "click") {
        report.buttons = 1;
        timeline.add_mouse(now, report);
        report.buttons = 0;
        // As with tap, the clock does not move: a mouse command that follows without a wait is
        // reported before this release.
        timeline.add_mouse(now + 1, report);
        continue;
      }
      const std::string held = args.size() == 3 ? lower(args[2]) : "-";
      if (held != "-") {
        for (const char b : held) {
          // The buttons add up as bits, so "lm" gives 1 | 4 = 5. An unknown letter yields 0 and a
          // repeated one finds its bit already set; both are errors.
          const int bit = b == 'l' ? 1 : b == 'r' ? 2 : b == 'm' ? 4 : 0;
          if (bit == 0 || (report.buttons & bit) != 0)
            return fail("mouse buttons are '-' or some of l, r, m, not '" +
                        printable(args[2]) + "'");
          report.buttons |= bit;
        }
      }
      timeline.add_mouse(now, report);
    } else {
      return fail("unknown command '" + printable(command) + "'");
    }
  }
  *script = timeline.finish(now);
  return true;
}

bool read_key_script(const HostFiles* files, const std::string& path,
                     KeyScript* script, std::string* why_not) {
  // Only an ordinary file: a FIFO would block the open or never end.
  std::string text, why = "the host gave no files to read";
  // With null `files` the read is skipped and `why` keeps the default text it was given above.
  if (files == nullptr || files->read_whole(path, kMaxScriptBytes, &text,
                                            &why) != WholeFile::kRead) {
    *why_not = "cannot read key script " + printable(path) + ": " + why;
    return false;
  }
  // On failure `why` now holds "line N: what", which is joined to the path after a comma.
  if (!parse_key_script(text, script, &why)) {
    *why_not = "key script " + printable(path) + ", " + why;
    return false;
  }
  return true;
}

}  // namespace pc::headless
