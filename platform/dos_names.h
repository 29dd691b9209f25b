// DOS file names as the file view sees them: which host names fit 8.3, the
// short aliases given to the others, and DOS wildcard matching. Pure
// functions over bytes; a name is plain data and nothing in it is
// interpreted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"  // reads_as_utf8

namespace pc {

// Upper case of an ASCII letter; every other byte as it is. DOS folds only
// the ASCII letters, so bytes 0x80-0xFF are never changed.
inline char dos_upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// True for a byte that may stand in a DOS name: letters, digits and
// ! # $ % & ' ( ) - @ ^ _ ` { } ~.
bool is_dos_name_char(unsigned char c);

// Hidden files, which on Linux are the dot files ("." and ".." among them).
inline bool is_hidden_name(std::string_view name) {
  return !name.empty() && name[0] == '.';
}

// True when `name` is already a DOS name: 1-8 characters, optionally a point
// and 1-3 more, every one of them valid.
bool fits_8_3(std::string_view name);

// The short name of every host name, in listing order. A name that fits 8.3
// gets its upper-case form unless an earlier name already has it (two names
// that differ only in case); every other name gets an alias such as
// LONGNA~1.ANS whose number is the lowest not yet taken. No alias ever
// equals the 8.3 name of another entry, wherever it stands in the list. An
// empty string marks a name for which no alias is left (more than 9,999,999
// names sharing one stem).
std::vector<std::string> assign_short_names(
    const std::vector<std::string_view>& names);

// DOS wildcard match, letters compared without case: `*` any run of
// characters, `?` exactly one, everything else itself. As in DOS, a pattern
// that ends in ".*" also matches a name with no point at all ("*.*" matches
// README).
bool dos_match(std::string_view pattern, std::string_view name);

}  // namespace pc
