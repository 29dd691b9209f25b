/*
 * Turns the text of a music sequence into timed notes in one pass from left to right. parse_music
 * takes a command letter from Reader, then any sign, number or dots that belong to it, and either
 * appends a note built by timed or changes a setting in the caller's MusicState. Settings affect
 * the notes after them and outlast the call, so texts need parsing in the order they arrived.
 */
#include "art/ansi_music.h"

#include <cctype>
#include <cmath>
#include <string_view>
#include <vector>

#include "platform/pc.h"

namespace art {

namespace {

// Semitones of C D E F G A B from C.
constexpr int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G

// Note n of 1-84: C of octave 0 is 1, A of octave 3 (440 Hz) 46.
int note_hz(int n) {
  // Twelve notes up double the pitch: note 34 gives 220 Hz, 46 gives 440 and 58 gives 880.
  return static_cast<int>(std::lround(440.0 * std::pow(2.0, (n - 46) / 12.0)));
}

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}
  bool done() const { return at_ >= text_.size(); }
  char next() {
    return static_cast<char>(
        std::toupper(static_cast<unsigned char>(text_[at_++])));
  }
  char peek() const {
    return done() ? '\0'
                  : static_cast<char>(
                        std::toupper(static_cast<unsigned char>(text_[at_])));
  }
  // A number where one follows, else -1.
  int number() {
    if (done() || !std::isdigit(static_cast<unsigned char>(text_[at_])))
      return -1;
    int n = 0;
    // The cap keeps n * 10 from overflowing an int, while the remaining digits are still consumed.
    while (!done() && std::isdigit(static_cast<unsigned char>(text_[at_])))
      n = std::min(n * 10 + (text_[at_++] - '0'), 9999);
    return n;
  }
  int dots() {
    int n = 0;
    while (!done() && text_[at_] == '.') {
      ++at_;
      ++n;
    }
    return n;
  }

 private:
  std::string_view text_;
  size_t at_ = 0;
};

// A note of length 1/`length` (a dotted one half as long again for each
// dot) at `state`'s tempo, in frames, with its articulation.
MusicNote timed(int hz, int length, int dots, const MusicState& state,
                bool pause) {
  // At tempo 120 a quarter note lasts 60 / 120 * 4 / 4 = 0.5 seconds; one dot makes it 0.75.
  double seconds = 60.0 / state.tempo * 4.0 / length;
  double extra = seconds;
  for (int i = 0; i < dots; ++i) {
    extra /= 2;
    seconds += extra;
  }
  const int total = static_cast<int>(std::lround(seconds * pc::kRefreshHz));
  MusicNote note;
  note.background = state.background;
  if (pause || hz == 0) {
    note.rest = total;
    return note;
  }
  note.hz = hz;
  // Rounds down and leaves the remainder to the rest, so both add up to total: 35 frames at 7/8
  // sound for 30 and rest for 5.
  note.frames = total * state.on_eighths / 8;
  note.rest = total - note.frames;
  return note;
}

}  // namespace

std::vector<MusicNote> parse_music(std::string_view text, MusicState& state) {
  std::vector<MusicNote> notes;
  Reader r(text);
  while (!r.done()) {
    const char c = r.next();
    if (c >= 'A' && c <= 'G') {
      int semitone = kSemitone[c - 'A'];
      if (r.peek() == '#' || r.peek() == '+') {
        r.next();
        ++semitone;
      } else if (r.peek() == '-') {
        r.next();
        --semitone;
      }
      // C flat in octave 0 gives 0 and B sharp in octave 6 gives 85; both fall outside 1-84 and
      // become silence of the note's length.
      const int n = state.octave * 12 + semitone + 1;
      int length = r.number();
      if (length < 1 || length > 64) length = state.length;
      const int dots = r.dots();
      notes.push_back(timed(n >= 1 && n <= 84 ? note_hz(n) : 0, length, dots,
                            state, false));
    } else if (c == 'N') {
      const int n = r.number();
      const int dots = r.dots();
      if (n >= 0 && n <= 84)
        notes.push_back(
            timed(n == 0 ? 0 : note_hz(n), state.length, dots, state, n == 0));
    } else if (c == 'P' || c == 'R') {
      int length = r.number();
      if (length < 1 || length > 64) length = state.length;
      notes.push_back(timed(0, length, r.dots(), state, true));
    } else if (c == 'O') {
      const int n = r.number();
      if (n >= 0 && n <= 6) state.octave = n;
    } else if (c == '<') {
      if (state.octave > 0) --state.octave;
    } else if (c == '>') {
      if (state.octave < 6) ++state.octave;
    } else if (c == 'T') {
      const int n = r.number();
      if (n >= 32 && n <= 255) state.tempo = n;
    } else if (c == 'L') {
      const int n = r.number();
      if (n >= 1 && n <= 64) state.length = n;
    } else if (c == 'M') {
      switch (r.peek()) {
        case 'N':
          state.on_eighths = 7;
          break;
        case 'L':
          state.on_eighths = 8;
          break;
        case 'S':
          state.on_eighths = 6;
          break;
        case 'F':
          state.background = false;
          break;
        case 'B':
          state.background = true;
          break;
        default:
          // The letter stays unread and becomes the next command: in MA, the A is played as a
          // note.
          continue;
      }
      r.next();
    }
  }
  return notes;
}

}  // namespace art
