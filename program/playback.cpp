#include "program/playback.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "art/ansi_music.h"
#include "art/ansi_screen.h"
#include "display/display.h"
#include "palette/palette.h"
#include "platform/pc.h"

namespace program {

namespace {

constexpr int kKeyEnter = 13;
constexpr int kKeyEscape = 27;
constexpr int kExtRight = 0x4D;
constexpr uint8_t kFlatGrey = 0x07;

// The screen's cells into text memory at page 0 (the start address the
// mode set left), the mode's own columns a row; the cursor where the
// screen has it.
void show_screen(art::AnsiScreen& screen, pc::ScreenSize mode) {
  const std::vector<uint8_t>& cells = screen.cells();
  const int columns = std::min(mode.columns, screen.columns());
  const int rows = std::min(mode.rows, screen.rows());
  const size_t stride = 2 * static_cast<size_t>(screen.columns());
  const size_t mode_stride = 2 * static_cast<size_t>(mode.columns);
  const bool flat = palette::color == 2;
  for (int r = 0; r < rows; ++r) {
    uint8_t* row = pc::txtscr + static_cast<size_t>(r) * mode_stride;
    std::memcpy(row, cells.data() + static_cast<size_t>(r) * stride,
                2 * static_cast<size_t>(columns));
    if (flat) {
      for (int c = 0; c < columns; ++c) row[2 * c + 1] = kFlatGrey;
    }
  }
  const art::ScreenState state = screen.state();
  const bool cursor_shown =
      state.cursor_visible && state.x < columns && state.y < rows;
  pc::_setcursortype(cursor_shown ? pc::NORMALCURSOR : pc::NOCURSOR);
  if (cursor_shown) pc::gotoxy(state.x + 1, state.y + 1);
}

// The PC speaker playing the notes of the piece's music, a frame at a
// time: timer channel 2 as a square wave at the note's pitch, port 61h on
// while it sounds.
class Speaker {
 public:
  void queue(const std::vector<art::MusicNote>& notes) {
    notes_.insert(notes_.end(), notes.begin(), notes.end());
  }
  // Whether a note in the foreground is playing or waiting.
  bool holds() const { return !notes_.empty() && !notes_.front().background; }
  // This frame's sound.
  void sound() {
    tone(notes_.empty() || notes_.front().frames == 0 ? 0 : notes_.front().hz);
  }
  void silence() { tone(0); }
  // One frame of the note has passed.
  void advance() {
    if (notes_.empty()) return;
    art::MusicNote& note = notes_.front();
    if (note.frames > 0) {
      --note.frames;
    } else if (note.rest > 0) {
      --note.rest;
    }
    if (note.frames == 0 && note.rest == 0) notes_.pop_front();
  }

 private:
  void tone(int hz) {
    if (hz == hz_) return;
    hz_ = hz;
    const uint8_t control = pc::inportb(pc::kSpeakerPort);
    if (hz == 0) {
      pc::outportb(pc::kSpeakerPort,
                   static_cast<uint8_t>(control & ~pc::kSpeakerOn));
      return;
    }
    const int divisor = std::clamp(pc::kPitHz / hz, 1, 0xFFFF);
    pc::outportb(pc::kPitCommand, pc::kPitChannel2SquareWave);
    pc::outportb(pc::kPitChannel2, static_cast<uint8_t>(divisor & 0xFF));
    pc::outportb(pc::kPitChannel2, static_cast<uint8_t>(divisor >> 8));
    pc::outportb(pc::kSpeakerPort,
                 static_cast<uint8_t>(control | pc::kSpeakerOn));
  }

  std::deque<art::MusicNote> notes_;
  int hz_ = 0;
};

// Where the playback stands: the bytes taken, and the clock of the rate in
// force, which starts again at each change of rate and each step.
struct Clock {
  int baud;
  int64_t frame = 0;       // frames played at this rate (not paused)
  int64_t base_bytes = 0;  // the bytes due when this rate began

  int64_t due() const {
    const int64_t more = art::bytes_due(frame, baud, pc::kRefreshHz);
    return more == INT64_MAX ? more : base_bytes + more;
  }
  // A new rate from now on, the bytes due so far kept (those taken, after
  // an unlimited rate).
  void set_rate(int rate, int64_t taken) {
    const int64_t now = due();
    base_bytes = now == INT64_MAX ? taken : now;
    frame = 0;
    baud = rate;
  }
};

}  // namespace

int play_ansi(const std::vector<uint8_t>& bytes, int columns, int baud,
              bool mute) {
  const pc::ScreenSize mode = pc::screen_size();
  art::AnsiScreen screen(columns, mode.rows);
  Clock clock{baud};
  size_t taken = 0;
  bool paused = false;
  Speaker speaker;
  art::MusicState music;
  // A step while paused: one frame's bytes, and one byte at least.
  const auto step = [&] {
    if (!paused) return;
    clock.base_bytes =
        std::max(clock.due(), static_cast<int64_t>(taken)) +
        std::max<int64_t>(1, art::bytes_due(1, clock.baud, pc::kRefreshHz));
    clock.frame = 0;
  };
  for (;;) {
    while (pc::kbhit()) {
      const int ch = pc::getch();
      if (ch == 0) {
        if (pc::getch() == kExtRight) step();
      } else if (ch == kKeyEscape || ch == kKeyEnter) {
        pc::_setcursortype(pc::NOCURSOR);
        speaker.silence();
        return clock.baud;
      } else if (ch == ' ') {
        paused = !paused;
      } else if (ch == '.') {
        step();
      } else if (ch == '+' || ch == '=') {
        clock.set_rate(art::faster_baud(clock.baud),
                       static_cast<int64_t>(taken));
      } else if (ch == '-') {
        clock.set_rate(art::slower_baud(clock.baud),
                       static_cast<int64_t>(taken));
      }
    }
    // Music in the foreground holds the bytes back until it ends.
    const bool held = speaker.holds();
    const int64_t due = clock.due();
    while (!held && due > static_cast<int64_t>(taken) && taken < bytes.size() &&
           !speaker.holds()) {
      const size_t upto = due >= static_cast<int64_t>(bytes.size())
                              ? bytes.size()
                              : static_cast<size_t>(due);
      const size_t took =
          screen.feed(bytes.data() + taken, upto - taken, upto == bytes.size());
      taken += took;
      if (screen.state().ended) taken = bytes.size();
      for (const std::string& text : screen.take_music()) {
        if (!mute) speaker.queue(art::parse_music(text, music));
      }
      if (took == 0) break;
    }
    if (paused) {
      speaker.silence();
    } else {
      speaker.sound();
    }
    show_screen(screen, mode);
    display::waitretrace();
    if (!paused) {
      speaker.advance();
      if (!held) ++clock.frame;
    }
  }
}

}  // namespace program
