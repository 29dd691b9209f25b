// The whole program on random small packs with random key scripts: random
// bytes, escape-heavy ANSI text, BIN files of odd sizes and SAUCE-like
// tails, keys held across the slides, F6 storms, Enter and Esc anywhere.
// Every run must end as a run of packview always ends: status 0, the screen
// that was showing back in place, the cursor where it was.
//
// The seeds are fixed, so a failure names a run that can be made again
// (PACKVIEW_KEEP_RUN=shard:run keeps its pack and key script in /tmp).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tests/support/art_fixtures.h"
#include "tests/support/hostile_support.h"

namespace hostile {
namespace {

constexpr int kShards = 20;
constexpr int kRunsPerShard = 10;

class Dice {
 public:
  explicit Dice(uint32_t seed) : rng_(seed) {}
  // A number from lo to hi, both included.
  int in(int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng_);
  }
  bool chance(int percent) { return in(1, 100) <= percent; }
  char byte() { return static_cast<char>(in(0, 255)); }
  template <typename T>
  const T& pick(const std::vector<T>& from) {
    return from[static_cast<size_t>(in(0, static_cast<int>(from.size()) - 1))];
  }

 private:
  std::mt19937 rng_;
};

std::string random_bytes(Dice& d, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += d.byte();
  return s;
}

// A number as an escape sequence might carry it: small, large, huge, or
// missing.
std::string parameter(Dice& d) {
  switch (d.in(0, 5)) {
    case 0:
      return "";
    case 1:
      return std::to_string(d.in(0, 9));
    case 2:
      return std::to_string(d.in(0, 120));
    case 3:
      return std::to_string(d.in(0, 70000));
    case 4:
      return std::string(static_cast<size_t>(d.in(1, 30)), '9');
    default:
      return std::to_string(d.in(30, 49));
  }
}

std::string escape_heavy_ansi(Dice& d) {
  static const std::vector<char> kFinals = {'A', 'B', 'C', 'D', 'H', 'f',
                                            'J', 'K', 'm', 's', 'u', 'h',
                                            'l', 'n', 'R', 'r', 't', '@'};
  static const std::vector<std::string> kText = {"\r\n",
                                                 "\n",
                                                 "\r",
                                                 "\t",
                                                 "\b",
                                                 "\x1a",
                                                 "\xdb\xdb\xb2\xb1\xb0",
                                                 " ",
                                                 "ART",
                                                 std::string(1, '\0'),
                                                 "\x9b",
                                                 "\x07"};
  std::string s;
  const int tokens = d.in(1, 400);
  for (int i = 0; i < tokens; ++i) {
    switch (d.in(0, 9)) {
      case 0:
      case 1:
      case 2:
        s += d.pick(kText);
        break;
      case 3:
        s += std::string(static_cast<size_t>(d.in(1, 200)),
                         static_cast<char>(d.in(32, 126)));
        break;
      case 4:
        s += '\x1b';  // a lone escape, or one that starts something else
        if (d.chance(50)) s += d.byte();
        break;
      default: {
        s += "\x1b[";
        if (d.chance(10)) s += '?';
        const int params = d.in(0, 6);
        for (int p = 0; p < params; ++p) {
          if (p > 0) s += ';';
          s += parameter(d);
        }
        s += d.chance(90) ? d.pick(kFinals) : d.byte();
        break;
      }
    }
  }
  if (d.chance(20)) s += "\x1b[";  // cut off inside a sequence
  return s;
}

// What may come at the end of a file: a real record, a damaged one, a
// record with a byte after it, or nothing.
std::string sauce_like_tail(Dice& d) {
  switch (d.in(0, 5)) {
    case 0:
      return "\x1a" + sauce_record(random_bytes(d, d.in(0, 35)),
                                   random_bytes(d, d.in(0, 20)));
    case 1:
      return sauce_record("Title", "Author") + "\n";
    case 2:
      return "SAUCE00" + random_bytes(d, 121);
    case 3:
      return std::string(d.pick(
                 std::vector<std::string>{"S", "SA", "SAX", "SAU", "SUA"})) +
             random_bytes(d, d.in(0, 127));
    case 4:
      return "SAUCE00" + random_bytes(d, d.in(0, 140));
    default:
      return "";
  }
}

std::string random_file(Dice& d, bool bin) {
  if (bin) {
    static const std::vector<int> kSizes = {0,    1,    2,    159,  160,
                                            3999, 4000, 4001, 8000, 64000};
    std::string s =
        random_bytes(d, d.chance(70) ? d.pick(kSizes) : d.in(0, 70000));
    if (d.chance(20)) s += sauce_like_tail(d);
    return s;
  }
  std::string s;
  switch (d.in(0, 3)) {
    case 0:
      s = random_bytes(d, d.in(0, 6000));
      break;
    case 1:
      s = random_bytes(d, d.in(0, 127));
      break;
    default:
      s = escape_heavy_ansi(d);
      break;
  }
  if (d.chance(50)) s += sauce_like_tail(d);
  return s;
}

std::string random_name(Dice& d, int i, bool bin) {
  static const std::vector<std::string> kOdd = {
      "long file name ", "\x1b[7m", "caf\xc3\xa9", "-x", "100%",
      "a.b.c",           "\x9b\x07"};
  std::string base = d.chance(30) ? d.pick(kOdd) : "F";
  base += std::to_string(i);
  std::string ext = bin ? "BIN" : "ANS";
  if (d.chance(30)) ext = bin ? "bin" : "ans";
  return base + "." + ext;
}

// Keys for the viewer, the menu and the slides; held keys are remembered so
// that everything is let go before the closing Esc taps.
std::string random_keys(Dice& d) {
  static const std::vector<std::string> kKeys = {
      "up",    "down", "left", "right", "pgup",  "pgdn",     "home", "end",
      "enter", "esc",  "f6",   "f1",    "space", "tab",      "q",    "h",
      "p",     "i",    "@",    "a",     "1",     "backspace"};
  static const std::vector<std::string> kHeld = {
      "up", "down", "left", "right", "shift", "ctrl", "alt", "f6", "enter"};
  std::string keys;
  std::vector<std::string> held;
  // Keys held from the very start, across the slide-in.
  if (d.chance(40)) {
    const std::string& k = d.pick(kHeld);
    keys += "press " + k + "\n";
    held.push_back(k);
  }
  const int steps = d.in(5, 40);
  for (int i = 0; i < steps; ++i) {
    switch (d.in(0, 9)) {
      case 0:
      case 1:
        keys += "wait " + std::to_string(d.in(0, 40)) + "\n";
        break;
      case 2: {
        const std::string& k = d.pick(kHeld);
        keys += "press " + k + "\n";
        held.push_back(k);
        break;
      }
      case 3:
        if (!held.empty()) {
          keys += "release " + held.back() + "\n";
          held.pop_back();
        }
        break;
      case 4: {  // an F6 storm
        const int taps = d.in(2, 30);
        for (int t = 0; t < taps; ++t) {
          keys += "tap f6\n";
          if (d.chance(50)) keys += "wait 1\n";
        }
        break;
      }
      case 5: {
        keys += "bytes";
        const int n = d.in(1, 8);
        for (int b = 0; b < n; ++b) {
          char hex[4];
          std::snprintf(hex, sizeof hex, " %02X", d.in(0, 255));
          keys += hex;
        }
        keys += "\n";
        break;
      }
      default:
        keys += "tap " + d.pick(kKeys) + "\n";
        if (d.chance(60)) keys += "wait " + std::to_string(d.in(1, 12)) + "\n";
        break;
    }
  }
  // Let go of everything, also of what raw bytes may have pressed (both
  // shifts, Ctrl, Alt and their right-hand twins), twice in case a prefix
  // byte swallowed the first round.
  for (auto it = held.rbegin(); it != held.rend(); ++it) {
    keys += "release " + *it + "\n";
  }
  for (int round = 0; round < 2; ++round) {
    keys += "bytes AA B6 9D B8\nwait 1\nbytes E0 9D E0 B8\nwait 1\n";
  }
  // Enough Esc taps to leave a viewer and then the menu, whatever is queued.
  for (int i = 0; i < 8; ++i) keys += "tap esc\nwait 12\n";
  keys += "wait " + std::to_string(kSlideOut) + "\n";
  return keys;
}

// The runs of one shard; in modern mode the pack also holds a folder and a
// zip of random files to go into and out of.
void run_shard(int shard, bool modern) {
  const char* keep = std::getenv("PACKVIEW_KEEP_RUN");
  for (int run_index = 0; run_index < kRunsPerShard; ++run_index) {
    SCOPED_TRACE("shard " + std::to_string(shard) + " run " +
                 std::to_string(run_index) + (modern ? " modern" : ""));
    Dice d(static_cast<uint32_t>(1000 * shard + run_index + 1));
    TempDir pack;
    const int files = d.in(0, 8);
    for (int i = 0; i < files; ++i) {
      const bool bin = d.chance(35);
      write_bytes(pack / random_name(d, i, bin), random_file(d, bin));
    }
    if (modern) {
      fs::create_directories(pack / "folder");
      std::vector<test_support::ZipMember> members;
      for (int i = 0; i < 3; ++i) {
        const bool bin = d.chance(35);
        write_bytes(pack / "folder" / random_name(d, i, bin),
                    random_file(d, bin));
        members.push_back({"in/" + random_name(d, i, bin), random_file(d, bin),
                           d.chance(50)});
      }
      write_bytes(pack / "pack.zip", test_support::zip_of(members));
    }
    const std::string screen = random_bytes(d, 4000);
    const int col = d.in(1, 80), row = d.in(1, 25);
    const std::string keys = random_keys(d);
    write_bytes(pack / ".screen", screen);
    if (keep != nullptr && std::string(keep) == std::to_string(shard) + ":" +
                                                    std::to_string(run_index)) {
      const fs::path copy = fs::temp_directory_path() / "packview-kept-run";
      fs::remove_all(copy);
      fs::copy(pack.path(), copy, fs::copy_options::recursive);
      write_bytes(copy / ".keys", keys);
    }

    ChildRun how = with_screen(pack / ".screen",
                               std::to_string(col) + "," + std::to_string(row));
    if (modern) how.extra.push_back("--modern");
    how.whole_log = false;
    const RunResult run = run_child(pack.path(), keys, how);
    expect_clean_end(run, screen, {col, row});
    if (::testing::Test::HasFailure()) return;
  }
}

class RandomRuns : public testing::TestWithParam<int> {};

TEST_P(RandomRuns, EveryRunEndsWithTheSavedScreen) {
  run_shard(GetParam(), false);
}

TEST_P(RandomRuns, EveryModernRunEndsWithTheSavedScreen) {
  run_shard(GetParam(), true);
}

INSTANTIATE_TEST_SUITE_P(Hostile, RandomRuns, testing::Range(0, kShards));

}  // namespace
}  // namespace hostile
