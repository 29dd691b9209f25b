// Fuzz target: a zip's own records read from bytes in memory, and each
// member it takes unpacked. Whatever the bytes, the records must lie inside
// them in stored order, and a member that unpacks must be its size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "services/zip_directory.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// Members bigger than this are not unpacked here.
constexpr int64_t kMostUnpacked = int64_t{1} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> pack(data, data + size);
  const pc::ZipReadAt read = [&](int64_t offset, void* buffer, size_t count) {
    if (offset < 0 || offset > static_cast<int64_t>(size)) return int64_t{-1};
    const size_t n = std::min(count, size - static_cast<size_t>(offset));
    if (n > 0) std::memcpy(buffer, data + offset, n);
    return static_cast<int64_t>(n);
  };
  const auto records =
      pc::read_plain_zip_directory(static_cast<int64_t>(size), read);
  if (!records) return 0;
  check(!records->empty());
  int64_t end = 0;
  pc::ZipMemberReader reader;
  for (const pc::ZipRecord& record : *records) {
    check(record.header_at >= end);
    check(record.data_at > record.header_at);
    check(record.packed_size >= 0 && record.size >= 0);
    check(record.data_at + record.packed_size <= static_cast<int64_t>(size));
    check(!record.raw_name.empty());
    end = record.data_at + record.packed_size;
    if (record.size > kMostUnpacked) continue;
    std::vector<uint8_t> bytes, again;
    const bool whole = reader.unpack(record, read, nullptr, &bytes);
    check(whole == reader.unpack(record, read, &pack, &again));
    check(bytes == again);
    check(!whole || static_cast<int64_t>(bytes.size()) == record.size);
  }
  return 0;
}
