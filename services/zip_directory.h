// A zip pack's central directory read directly, and its plain members
// unpacked with libdeflate, for opening big packs fast. Only packs whose
// every record is plain are taken: no encryption, no method but stored and
// deflated, local headers that agree with the
// directory, names and times read one way only. For anything else the
// reader says no, and the pack is read through libarchive as before.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pc {

// One member of the pack as its records give it.
struct ZipRecord {
  std::string raw_name;    // the name's bytes as stored
  bool utf8_flag = false;  // general purpose bit 11
  bool directory = false;  // a folder's record, its name ending in '/'
  uint16_t method = 0;     // 0 stored, 8 deflated
  uint32_t crc = 0;
  int64_t packed_size = 0;
  int64_t size = 0;
  int64_t header_at = 0;  // the local header's offset
  int64_t data_at = 0;    // the member's bytes' offset, after that header
  int64_t mtime = 0;      // seconds since 1970
  // The sizes and CRC also follow the bytes, in a data descriptor (bit 3),
  // the local header holding none of them.
  bool descriptor = false;
};

// Reads `count` bytes at `offset` of the pack into `buffer`: the number
// read, short at its end, -1 on error. Called from several threads at once.
using ZipReadAt =
    std::function<int64_t(int64_t offset, void* buffer, size_t count)>;

// The records of the pack `length` bytes long, in the order of their local
// headers in the file (the order members are stored in); nothing when the
// pack is not plain throughout (see above) or its records do not hold
// together. The DOS times are local times, as mktime takes them.
std::optional<std::vector<ZipRecord>> read_plain_zip_directory(
    int64_t length, const ZipReadAt& read);

// Unpacks plain members on the calling thread, reusing its buffers.
class ZipMemberReader {
 public:
  ZipMemberReader();
  ~ZipMemberReader();
  ZipMemberReader(const ZipMemberReader&) = delete;
  ZipMemberReader& operator=(const ZipMemberReader&) = delete;

  // The bytes of `record`, read through `read` (or taken from `pack`, the
  // whole pack in memory, when given), unpacked and found to be exactly its
  // size and CRC-32; false, with `out` empty, for anything else (damage, a
  // short pack, or no libdeflate in this build), which the caller leaves
  // to the library to tell. Beyond `out`, it holds at most the packed bytes
  // of a deflated member read from a file (none for one stored or in
  // memory).
  bool unpack(const ZipRecord& record, const ZipReadAt& read,
              const std::vector<uint8_t>* pack, std::vector<uint8_t>* out);

  // Whether this build unpacks members itself at all.
  static bool available();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace pc
