// The art catalogue: every *.ANS and then every *.BIN file of the folder,
// found once at start-up.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "art/sauce.h"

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

// Puts `titles` into `entry`: all 20 bytes of its author, bytes 0-24 of its
// disc. Nothing else of the entry is touched.
inline void store_titles(const art::SauceTitles& titles, ANSI* entry) {
  std::memcpy(entry->disc, titles.title, sizeof titles.title);
  std::memcpy(entry->author, titles.author, sizeof titles.author);
}

// Checks the file named `fn` for its SAUCE record and fills the author and
// title of entry `i` from it, or with the placeholder texts when it has none.
// An index outside the tables is left alone, and its file is not opened.
void checkacid(const char* fn, int16_t i);

// Scans the current folder into the tables; returns tottal, the number of
// entries in use. The matching files found beyond kMaxEntries are in no
// table: their count goes to `left_out`, when given, for the user to be told
// once the run is over.
int16_t scanfiles(long* left_out = nullptr);

}  // namespace catalogue
