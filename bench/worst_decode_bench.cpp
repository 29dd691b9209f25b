// Decoding time of the worst cases a hostile file can build, each as large
// as a decoder takes (32 MiB): controls whose work grows with the rows the
// art reaches (erases of the display, clears of the screen) and commands
// that stand for many cells (Avatar repeats). Decoding must stay linear in
// the file's size, whatever the bytes: each case is timed through
// art::load, as the viewer and export hand a file over, and its time is
// checked against the aim (below 1 s).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "art/ansi_decoder.h"
#include "art/ansi_state.h"
#include "art/art.h"
#include "art/loaded_art.h"
#include "bench/bench_common.h"

namespace {

constexpr double kAimSeconds = 1.0;

struct WorstCase {
  const char* name;
  art::ArtKind kind;
  std::string start;   // once
  std::string repeat;  // then over and over, to the decoder's limit
};

// The start, then `repeat` up to kStandardMaxBytes.
std::string build(const WorstCase& c) {
  std::string file = c.start;
  file.reserve(art::kStandardMaxBytes);
  while (file.size() + c.repeat.size() <= art::kStandardMaxBytes)
    file += c.repeat;
  return file;
}

double seconds_to_load(const std::string& file, art::ArtKind kind,
                       int* last_row) {
  std::vector<uint8_t> grid;
  art::AnsiState state;
  const auto start = std::chrono::steady_clock::now();
  const art::LoadedArt loaded =
      art::load({reinterpret_cast<const uint8_t*>(file.data()), file.size(),
                 std::nullopt},
                kind, art::DecoderMode::kStandard, state, {nullptr, 0, &grid});
  const std::chrono::duration<double> took =
      std::chrono::steady_clock::now() - start;
  *last_row = loaded.last_row;
  return took.count();
}

}  // namespace

int main() {
  // The cursor far down first (five moves of the most rows a parameter
  // takes reach the 50,000-row limit), so that every erase has the most rows
  // to reach; Avatar's locate goes back to the top between repeats.
  std::string bottom;
  for (int i = 0; i < 5; ++i) bottom += "\x1b[9999B";
  const WorstCase cases[] = {
      {"ansi ESC[J below the top", art::ArtKind::kAnsi, bottom + "X\x1b[H",
       "\x1b[J"},
      {"ansi ESC[J in changing colours", art::ArtKind::kAnsi,
       bottom + "X\x1b[H", "\x1b[41m\x1b[J\x1b[42m\x1b[J"},
      {"ansi ESC[1J at the bottom", art::ArtKind::kAnsi, bottom + "X",
       "\x1b[1J"},
      {"ansi ESC[2J", art::ArtKind::kAnsi, "", "\x1b[2J"},
      {"ansi ESC[K", art::ArtKind::kAnsi, "", "\x1b[K"},
      {"pcboard ESC[J below the top", art::ArtKind::kPcboard,
       bottom + "X\x1b[H", "\x1b[J"},
      {"pcboard @CLS@ after the bottom row", art::ArtKind::kPcboard, "",
       "\x1b[255BX@CLS@"},
      {"pcboard @CLS@ without ANSI", art::ArtKind::kPcboard, "",
       std::string(200, '\n') + "X@CLS@"},
      {"avatar repeats", art::ArtKind::kAvatar, "",
       std::string("\x19X\xff\x16\x08\x01\x01", 7)},
      {"avatar clears after row 255", art::ArtKind::kAvatar, "",
       std::string("\x16\x08\xff\x01X\x0c", 6)},
      {"avatar repeats without moving back", art::ArtKind::kAvatar, "",
       std::string("\x19X\xff", 3)},
  };
  int status = 0;
  for (const WorstCase& c : cases) {
    const std::string file = build(c);
    int last_row = 0;
    // The best of three, as other processes share the machine (one when
    // it is far off the aim).
    double best = seconds_to_load(file, c.kind, &last_row);
    for (int run = 1; run < 3 && best < 10 * kAimSeconds; ++run)
      best = std::min(best, seconds_to_load(file, c.kind, &last_row));
    std::printf("%-40s %6.1f MiB  %8.3f s  last row %d\n", c.name,
                file.size() / 1048576.0, best, last_row);
    const bool met = best < kAimSeconds;
    if (!met) status = 1;
    bench::figure(std::string("worst/") + c.name, best, "s", "< 1 s", met);
  }
  return status;
}
