// BBS ANSI music's notes: pitch, length and articulation from the text of
// PLAY, with the settings carried from one piece of music to the next.
#include "art/ansi_music.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace art {
namespace {

struct Note {
  int hz, frames, rest;
  bool operator==(const Note&) const = default;
};

std::vector<Note> notes_of(const std::string& text, MusicState& state) {
  std::vector<Note> out;
  for (const MusicNote& n : parse_music(text, state))
    out.push_back({n.hz, n.frames, n.rest});
  return out;
}

void PrintTo(const Note& n, std::ostream* os) {
  *os << "{" << n.hz << "," << n.frames << "," << n.rest << "}";
}

TEST(AnsiMusic, NotesAsTheyAreWritten) {
  // At T120 a quarter note is half a second, 35 frames: 7/8 of it sounds
  // (30 frames) and 5 are silent.
  struct Case {
    const char* text;
    std::vector<Note> notes;
  };
  const Case cases[] = {
      {"O3A", {{440, 30, 5}}},
      {"O3C", {{262, 30, 5}}},  // middle C
      {"O3C#", {{277, 30, 5}}},
      {"O3D-", {{277, 30, 5}}},
      {"O3C+", {{277, 30, 5}}},
      {"O4A", {{880, 30, 5}}},
      {"O3A8", {{440, 15, 3}}},
      {"O3A4.", {{440, 46, 7}}},  // half as long again
      {"O3A2..", {{440, 107, 16}}},
      {"MLO3A", {{440, 35, 0}}},
      {"MSO3A", {{440, 26, 9}}},
      {"T240O3A", {{440, 15, 3}}},
      {"L8O3A", {{440, 15, 3}}},
      {"P4", {{0, 0, 35}}},
      {"R8", {{0, 0, 18}}},
      {"N46", {{440, 30, 5}}},
      {"N0", {{0, 0, 35}}},
      {"O3 A B", {{440, 30, 5}, {494, 30, 5}}},
      {"O3A>A<<A", {{440, 30, 5}, {880, 30, 5}, {220, 30, 5}}},
      // The edges of each setting: the last taken beside the first refused.
      {"T32O3A", {{440, 114, 17}}},
      {"T31O3A", {{440, 30, 5}}},
      {"T255O3A", {{440, 14, 2}}},
      {"T256O3A", {{440, 30, 5}}},
      {"O6B", {{3951, 30, 5}}},
      {"O7A", {{880, 30, 5}}},  // O7 refused: octave 4 stays
      {"O3A64", {{440, 1, 1}}},
      {"O3A65", {{440, 30, 5}}},  // a length out of range: the set one
      {"N84", {{3951, 30, 5}}},
      {"N85", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    MusicState state;
    EXPECT_EQ(notes_of(c.text, state), c.notes);
  }
}

TEST(AnsiMusic, SettingsCarryOnAndForegroundOrBackground) {
  MusicState state;
  EXPECT_FALSE(parse_music("O3A", state).front().background);
  notes_of("T240 O2 L8 MB", state);
  EXPECT_EQ(state.tempo, 240);
  EXPECT_EQ(state.octave, 2);
  const std::vector<MusicNote> next = parse_music("A", state);
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].hz, 220);
  EXPECT_EQ(next[0].frames + next[0].rest, 9);  // an eighth at T240
  EXPECT_TRUE(next[0].background);
  EXPECT_FALSE(parse_music("MFA", state).front().background);
}

}  // namespace
}  // namespace art
