/*
 * Walks the text once, copying printable ASCII and whole valid UTF-8 sequences and escaping
 * anything else one byte at a time, so that after a bad byte the scan resumes at the very next
 * one.
 */
#include "platform/printable.h"

#include <cstdint>

#include "platform/utf8.h"

namespace pc {

namespace {

void append_escape(std::string& out, uint8_t byte) {
  constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 15];
}

}  // namespace

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const uint8_t byte = static_cast<uint8_t>(text[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      out += text[i++];
      continue;
    }
    const size_t length =
        byte < 0x80 ? 0 : utf8_sequence_length(text.substr(i));
    // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F.
    const bool c1 =
        length == 2 && byte == 0xC2 && static_cast<uint8_t>(text[i + 1]) < 0xA0;
    // For a C1 control only C2 is escaped here; its second byte, now alone, is escaped next round:
    // C2 85 gives \xc2\x85.
    if (length == 0 || c1) {
      append_escape(out, byte);
      ++i;
      continue;
    }
    out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

}  // namespace pc
