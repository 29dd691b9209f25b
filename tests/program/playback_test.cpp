// Playback through the whole program on the headless back-end: bytes arrive
// at the modem's rate by the retrace clock, Space pauses, Esc shows the
// piece as the viewer does, p plays a piece from the viewer, and an
// animation opens in playback by itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/headless_run.h"

namespace headless_run {
namespace {

// 1,200 bytes of A, a move home (6 bytes), 1,194 of B: 2,400 bytes, ten
// seconds at 2400 baud.
std::string half_and_half() {
  return std::string(1200, 'A') + "\x1b[1;1H" + std::string(1194, 'B');
}

constexpr uint8_t kPlayMark = 0x10;  // an animation's kind mark

int count_of(const Frame& f, uint8_t c) {
  int n = 0;
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 80; ++col) n += f.ch(row, col) == c;
  return n;
}

bool blank(const Frame& f) {
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 80; ++col)
      if (f.ch(row, col) != 0 && f.ch(row, col) != ' ') return false;
  return true;
}

// The playback's first frame: a blank screen with the cursor home.
int playback_start(const RunResult& run) {
  for (const Frame& f : run.frames) {
    if (f.cursor == std::make_pair(1, 1) && blank(f)) return f.number;
  }
  return -1;
}

TEST(Playback, BytesArriveAtTheModemsRate) {
  TempDir dir;
  write_bytes(dir / "PLAY.ANS", half_and_half());
  Script script;
  script.wait(1000).tap("esc").wait(20).tap("esc").wait(20).tap("esc").wait(
      100);
  const RunResult run = run_packview(dir / "PLAY.ANS", script.text(),
                                     {"--modern", "--baud", "2400"});
  ASSERT_EQ(run.status, 0) << run.stderr_text;
  const int start = playback_start(run);
  ASSERT_GT(start, 0);
  // Frame f of the playback shows floor(f * 2400 / 10 / 70) bytes.
  struct Case {
    int frame;
    int a, b;
    std::pair<int, int> cursor;
  };
  const Case cases[] = {
      {0, 0, 0, {1, 1}},         {1, 3, 0, {4, 1}},
      {349, 1196, 0, {77, 15}},  {350, 1200, 0, {1, 16}},  // half drawn
      {351, 1200, 0, {1, 16}},  // the move home is arriving
      {699, 10, 1190, {71, 15}}, {700, 6, 1194, {75, 15}},  // complete
      {701, 6, 1194, {75, 15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    const Frame& f = run.frame(start + c.frame);
    EXPECT_EQ(count_of(f, 'A'), c.a);
    EXPECT_EQ(count_of(f, 'B'), c.b);
    EXPECT_EQ(f.cursor, c.cursor);
  }
}

TEST(Playback, SpacePausesAndEscShowsThePiece) {
  TempDir dir;
  write_bytes(dir / "PLAY.ANS", half_and_half());
  Script script;
  script.wait(200).tap("space").wait(100).tap("space").wait(100);
  const int resumed = script.now();
  script.tap("esc").wait(40);
  const int viewer = script.now();
  script.tap("esc").wait(20).tap("esc").wait(100);
  const RunResult run = run_packview(dir / "PLAY.ANS", script.text(),
                                     {"--modern", "--baud", "1200"});
  ASSERT_EQ(run.status, 0) << run.stderr_text;
  // Paused: nothing more arrives; going on, it does.
  const int paused_at = count_of(run.frame(210), 'A');
  EXPECT_GT(paused_at, 0);
  EXPECT_EQ(count_of(run.frame(290), 'A'), paused_at);
  EXPECT_GT(count_of(run.frame(resumed - 5), 'A'), paused_at);
  // Esc: the whole piece in the viewer, the cursor hidden.
  const Frame& shown = run.frame(viewer - 10);
  EXPECT_EQ(count_of(shown, 'B'), 1194);
  EXPECT_EQ(count_of(shown, 'A'), 6);
  EXPECT_FALSE(shown.cursor.has_value());
}

TEST(Playback, PInTheViewerPlaysAStillPiece) {
  TempDir dir;
  write_bytes(dir / "STILL.ANS", std::string(500, 'S'));
  Script script;
  script.wait(100).tap("enter").wait(30);
  const int before = script.now();
  script.tap("p").wait(3);
  const int playing = script.now();
  script.wait(300).tap("esc").wait(20).tap("esc").wait(20).tap("esc").wait(100);
  const RunResult run = run_packview(dir / "STILL.ANS", script.text(),
                                     {"--modern", "--baud", "300"});
  ASSERT_EQ(run.status, 0) << run.stderr_text;
  EXPECT_EQ(count_of(run.frame(99), kPlayMark), 0);  // no animation
  EXPECT_EQ(count_of(run.frame(before), 'S'), 500);  // the viewer
  // At 300 baud, 30 bytes a second: the piece arrives again from nothing.
  const int early = count_of(run.frame(playing), 'S');
  const int later = count_of(run.frame(playing + 140), 'S');
  EXPECT_LT(early, 5);
  EXPECT_GT(later, early + 50);
  EXPECT_LT(later, 500);
}

TEST(Playback, AnAnimationOpensInPlayback) {
  TempDir dir;
  // The first drawing, cleared, the second: its last screen differs from
  // its first drawing.
  write_bytes(dir / "ANIM.ANS",
              "FIRST DRAWING" + std::string(300, '.') + "\x1b[2JSECOND");
  Script script;
  script.wait(100)
      .tap("enter")
      .wait(200)
      .tap("esc")
      .wait(20)
      .tap("esc")
      .wait(20)
      .tap("esc")
      .wait(100);
  // No --baud: the default rate, and the piece found to be an animation.
  const RunResult run =
      run_packview(dir / "ANIM.ANS", script.text(), {"--modern"});
  ASSERT_EQ(run.status, 0) << run.stderr_text;
  // The menu marks it with the play sign before it is opened.
  EXPECT_EQ(count_of(run.frame(99), kPlayMark), 1);
  bool first_seen = false;
  for (const Frame& f : run.frames) {
    if (f.number > 100 && f.ch(0, 0) == 'F' && f.ch(0, 6) == 'D')
      first_seen = true;
  }
  EXPECT_TRUE(first_seen);
  const Frame& last = run.frame(299);
  EXPECT_EQ(last.ch(0, 0), 'S');
  EXPECT_EQ(count_of(last, 'F'), 0);
  EXPECT_EQ(count_of(last, '.'), 0);
  EXPECT_EQ(last.cursor, std::make_pair(7, 1));
}

// The frame log's tone, as runs of frames: (hertz or 0, frames, first).
struct ToneRun {
  int hz, frames, first;
  bool operator==(const ToneRun&) const = default;
};

void PrintTo(const ToneRun& r, std::ostream* os) {
  *os << "{" << r.hz << "," << r.frames << "," << r.first << "}";
}

TEST(Playback, MusicSoundsOnTheSpeakerBeforeWhatFollows) {
  TempDir dir;
  // T120: a quarter note is 35 frames, 30 of them sounding (MN).
  write_bytes(dir / "MUSIC.ANS", "\x1b[|T120 L4 O3 C D E\x0eX");
  Script script;
  script.wait(300).tap("esc").wait(20).tap("esc").wait(20).tap("esc").wait(50);
  for (const bool mute : {false, true}) {
    SCOPED_TRACE(mute ? "muted" : "sounding");
    std::vector<std::string> options = {"--modern", "--baud", "0"};
    if (mute) options.push_back("--mute");
    const RunResult run =
        run_packview(dir / "MUSIC.ANS", script.text(), options);
    ASSERT_EQ(run.status, 0) << run.stderr_text;
    // The playback's frames: those with the cursor shown.
    std::vector<ToneRun> runs;
    int start = -1, drawn = -1;  // the first frame, the one X first shows
    for (const Frame& f : run.frames) {
      if (!f.cursor.has_value()) continue;
      if (start < 0) start = f.number;
      if (drawn < 0 && count_of(f, 'X') == 1) drawn = f.number;
      if (!runs.empty() && runs.back().hz == f.tone) {
        ++runs.back().frames;
      } else {
        runs.push_back({f.tone, 1, f.number});
      }
    }
    ASSERT_GT(start, 0);
    if (mute) {
      // Silent, and nothing held back.
      ASSERT_EQ(runs.size(), 1u);
      EXPECT_EQ(runs[0].hz, 0);
      EXPECT_EQ(drawn, start);
      continue;
    }
    // Middle C, D and E, each 30 frames with 5 of silence after, from the
    // first frame of the playback; X is drawn when the music has ended.
    ASSERT_GE(runs.size(), 6u);
    const std::vector<ToneRun> notes(runs.begin(), runs.begin() + 5);
    EXPECT_EQ(notes, (std::vector<ToneRun>{{262, 30, start},
                                           {0, 5, start + 30},
                                           {294, 30, start + 35},
                                           {0, 5, start + 65},
                                           {330, 30, start + 70}}));
    EXPECT_EQ(drawn, start + 105);
  }
}

}  // namespace
}  // namespace headless_run
