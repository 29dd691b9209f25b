#include "platform/dos_names.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

namespace pc {
namespace {

constexpr size_t kBaseChars = 8;
constexpr size_t kExtensionChars = 3;
constexpr size_t kAliasStemChars = 6;  // LONGNA of LONGNA~1
constexpr int kMaxAliasDigits = 7;     // ~9999999 leaves no room for a stem

// An alias before its number: stem of up to six characters and extension of
// up to three, both already in DOS characters and upper case.
struct AliasParts {
  std::string stem;
  std::string extension;
};

// Upper case of a valid character; an invalid one becomes '_'. Spaces are
// dropped by the caller.
char alias_char(char c) {
  return is_dos_name_char(static_cast<unsigned char>(c)) ? dos_upper(c) : '_';
}

// Spaces go, and so does every point but the last, which starts the
// extension; other invalid characters turn into '_'.
AliasParts alias_parts(std::string_view name) {
  const size_t last_point = name.rfind('.');
  const std::string_view base =
      last_point == std::string_view::npos ? name : name.substr(0, last_point);
  const std::string_view extension = last_point == std::string_view::npos
                                         ? std::string_view()
                                         : name.substr(last_point + 1);
  AliasParts parts;
  for (char c : base) {
    if (parts.stem.size() == kAliasStemChars) break;
    if (c == ' ' || c == '.') continue;
    parts.stem.push_back(alias_char(c));
  }
  for (char c : extension) {
    if (parts.extension.size() == kExtensionChars) break;
    if (c == ' ') continue;
    parts.extension.push_back(alias_char(c));
  }
  return parts;
}

uint32_t power_of_ten(int digits) {
  uint32_t value = 1;
  for (int i = 0; i < digits; ++i) value *= 10;
  return value;
}

// Matches without the ".*" rule: the usual greedy scan that falls back to
// the last star, linear in practice and never worse than the product of the
// two lengths.
bool plain_match(std::string_view pattern, std::string_view name) {
  size_t p = 0;
  size_t n = 0;
  size_t star = std::string_view::npos;
  size_t star_name = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_name = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' ||
                dos_upper(pattern[p]) == dos_upper(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++star_name;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool is_dos_name_char(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
      (c >= '0' && c <= '9')) {
    return true;
  }
  constexpr std::string_view kMarks = "!#$%&'()-@^_`{}~";
  return kMarks.find(static_cast<char>(c)) != std::string_view::npos;
}

bool fits_8_3(std::string_view name) {
  const size_t point = name.find('.');
  const std::string_view base =
      point == std::string_view::npos ? name : name.substr(0, point);
  if (base.empty() || base.size() > kBaseChars) return false;
  if (point != std::string_view::npos) {
    const std::string_view extension = name.substr(point + 1);
    if (extension.empty() || extension.size() > kExtensionChars) return false;
  }
  for (size_t i = 0; i < name.size(); ++i) {
    if (i == point) continue;
    if (!is_dos_name_char(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

std::vector<std::string> assign_short_names(
    const std::vector<std::string_view>& names) {
  std::vector<std::string> short_names(names.size());
  std::unordered_set<std::string> taken;
  taken.reserve(names.size() * 2);

  // Names that are already DOS names are settled first, so that no alias
  // can take the name of a file that really has it.
  for (size_t i = 0; i < names.size(); ++i) {
    if (!fits_8_3(names[i])) continue;
    std::string upper(names[i]);
    for (char& c : upper) c = dos_upper(c);
    if (taken.insert(upper).second) short_names[i] = std::move(upper);
  }

  // Aliases with the same stem, extension and number of digits come from
  // the same sequence of candidates, so one counter per such sequence makes
  // each candidate tried about once, however many names share a stem.
  std::unordered_map<std::string, uint32_t> next_number;
  for (size_t i = 0; i < names.size(); ++i) {
    if (!short_names[i].empty()) continue;
    const AliasParts parts = alias_parts(names[i]);
    for (int digits = 1; digits <= kMaxAliasDigits; ++digits) {
      const size_t stem_chars = std::min(
          parts.stem.size(), kBaseChars - 1 - static_cast<size_t>(digits));
      const std::string stem = parts.stem.substr(0, stem_chars);
      const std::string sequence =
          stem + '.' + parts.extension + '#' + std::to_string(digits);
      uint32_t& number = next_number[sequence];
      number = std::max(number, power_of_ten(digits - 1));
      const uint32_t end = power_of_ten(digits);
      for (; number < end; ++number) {
        std::string candidate = stem + '~' + std::to_string(number);
        if (!parts.extension.empty()) candidate += '.' + parts.extension;
        if (taken.insert(candidate).second) {
          short_names[i] = std::move(candidate);
          ++number;
          break;
        }
      }
      if (!short_names[i].empty()) break;
    }
  }
  return short_names;
}

bool dos_match(std::string_view pattern, std::string_view name) {
  if (plain_match(pattern, name)) return true;
  // A trailing ".*" stands for an extension that may be missing, point and
  // all.
  size_t tail = pattern.size();
  while (tail > 0 && pattern[tail - 1] == '*') --tail;
  if (tail == pattern.size() || tail == 0 || pattern[tail - 1] != '.') {
    return false;
  }
  if (name.find('.') != std::string_view::npos) return false;
  return plain_match(pattern.substr(0, tail - 1), name);
}

bool reads_as_utf8(std::string_view bytes) {
  bool beyond_ascii = false;
  for (size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    size_t follow = 0;
    uint32_t code = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      follow = 1;
      code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      follow = 2;
      code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      follow = 3;
      code = c & 0x07;
    } else {
      return false;
    }
    if (i + follow >= bytes.size()) return false;
    for (size_t k = 1; k <= follow; ++k) {
      const auto f = static_cast<unsigned char>(bytes[i + k]);
      if ((f & 0xC0) != 0x80) return false;
      code = code << 6 | (f & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are not UTF-8.
    static constexpr uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (code < kLeast[follow] || code > 0x10FFFF ||
        (code >= 0xD800 && code <= 0xDFFF))
      return false;
    beyond_ascii = true;
    i += follow + 1;
  }
  return beyond_ascii;
}

}  // namespace pc
