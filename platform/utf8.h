// Telling well-formed UTF-8 from other bytes, for names and texts that may
// be either UTF-8 or code page 437.
#pragma once

#include <cstddef>
#include <string_view>

namespace pc {

// The length of the well-formed multi-byte UTF-8 sequence at the start of
// `text` (shortest form, no surrogates, at most U+10FFFF), or 0 when it
// does not start with one: an ASCII byte, a stray or cut sequence.
size_t utf8_sequence_length(std::string_view text);

}  // namespace pc
