// The file side of the SAUCE reader's titles. Only the end of the file is
// touched: one seek, the identifier a byte at a time, then the fields.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "art/sauce.h"
#include "platform/pc.h"

namespace art {
namespace {

// Reads into `tail` the part of the file's last 128 bytes that the record
// test needs, stopping at the first identifier byte that does not match or
// at a read that comes up short. Returns how many bytes arrived.
size_t read_record_start(int handle, uint8_t* tail) {
  static constexpr char kIdentifier[3] = {'S', 'A', 'U'};
  const int64_t size = pc::filelength(handle);
  if (size < kSauceRecordBytes) return 0;
  const int64_t start = size - kSauceRecordBytes;
  if (pc::lseek(handle, start, pc::SEEK_FROM_START) != start) return 0;
  size_t got = 0;
  for (char expected : kIdentifier) {
    if (pc::read(handle, tail + got, 1) != 1) return got;
    if (tail[got++] != static_cast<uint8_t>(expected)) return got;
  }
  for (int count :
       {kSauceTitleOffset - 3, kSauceTitleBytes, kSauceAuthorBytes}) {
    const int r = pc::read(handle, tail + got, static_cast<unsigned>(count));
    if (r <= 0) return got;
    got += static_cast<size_t>(r);
    if (r < count) return got;
  }
  return got;
}

}  // namespace

SauceTitles read_titles(const char* fn) {
  uint8_t tail[kSauceUsedBytes] = {};
  size_t got = 0;
  const int handle = fn != nullptr ? pc::open(fn, pc::O_READ_ONLY) : -1;
  if (handle >= 0) {
    got = read_record_start(handle, tail);
    pc::close(handle);
  }
  return titles_from_record(tail, got);
}

}  // namespace art
