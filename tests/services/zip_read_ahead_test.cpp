#include "services/zip_read_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/pack_writer.h"

namespace pc {
namespace {

constexpr int kMembers = 200;

std::string member_text(int i) {
  return std::string(static_cast<size_t>(100 + i % 7 * 40),
                     static_cast<char>('A' + i % 26)) +
         std::to_string(i);
}

// A pack of kMembers members in memory, with its records, every one of them
// deflated and with its sizes after its data.
struct Pack {
  std::vector<uint8_t> bytes;
  std::vector<ZipRecord> records;
  ZipReadAt read;

  explicit Pack(int damaged = -1) {
    std::vector<std::pair<std::string, std::string>> members;
    for (int i = 0; i < kMembers; ++i)
      members.emplace_back("M" + std::to_string(i) + ".ANS", member_text(i));
    const std::string zip = test_support::zip_bytes(members);
    bytes.assign(zip.begin(), zip.end());
    read = [this](int64_t offset, void* buffer, size_t count) {
      if (offset < 0 || offset > static_cast<int64_t>(bytes.size()))
        return int64_t{-1};
      const size_t n =
          std::min(count, bytes.size() - static_cast<size_t>(offset));
      std::memcpy(buffer, bytes.data() + offset, n);
      return static_cast<int64_t>(n);
    };
    records = read_plain_zip_directory(static_cast<int64_t>(bytes.size()), read)
                  .value_or(std::vector<ZipRecord>{});
    if (damaged >= 0 && static_cast<size_t>(damaged) < records.size())
      bytes[static_cast<size_t>(records[damaged].data_at + 1)] ^= 0x40;
  }
  std::vector<const ZipRecord*> all() const {
    std::vector<const ZipRecord*> list;
    for (const ZipRecord& r : records) list.push_back(&r);
    return list;
  }
};

// Members are taken in rising order, any of them passed over, with their
// bytes whole whatever the window and the workers; what is handed out and
// not taken stays under the window and one member more.
TEST(ZipReadAhead, TakesMembersInOrderUnderItsWindow) {
  const Pack pack;
  ASSERT_EQ(pack.records.size(), static_cast<size_t>(kMembers));
  int64_t biggest = 0;
  for (const ZipRecord& r : pack.records) biggest = std::max(biggest, r.size);
  struct Case {
    const char* name;
    int64_t window;
    int threads;
  };
  const Case cases[] = {
      {"one member at a time", 1, 4},
      {"a window of a few members", 1000, 4},
      {"a window of all of them", int64_t{1} << 30, 8},
      {"no workers: the taker unpacks each", 1000, 0},
  };
  const std::vector<size_t> taken = {0, 1, 2, 50, 51, 120, 198, 199};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZipReadAhead ahead(pack.all(), pack.read, nullptr, c.window, c.threads);
    // Left alone, the workers stop at the window.
    ahead.settle();
    EXPECT_LT(ahead.most_in_flight(), c.window + biggest);
    for (const size_t k : taken) {
      std::vector<uint8_t> bytes;
      ASSERT_TRUE(ahead.take(k, &bytes)) << k;
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
                member_text(static_cast<int>(k)));
    }
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(ahead.take(120, &bytes));       // gone by
    EXPECT_FALSE(ahead.take(kMembers, &bytes));  // past the last
    EXPECT_LT(ahead.most_in_flight(), c.window + biggest);
  }
}

// A member that does not unpack whole is said to, and the others still do;
// from bytes in memory as from reads.
TEST(ZipReadAhead, ADamagedMemberIsNotWholeAndTheRestAre) {
  const Pack pack(7);
  ASSERT_EQ(pack.records.size(), static_cast<size_t>(kMembers));
  for (const bool in_memory : {false, true}) {
    SCOPED_TRACE(in_memory ? "in memory" : "read");
    ZipReadAhead ahead(pack.all(), pack.read, in_memory ? &pack.bytes : nullptr,
                       4096, 4);
    for (size_t k = 0; k < 10; ++k) {
      std::vector<uint8_t> bytes;
      EXPECT_EQ(ahead.take(k, &bytes), k != 7) << k;
      if (k != 7) {
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
                  member_text(static_cast<int>(k)));
      }
    }
  }
}

}  // namespace
}  // namespace pc
