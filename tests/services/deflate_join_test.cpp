// Raw deflate streams made joinable and put one after another inflate to the
// parts' bytes in order, whatever kinds of block the compressor chose.
#include "services/deflate_join.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace {

std::string deflate_raw(const std::string& in, int level, int strategy) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 9, strategy), Z_OK);
  std::string out(deflateBound(&z, in.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The bytes of a raw deflate stream, or "<error>" when it does not end well.
std::string inflate_raw(const std::string& in) {
  z_stream z{};
  inflateInit2(&z, -15);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  std::string out;
  char buffer[1 << 14];
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  const bool whole = status == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  return whole ? out : "<error>";
}

// Text-mode-like rows with repeats, some noise that defeats them, and runs.
std::string sample(size_t size, unsigned seed) {
  std::string s(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = (i / 97) % 3 == 0 ? static_cast<char>(x >> 24)
                             : static_cast<char>("ab\xDB\xB0  "[i % 6]);
  }
  return s;
}

TEST(DeflateJoin, JoinedPartsInflateToTheirBytesInOrder) {
  struct Kind {
    const char* name;
    int level, strategy;
  };
  const Kind kinds[] = {{"stored", 0, Z_DEFAULT_STRATEGY},
                        {"fixed codes", 6, Z_FIXED},
                        {"dynamic codes", 9, Z_DEFAULT_STRATEGY},
                        {"literals only", 6, Z_HUFFMAN_ONLY},
                        {"runs", 6, Z_RLE}};
  // Empty, a byte, and parts of many blocks (more than 64 KiB: several
  // stored blocks too).
  const size_t sizes[] = {0, 1, 5000, 200000};
  for (const Kind& kind : kinds) {
    for (size_t size : sizes) {
      SCOPED_TRACE(testing::Message() << kind.name << ", " << size << " bytes");
      std::string joined, expected;
      for (unsigned part = 0; part < 3; ++part) {
        const std::string bytes = sample(size + part, part);
        std::string blocks = deflate_raw(bytes, kind.level, kind.strategy);
        if (part < 2) {
          ASSERT_TRUE(pc::render::make_joinable(&blocks));
        }
        joined += blocks;
        expected += bytes;
      }
      EXPECT_EQ(inflate_raw(joined), expected);
    }
  }
}

// Runs of zeros of every length a last copy can have, and long ones, each
// after other bytes and before more: the copies reach only the run itself.
TEST(DeflateJoin, ZeroRunsInflateToTheirZeros) {
  std::vector<size_t> counts;
  for (size_t n = 1; n <= 600; ++n) counts.push_back(n);
  for (size_t n : {32768u, 123457u, 1000000u}) counts.push_back(n);
  const std::string before = sample(1000, 3), after = sample(500, 4);
  for (size_t n : counts) {
    SCOPED_TRACE(n);
    std::string first = deflate_raw(before, 6, Z_DEFAULT_STRATEGY);
    std::string zeros = pc::render::deflate_zeros(n);
    ASSERT_EQ(inflate_raw(zeros), std::string(n, '\0'));
    ASSERT_TRUE(pc::render::make_joinable(&first));
    ASSERT_TRUE(pc::render::make_joinable(&zeros));
    ASSERT_EQ(
        inflate_raw(first + zeros + deflate_raw(after, 6, Z_DEFAULT_STRATEGY)),
        before + std::string(n, '\0') + after);
  }
}

TEST(DeflateJoin, RefusesWhatIsNotAWholeStream) {
  const std::string whole = deflate_raw(sample(3000, 7), 6, Z_DEFAULT_STRATEGY);
  const std::vector<std::string> bad = {
      "", whole.substr(0, whole.size() / 2),   // cut short
      std::string("\x07", 1),                  // block type 3
      std::string("\x01\x05\x00\x00\x00", 5),  // stored, length not matched
  };
  for (const std::string& stream : bad) {
    std::string part = stream;
    EXPECT_FALSE(pc::render::make_joinable(&part)) << stream.size();
    EXPECT_EQ(part, stream);
  }
}

}  // namespace
