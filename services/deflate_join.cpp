#include "services/deflate_join.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace pc::render {
namespace {

// The compressors say nothing of where their last block starts, so the
// blocks are walked: every code is decoded, but nothing is written out.
class BitReader {
 public:
  BitReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // The next `n` (at most 32) bits, zeros past the end.
  uint32_t peek(int n) const {
    const size_t byte = pos_ >> 3;
    uint64_t window = 0;
    if (byte + 8 <= size_) {
      std::memcpy(&window, data_ + byte, 8);  // little-endian hosts
    } else {
      for (size_t i = 0; byte + i < size_ && i < 8; ++i)
        window |= uint64_t{data_[byte + i]} << (8 * i);
    }
    return static_cast<uint32_t>(window >> (pos_ & 7)) &
           static_cast<uint32_t>((uint64_t{1} << n) - 1);
  }
  void skip(size_t n) { pos_ += n; }
  uint32_t get(int n) {
    const uint32_t bits = peek(n);
    pos_ += static_cast<size_t>(n);
    return bits;
  }
  void align() { pos_ = (pos_ + 7) & ~size_t{7}; }
  size_t pos() const { return pos_; }
  bool overrun() const { return pos_ > size_ * 8; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// A canonical Huffman code: codes of up to kFastBits bits are looked up at
// once, longer ones counted out a bit at a time.
class Huffman {
 public:
  static constexpr int kMaxBits = 15;
  static constexpr int kFastBits = 10;

  // False for an over-subscribed code; incomplete ones are allowed (a
  // stream with a single distance code has one).
  bool build(const uint8_t* lengths, int n) {
    count_.fill(0);
    fast_.fill(0);
    for (int i = 0; i < n; ++i) ++count_[lengths[i]];
    count_[0] = 0;
    int left = 1;
    for (int len = 1; len <= kMaxBits; ++len) {
      left = 2 * left - count_[len];
      if (left < 0) return false;
    }
    std::array<int, kMaxBits + 2> offset{};
    for (int len = 1; len <= kMaxBits; ++len)
      offset[len + 1] = offset[len] + count_[len];
    std::array<uint32_t, kMaxBits + 1> next{};
    uint32_t code = 0;
    for (int len = 1; len <= kMaxBits; ++len) {
      code = (code + static_cast<uint32_t>(count_[len - 1])) << 1;
      next[len] = code;
    }
    for (int sym = 0; sym < n; ++sym) {
      const int len = lengths[sym];
      if (len == 0) continue;
      symbol_[offset[len]++] = static_cast<uint16_t>(sym);
      if (len > kFastBits) continue;
      // Codes go into the stream first bit first: reversed for the table.
      uint32_t reversed = 0;
      for (uint32_t c = next[len]++, i = 0; i < static_cast<uint32_t>(len);
           ++i, c >>= 1)
        reversed = reversed << 1 | (c & 1);
      for (uint32_t at = reversed; at < (1u << kFastBits); at += 1u << len)
        fast_[at] = static_cast<uint16_t>(sym << 4 | len);
    }
    return true;
  }

  // The next symbol, or -1 for a code the table does not have.
  int decode(BitReader& in) const {
    const uint32_t bits = in.peek(kMaxBits);
    const uint16_t entry = fast_[bits & ((1u << kFastBits) - 1)];
    if (entry != 0) {
      in.skip(entry & 15);
      return entry >> 4;
    }
    int code = 0, first = 0, index = 0;
    for (int len = 1; len <= kMaxBits; ++len) {
      code |= static_cast<int>(bits >> (len - 1) & 1);
      const int count = count_[len];
      if (code - first < count) {
        in.skip(static_cast<size_t>(len));
        return symbol_[index + code - first];
      }
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    return -1;
  }

 private:
  std::array<int16_t, kMaxBits + 1> count_{};
  std::array<uint16_t, 288> symbol_{};
  std::array<uint16_t, 1u << kFastBits> fast_{};
};

int length_extra_bits(int sym) {  // sym: 0 for code 257
  return sym < 8 || sym == 28 ? 0 : (sym - 4) / 4;
}
int distance_extra_bits(int sym) { return sym < 4 ? 0 : sym / 2 - 1; }

bool read_dynamic_codes(BitReader& in, Huffman* literals, Huffman* distances) {
  const int nlit = static_cast<int>(in.get(5)) + 257;
  const int ndist = static_cast<int>(in.get(5)) + 1;
  const int ncode = static_cast<int>(in.get(4)) + 4;
  if (nlit > 286 || ndist > 30) return false;
  static constexpr uint8_t kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                         11, 4,  12, 3, 13, 2, 14, 1, 15};
  uint8_t code_lengths[19] = {};
  for (int i = 0; i < ncode; ++i)
    code_lengths[kOrder[i]] = static_cast<uint8_t>(in.get(3));
  Huffman lengths_code;
  if (!lengths_code.build(code_lengths, 19)) return false;
  uint8_t lengths[286 + 30] = {};
  for (int i = 0; i < nlit + ndist;) {
    const int sym = lengths_code.decode(in);
    if (sym < 0 || in.overrun()) return false;
    if (sym < 16) {
      lengths[i++] = static_cast<uint8_t>(sym);
      continue;
    }
    int repeat = 0;
    uint8_t value = 0;
    if (sym == 16) {
      if (i == 0) return false;
      value = lengths[i - 1];
      repeat = 3 + static_cast<int>(in.get(2));
    } else if (sym == 17) {
      repeat = 3 + static_cast<int>(in.get(3));
    } else {
      repeat = 11 + static_cast<int>(in.get(7));
    }
    if (i + repeat > nlit + ndist) return false;
    while (repeat-- > 0) lengths[i++] = value;
  }
  if (lengths[256] == 0) return false;  // no end-of-block code
  return literals->build(lengths, nlit) &&
         distances->build(lengths + nlit, ndist);
}

// Bits into a byte string, first bit lowest, as deflate packs them.
class BitWriter {
 public:
  void put(uint32_t bits, int n) {
    for (int i = 0; i < n; ++i) put_bit(bits >> i & 1);
  }
  // A Huffman code of `len` bits, its first bit the code's highest.
  void put_code(uint32_t code, int len) {
    for (int i = len - 1; i >= 0; --i) put_bit(code >> i & 1);
  }
  std::string take() { return std::move(out_); }

 private:
  void put_bit(uint32_t bit) {
    if (used_ == 0) out_ += '\0';
    out_.back() =
        static_cast<char>(static_cast<uint8_t>(out_.back()) | bit << used_);
    used_ = (used_ + 1) & 7;
  }
  std::string out_;
  int used_ = 0;
};

}  // namespace

std::string deflate_zeros(size_t count) {
  // The length code of the last, shorter copy, if any.
  static constexpr int kBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                    15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                    67, 83, 99, 115, 131, 163, 195, 227, 258};
  const size_t copies = count > 0 ? (count - 1) / 258 : 0;
  const int rest = count > 0 ? static_cast<int>((count - 1) % 258) : 0;
  int rest_code = -1;  // 0 for length code 257
  if (rest >= 3) {
    rest_code = 27;
    while (kBase[rest_code] > rest) --rest_code;
  }
  BitWriter out;
  out.put(1, 1);  // the last block
  out.put(2, 2);  // of codes of its own
  // Literals and lengths: 0, the end (256), the shorter copy's length and
  // 258 (285) have codes; distances: 1 and 2, one bit each.
  out.put(286 - 257, 5);
  out.put(2 - 1, 5);
  // The code of the code lengths: 3 and 18 (zeros 11-138) of 2 bits, 0, 1,
  // 2 and 17 (zeros 3-10) of 3 bits, sent in the order deflate gives.
  static constexpr uint8_t kOrder[18] = {16, 17, 18, 0,  8, 7,  9, 6,  10,
                                         5,  11, 4,  12, 3, 13, 2, 14, 1};
  uint8_t length_of[19] = {};
  length_of[3] = length_of[18] = 2;
  length_of[0] = length_of[1] = length_of[2] = length_of[17] = 3;
  out.put(18 - 4, 4);
  for (uint8_t sym : kOrder) out.put(length_of[sym], 3);
  auto put_length = [&](int length) {  // 0 to 3
    static constexpr uint32_t kCode[4] = {0b100, 0b101, 0b110, 0b00};
    out.put_code(kCode[length], length == 3 ? 2 : 3);
  };
  auto put_zeros = [&](int n) {
    while (n >= 11) {
      const int run = n < 138 ? n : 138;
      out.put_code(0b01, 2);
      out.put(static_cast<uint32_t>(run - 11), 7);
      n -= run;
    }
    if (n >= 3) {
      out.put_code(0b111, 3);
      out.put(static_cast<uint32_t>(n - 3), 3);
    } else {
      while (n-- > 0) put_length(0);
    }
  };
  // 285 gets 1 bit, 0 2 bits, the end and the shorter copy 3 (the end 2
  // when there is no shorter copy).
  const int rest_symbol = rest_code >= 0 ? 257 + rest_code : -1;
  put_length(2);  // literal 0
  put_zeros(255);
  put_length(rest_symbol >= 0 ? 3 : 2);  // 256
  if (rest_symbol >= 0) {
    put_zeros(rest_symbol - 257);
    put_length(3);
    put_zeros(284 - rest_symbol);
  } else {
    put_zeros(28);
  }
  put_length(1);  // 285
  put_length(1);  // distance 1
  put_length(1);  // distance 2
  // The codes, in canonical order: 285 "0"; 0 "10"; then 256 and the
  // shorter copy "110" and "111" (256 "11" alone).
  out.put_code(0b10, 2);  // the first zero
  for (size_t i = 0; i < copies; ++i) {
    out.put_code(0b0, 1);  // 258 bytes
    out.put_code(0b0, 1);  // from 1 byte back
  }
  if (rest_symbol >= 0) {
    out.put_code(0b111, 3);
    const int extra =
        rest_code < 8 || rest_code == 28 ? 0 : (rest_code - 4) / 4;
    out.put(static_cast<uint32_t>(rest - kBase[rest_code]), extra);
    out.put_code(0b0, 1);
  } else {
    for (int i = 0; i < rest; ++i) out.put_code(0b10, 2);
  }
  if (rest_symbol >= 0) {
    out.put_code(0b110, 3);
  } else {
    out.put_code(0b11, 2);
  }
  return out.take();
}

bool make_joinable(std::string* part) {
  const auto* data = reinterpret_cast<const uint8_t*>(part->data());
  BitReader in(data, part->size());
  Huffman literals, distances;
  for (;;) {
    const size_t header = in.pos();
    const bool last = in.get(1) != 0;
    const uint32_t type = in.get(2);
    if (type == 0) {
      in.align();
      const uint32_t length = in.get(16);
      if (in.get(16) != (~length & 0xFFFF)) return false;
      in.skip(size_t{length} * 8);
    } else if (type == 1 || type == 2) {
      if (type == 1) {
        uint8_t lengths[288 + 30];
        std::memset(lengths, 8, 144);
        std::memset(lengths + 144, 9, 112);
        std::memset(lengths + 256, 7, 24);
        std::memset(lengths + 280, 8, 8);
        std::memset(lengths + 288, 5, 30);
        literals.build(lengths, 288);
        distances.build(lengths + 288, 30);
      } else if (!read_dynamic_codes(in, &literals, &distances)) {
        return false;
      }
      for (;;) {
        const int sym = literals.decode(in);
        if (sym < 0 || in.overrun()) return false;
        if (sym < 256) continue;
        if (sym == 256) break;
        if (sym > 285) return false;
        in.skip(static_cast<size_t>(length_extra_bits(sym - 257)));
        const int distance = distances.decode(in);
        if (distance < 0 || distance >= 30) return false;
        in.skip(static_cast<size_t>(distance_extra_bits(distance)));
      }
    } else {
      return false;
    }
    if (in.overrun()) return false;
    if (!last) continue;
    // The last block becomes an ordinary one; after its end come the three
    // bits of an empty stored block (not last, type 0), zeros to the byte
    // boundary, and its length 0 with the complement.
    const size_t end = in.pos();
    part->resize((end + 3 + 7) / 8, '\0');
    (*part)[header / 8] = static_cast<char>(
        static_cast<uint8_t>((*part)[header / 8]) & ~(1u << (header % 8)));
    (*part)[end / 8] = static_cast<char>(
        static_cast<uint8_t>((*part)[end / 8]) & ((1u << (end % 8)) - 1));
    for (size_t at = end / 8 + 1; at < part->size(); ++at) (*part)[at] = '\0';
    part->append("\x00\x00\xFF\xFF", 4);
    return true;
  }
}

}  // namespace pc::render
