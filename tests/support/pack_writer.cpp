/*
 * Makes SAUCE trailers and zip archives as strings in memory, without touching the disk. Both
 * return plain bytes, so the results nest: a trailer can be appended to a piece, the piece put
 * into a zip, and that zip's bytes used as a member of another.
 */
#include "tests/support/pack_writer.h"

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>

namespace test_support {

namespace {

// Cuts or pads to exactly `width`, since readers find the record's fields by their offsets.
std::string field(const std::string& text, size_t width, char pad) {
  std::string out = text.substr(0, width);
  out.resize(width, pad);
  return out;
}

// Low byte first: 80 becomes 50 00.
void put16(std::string* out, int v) {
  *out += static_cast<char>(v & 0xFF);
  *out += static_cast<char>((v >> 8) & 0xFF);
}

}  // namespace

std::string sauce_tail(const SauceFields& s) {
  std::string out = "\x1A";
  // The block takes 5 + 64 * n bytes, so two comments make 133. The count stored in the record is
  // a single byte, which limits a piece to 255 comments.
  if (!s.comments.empty()) {
    out += "COMNT";
    for (const std::string& line : s.comments) out += field(line, 64, ' ');
  }
  std::string r = "SAUCE00";
  r += field(s.title, 35, ' ');
  r += field(s.author, 20, ' ');
  r += field(s.group, 20, ' ');
  r += field(s.date, 8, ' ');
  r += std::string(4, '\0');  // the file size, unused here
  r += static_cast<char>(s.data_type);
  r += static_cast<char>(s.file_type);
  put16(&r, s.tinfo1);
  put16(&r, s.tinfo2);
  put16(&r, 0);
  put16(&r, 0);
  r += static_cast<char>(s.comments.size());
  r += static_cast<char>(s.flags);
  r += field(s.font, 22, '\0');
  return out + r;
}

std::string zip_bytes(
    const std::vector<std::pair<std::string, std::string>>& members,
    long mtime) {
  std::string out;
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  archive_write_zip_set_compression_deflate(a);
  // Asks libarchive not to pad the last block, so the string ends where the zip does.
  archive_write_set_bytes_in_last_block(a, 1);
  auto write = [](archive*, void* to, const void* bytes, size_t n) {
    static_cast<std::string*>(to)->append(static_cast<const char*>(bytes), n);
    // Returning n tells libarchive that all the bytes were taken.
    return static_cast<la_ssize_t>(n);
  };
  if (archive_write_open(a, &out, nullptr, write, nullptr) != ARCHIVE_OK)
    throw std::runtime_error("cannot start a zip");
  for (const auto& [name, data] : members) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_mtime(e, mtime, 0);
    // The size has to be set before the header is written, as the entry describes the data that
    // follows.
    archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
    if (archive_write_header(a, e) != ARCHIVE_OK ||
        archive_write_data(a, data.data(), data.size()) !=
            static_cast<la_ssize_t>(data.size()))
      throw std::runtime_error("cannot write " + name + " into a zip");
    archive_entry_free(e);
  }
  // Closing writes the zip's central directory through the callback, so it must come before `out`
  // is returned.
  archive_write_close(a);
  archive_write_free(a);
  return out;
}

}  // namespace test_support
