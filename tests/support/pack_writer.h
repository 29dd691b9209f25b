// Art packs made up for tests and benchmarks: SAUCE records and zips (zips
// in zips too) built in memory.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace test_support {

struct SauceFields {
  std::string title, author, group, date;  // code page 437 bytes
  int data_type = 1;                       // 1 character, 5 BinaryText
  int file_type = 1;                       // ANSI
  int tinfo1 = 80, tinfo2 = 25;
  int flags = 0;
  std::string font = "IBM VGA";
  std::vector<std::string> comments;  // up to 64 bytes each
};

// The 0x1A, the comment block when there are comments, and the 128-byte
// record, to append to a piece.
std::string sauce_tail(const SauceFields& sauce);

// A zip of `members` (name, bytes) in this order, deflated, with the
// modification time `mtime`.
std::string zip_bytes(
    const std::vector<std::pair<std::string, std::string>>& members,
    long mtime = 820454400);

}  // namespace test_support
