// The art catalogue: every *.ANS and then every *.BIN file of the folder,
// found once at start-up.
#pragma once

#include <cstdint>
#include <vector>

namespace catalogue {

// One catalogue entry.
struct ANSI {
  char name[12];    // 8.3 name; NUL-ended only when shorter than 12
  char author[20];  // raw bytes, no terminator required
  char disc[32];    // title (description), raw bytes
};

constexpr int16_t kKindAnsi = 0;
constexpr int16_t kKindBin = 1;
// The tables grow with the folder, up to what a 16-bit count can number.
constexpr int kMaxEntries = 32767;

// The catalogue tables, all zero before the scan. The tables always hold at
// least 100 entries, and every entry from tottal on keeps its zero state, so
// entry 0 exists (and is empty) in an empty catalogue.
inline std::vector<ANSI> ansi;       // the entries: name, author, title
inline std::vector<int16_t> status;  // each entry's kind: kKindAnsi, kKindBin

// Scans the current folder into the tables; returns tottal, the number of
// entries in use.
int16_t scanfiles();

}  // namespace catalogue
