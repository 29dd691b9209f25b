// Helpers shared by the benchmarks: a scratch folder, made-up art and packs,
// and the summary line in which every benchmark prints its figures.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_dir.h"

namespace bench {

// A scratch folder (test_support::TempDir) whose paths the benchmarks take as
// strings; a benchmark that cannot make one says so and stops.
class TempDir : public test_support::TempDir {
 public:
  explicit TempDir(const char* tag) try : test_support
    ::TempDir(tag) {}
  catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    std::exit(1);
  }

  std::string file(const std::string& name) const {
    return (*this / name).string();
  }
};

inline void write_file(const std::string& path, std::string_view bytes) {
  if (!test_support::write_bytes(path, bytes)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

using test_support::read_text;

// A small deterministic generator, so every run decodes the same bytes.
class Random {
 public:
  explicit Random(uint32_t seed) : state_(seed * 2654435761u + 1) {}
  uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  int below(int n) {
    return static_cast<int>(next() % static_cast<uint32_t>(n));
  }

 private:
  uint32_t state_;
};

// `lines` lines of 79 printable characters, each ended by CR LF: plain text
// that the decoder takes whole (one row a line, below the 400-row limit).
inline std::string plain_text(int lines) {
  static constexpr std::string_view kWords =
      "the quick brown fox jumps over the lazy dog while packview scrolls "
      "text-mode art one pixel row at a time ";
  std::string out;
  size_t word = 0;
  for (int line = 0; line < lines; ++line) {
    for (int col = 0; col < 79; ++col) out += kWords[word++ % kWords.size()];
    out += "\r\n";
  }
  return out;
}

// Escape-heavy art in the manner of PC ANSI art: shaded blocks and line
// drawing with a colour change every few cells, cursor-forward runs for
// empty space, now and then a save/restore or an absolute position, rows
// ended by CR LF. About `rows` rows tall.
inline std::string escape_heavy_art(uint32_t seed, int rows) {
  static constexpr uint8_t kGlyphs[] = {0xDB, 0xDC, 0xDF, 0xB0, 0xB1, 0xB2,
                                        0xC4, 0xCD, 0xB3, 0xBA, 0xFE, 0xF9,
                                        ' ',  '.',  ',',  ':'};
  static constexpr int kFore[] = {30, 31, 32, 33, 34, 35, 36, 37};
  Random random(seed);
  std::string out = "\x1b[0m\x1b[2J";
  for (int row = 0; row < rows; ++row) {
    int col = 0;
    while (col < 80) {
      const int pick = random.below(16);
      char sequence[32];
      if (pick < 7) {
        std::snprintf(sequence, sizeof sequence, "\x1b[%d;%d;%dm",
                      random.below(2), kFore[random.below(8)],
                      40 + random.below(8));
        out += sequence;
      } else if (pick < 10) {
        std::snprintf(sequence, sizeof sequence, "\x1b[%dm",
                      kFore[random.below(8)]);
        out += sequence;
      } else if (pick == 10 && col < 70) {
        const int skip = 1 + random.below(8);
        std::snprintf(sequence, sizeof sequence, "\x1b[%dC", skip);
        out += sequence;
        col += skip;
        continue;
      } else if (pick == 11) {
        out += random.below(2) ? "\x1b[s" : "\x1b[u";
      } else if (pick == 12) {
        std::snprintf(sequence, sizeof sequence, "\x1b[%d;%dH", row + 1,
                      col + 1);
        out += sequence;
      }
      const int run = 1 + random.below(6);
      for (int i = 0; i < run && col < 80; ++i, ++col)
        out += static_cast<char>(kGlyphs[random.below(16)]);
    }
    // A full row has already wrapped; others end their line.
    if (col < 80 || random.below(4) == 0) out += "\r\n";
  }
  return out;
}

// A 128-byte SAUCE record (with the 0x1A before it) for a character file.
inline std::string sauce_record(std::string_view title,
                                std::string_view author) {
  std::string record(128, '\0');
  std::memcpy(record.data(), "SAUCE00", 7);
  auto field = [&](size_t offset, size_t width, std::string_view text) {
    for (size_t i = 0; i < width; ++i)
      record[offset + i] = i < text.size() ? text[i] : ' ';
  };
  field(7, 35, title);
  field(42, 20, author);
  field(62, 20, "bench");
  field(82, 8, "20240101");
  record[94] = 1;  // data type: character
  record[95] = 1;  // file type: ANSi
  record[96] = 80;
  return "\x1a" + record;
}

// A new folder `dir` holding a pack of `count` files, as a user's folder
// might hold: three in four ANSI files, every other one with a SAUCE record,
// the rest 4000-byte screen dumps.
inline void make_pack(const std::string& dir, int count) {
  ::mkdir(dir.c_str(), 0755);
  for (int i = 0; i < count; ++i) {
    char name[32];
    if (i % 4 == 3) {
      std::snprintf(name, sizeof name, "SCR%05d.BIN", i);
      std::string cells(4000, '\0');
      for (size_t c = 0; c < cells.size(); c += 2) {
        cells[c] = static_cast<char>(0xB0 + (c / 2 + i) % 3);
        cells[c + 1] = static_cast<char>(c / 160 % 16);
      }
      write_file(dir + "/" + name, cells);
      continue;
    }
    std::snprintf(name, sizeof name, "ART%05d.ANS", i);
    std::string art = escape_heavy_art(static_cast<uint32_t>(i), 25 + i % 60);
    if (i % 2 == 0) art += sauce_record("Piece " + std::to_string(i), "bench");
    write_file(dir + "/" + name, art);
  }
}

// One summary line: "figure  name: value unit  (aim ...: met)".
inline void figure(const std::string& name, double value, const char* unit,
                   const std::string& aim = "", bool met = true) {
  std::printf("figure  %-44s %10.2f %-6s", (name + ":").c_str(), value, unit);
  if (!aim.empty())
    std::printf("  aim %s: %s", aim.c_str(), met ? "met" : "NOT MET");
  std::printf("\n");
}

}  // namespace bench
