// Fixtures for the browsing tests: zip packs written byte by byte (stored
// members, any general-purpose flags), and full SAUCE records with comments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

struct ZipMember {
  std::string path;  // '/' between folders; ending in '/' for a folder
  std::string data;
  bool utf8_name = false;  // sets the UTF-8 flag, bit 11
  bool encrypted = false;  // sets the encryption flag, bit 0
};

// A zip of stored members in the order given.
std::string zip_of(const std::vector<ZipMember>& members);

struct FullSauce {
  std::string title, author, group, date;  // date as CCYYMMDD
  uint32_t file_size = 0;
  uint8_t data_type = 1, file_type = 1;
  uint16_t tinfo1 = 0, tinfo2 = 0;
  uint8_t flags = 0;
  std::string font;
  std::vector<std::string> comments;
};

// The comment block (when there are comments) and the record, to append to
// art after its end-of-file byte.
std::string sauce_trailer(const FullSauce& sauce);

}  // namespace test_support
