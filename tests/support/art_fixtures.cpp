/*
 * Builds byte-exact fixtures by appending fields to strings, so the order of the statements is the
 * layout itself. zip_of fills two strings in one pass, the local entries and the central
 * directory, then joins them and closes with the end record. sauce_trailer lays out text of fixed
 * width. Both write their wider integers low byte first through put16 and put32.
 */
#include "tests/support/art_fixtures.h"

#include <array>

namespace test_support {

namespace {

// The table is built on the first call and kept. Empty data gives 0, because the final XOR cancels
// the start value.
uint32_t crc32_of(const std::string& data) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : data) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

void put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// Padding first and cutting afterwards gives exactly `width` bytes for any text: "AB" at width 4
// gets two pads, while a longer text loses its end.
std::string padded(const std::string& text, size_t width, char pad) {
  return (text + std::string(width, pad)).substr(0, width);
}

}  // namespace

std::string zip_of(const std::vector<ZipMember>& members) {
  std::string zip, directory;
  for (const ZipMember& m : members) {
    // Taken before this entry is appended, so it is where the local header starts: 0 for the first
    // member.
    const auto offset = static_cast<uint32_t>(zip.size());
    const uint32_t crc = crc32_of(m.data);
    const auto size = static_cast<uint32_t>(m.data.size());
    const uint16_t flags = static_cast<uint16_t>((m.utf8_name ? 0x0800 : 0) |
                                                 (m.encrypted ? 1 : 0));
    const bool folder = !m.path.empty() && m.path.back() == '/';
    put32(zip, 0x04034b50);
    put16(zip, 20);
    put16(zip, flags);
    put16(zip, 0);  // stored
    put16(zip, 0);
    put16(zip, 0x0021);
    put32(zip, crc);
    // Stored data is as long packed as unpacked, hence the same size twice.
    put32(zip, size);
    put32(zip, size);
    put16(zip, static_cast<uint32_t>(m.path.size()));
    put16(zip, 0);
    zip += m.path + m.data;

    put32(directory, 0x02014b50);
    put16(directory, 0x031E);  // made by Unix
    put16(directory, 20);
    put16(directory, flags);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0x0021);
    put32(directory, crc);
    put32(directory, size);
    put32(directory, size);
    put16(directory, static_cast<uint32_t>(m.path.size()));
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put32(directory, folder ? (0040755u << 16 | 0x10) : (0100644u << 16));
    put32(directory, offset);
    directory += m.path;
  }
  // Must be read before the directory is appended, since the end record points to its start.
  const auto directory_at = static_cast<uint32_t>(zip.size());
  zip += directory;
  put32(zip, 0x06054b50);
  put16(zip, 0);
  put16(zip, 0);
  put16(zip, static_cast<uint32_t>(members.size()));
  put16(zip, static_cast<uint32_t>(members.size()));
  put32(zip, static_cast<uint32_t>(directory.size()));
  put32(zip, directory_at);
  put16(zip, 0);
  return zip;
}

std::string sauce_trailer(const FullSauce& s) {
  std::string out;
  if (!s.comments.empty()) {
    out += "COMNT";
    for (const std::string& line : s.comments) out += padded(line, 64, ' ');
  }
  // The record comes to 128 bytes: the text up to the date fills 90, the data type lands at offset
  // 94 and the font at 106.
  std::string record = "SAUCE00";
  record += padded(s.title, 35, ' ');
  record += padded(s.author, 20, ' ');
  record += padded(s.group, 20, ' ');
  record += padded(s.date, 8, ' ');
  put32(record, s.file_size);
  record += static_cast<char>(s.data_type);
  record += static_cast<char>(s.file_type);
  put16(record, s.tinfo1);
  put16(record, s.tinfo2);
  put16(record, 0);
  put16(record, 0);
  record += static_cast<char>(s.comments.size());
  record += static_cast<char>(s.flags);
  record += padded(s.font, 22, '\0');
  return out + record;
}

}  // namespace test_support
