/*
 * Derives what the index stores about a piece from its name and raw bytes, without drawing it. The
 * extension alone decides the kind and format; the bytes add only the SAUCE fields and a size.
 * piece_facts reads the record before it measures the art, because the record supplies both a
 * width and the length of the art's data. Text from the record goes through cp437_text on its way
 * to UTF-8. The functions keep no state of their own between calls.
 */
#include "collection/piece_facts.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "art/sauce.h"
#include "platform/cp437.h"
#include "platform/utf8.h"

namespace collection {

namespace {

// Entries must be lower case, as they are compared with what lower_extension returns. An extension
// added here becomes a piece, but has no width or height until piece_facts gets a branch for it.
constexpr std::array<std::string_view, 14> kPieceExtensions = {
    "ans", "asc", "ice", "cia", "bin", "xb",  "adf",
    "idf", "pcb", "tnd", "avt", "rip", "lit", "drk"};

// Looks only at the last path component, so a dot in a folder name does not count: "a.b/c" has no
// extension, and neither has ".ans", whose only dot comes first.
std::string lower_extension(std::string_view name) {
  const size_t slash = name.rfind('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string ext(name.substr(dot + 1));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

int little16(const uint8_t* p) { return p[0] | (p[1] << 8); }

// The rows that ANSI text fills on a grid `width` columns wide: the cursor
// walk of a terminal, without the cells.
int ansi_rows(const uint8_t* p, size_t n, int width) {
  int col = 0, row = 0, saved_col = 0, saved_row = 0, rows = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = p[i];
    // 0x1A ends the text wherever it stands, even before `n` is reached.
    if (c == 0x1A) break;
    if (c == '\n') {
      ++row;
      col = 0;
    } else if (c == '\r') {
      col = 0;
    } else if (c == '\t') {
      col = std::min(width - 1, (col / 8 + 1) * 8);
    } else if (c == 0x1B && i + 1 < n && p[i + 1] == '[') {
      int values[2] = {0, 0};
      int count = 0;
      size_t j = i + 2;
      for (; j < n; ++j) {
        const uint8_t d = p[j];
        if (d >= '0' && d <= '9') {
          // The cap keeps a long run of digits from overflowing the int. Parameters after the
          // second are read past and dropped.
          if (count < 2)
            values[count] = std::min(values[count] * 10 + (d - '0'), 100000);
        } else if (d == ';') {
          ++count;
        } else if (d >= 0x40 && d <= 0x7E) {
          break;
        } else if (d != '?' && d != '=') {
          break;
        }
      }
      if (j >= n) break;
      // A missing or zero parameter counts as 1, so ESC[C and ESC[0C both move one column.
      const int a = std::max(values[0], 1);
      switch (p[j]) {
        case 'A':
          row = std::max(0, row - a);
          break;
        case 'B':
          row += a;
          break;
        case 'C':
          col = std::min(width - 1, col + a);
          break;
        case 'D':
          col = std::max(0, col - a);
          break;
        case 'H':
        case 'f':
          row = std::max(values[0], 1) - 1;
          // Positions count from 1 and the column is held inside the grid: at width 80, ESC[5;200H
          // gives row 4, column 79.
          col = std::min(width, std::max(values[1], 1)) - 1;
          break;
        case 's':
          saved_col = col;
          saved_row = row;
          break;
        case 'u':
          col = saved_col;
          row = saved_row;
          break;
        default:
          break;
      }
      i = j;
    } else {
      // Only printed characters raise the count, so trailing newlines and cursor moves add no
      // rows. It is taken before the wrap: 80 characters at width 80 make one row, and the 81st
      // makes two.
      rows = std::max(rows, row + 1);
      if (++col >= width) {
        col = 0;
        ++row;
      }
    }
  }
  return rows;
}

}  // namespace

FileKind kind_of_name(std::string_view name) {
  const std::string ext = lower_extension(name);
  if (ext == "zip") return FileKind::kZip;
  if (ext == "nfo" || ext == "diz") return FileKind::kInfo;
  for (std::string_view e : kPieceExtensions)
    if (ext == e) return FileKind::kPiece;
  return FileKind::kOther;
}

// The extension is not checked against kPieceExtensions, so "a.zip" gives "zip"; a caller that
// needs a piece format has to ask kind_of_name first.
std::string format_of_name(std::string_view name) {
  return lower_extension(name);
}

std::string cp437_text(const uint8_t* bytes, size_t length) {
  std::string out;
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    const uint8_t c = bytes[i];
    if (c == 0) continue;
    if (c == '\n' || c == '\t' || c == '\r') {
      out += static_cast<char>(c);
    } else if (c < 0x80 && c >= 0x20) {
      out += static_cast<char>(c);
    } else {
      out += pc::cp437_utf8(c);
    }
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '\r' ||
                          out.back() == '\n' || out.back() == '\t'))
    out.pop_back();
  return out;
}

bool valid_utf8(std::string_view text) {
  return std::all_of(
             text.begin(), text.end(),
             [](char c) { return static_cast<unsigned char>(c) < 0x80; }) ||
         pc::reads_as_utf8(text);
}

// Backslashes are doubled so that a real one cannot be mistaken for the start of an escape: byte
// 0x1B becomes \x1b, while a literal \x1b in a name becomes \\x1b.
std::string escape_path(std::string_view path) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(path.size());
  for (size_t i = 0; i < path.size();) {
    const unsigned char c = static_cast<unsigned char>(path[i]);
    if (c == '\\') {
      out += "\\\\";
      ++i;
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
      ++i;
    } else if (const size_t n =
                   c >= 0x80 ? pc::utf8_sequence_length(path.substr(i)) : 0) {
      out.append(path.substr(i, n));
      i += n;
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
      ++i;
    }
  }
  return out;
}

namespace {

std::string utf8_of(std::string_view cp437) {
  return cp437_text(reinterpret_cast<const uint8_t*>(cp437.data()),
                    cp437.size());
}

std::optional<SauceFields> fields_of(const art::SauceInfo& record) {
  if (!record.present) return std::nullopt;
  SauceFields s;
  s.title = utf8_of(record.title);
  s.author = utf8_of(record.author);
  s.group = utf8_of(record.group);
  s.date = utf8_of(record.date);
  if (s.date.size() >= 4 &&
      std::all_of(s.date.begin(), s.date.begin() + 4,
                  [](char c) { return c >= '0' && c <= '9'; })) {
    // The four digits were checked above, so stoi cannot throw. "19960731" gives 1996; "0000" is
    // out of range and leaves the year unset.
    const int year = std::stoi(s.date.substr(0, 4));
    if (year >= 1970 && year <= 2999) s.year = year;
  }
  s.data_type = record.data_type;
  s.file_type = record.file_type;
  s.tinfo1 = record.tinfo1;
  s.tinfo2 = record.tinfo2;
  s.flags = record.flags;
  // The font's name is a C string: what follows its NUL is not the name.
  const std::string_view font = record.font_name;
  // The cut has to come before the conversion: cp437_text drops NULs and would join the leftover
  // bytes to the name.
  s.font = utf8_of(font.substr(0, font.find('\0')));
  for (const std::string& line : record.comment_lines) {
    // Leading blank lines vanish, as nothing has been collected yet; blank lines between others
    // stay.
    if (!s.comments.empty()) s.comments += '\n';
    s.comments += utf8_of(line);
  }
  while (!s.comments.empty() && s.comments.back() == '\n')
    s.comments.pop_back();
  return s;
}

}  // namespace

std::optional<SauceFields> read_sauce_fields(const uint8_t* file,
                                             size_t length) {
  return fields_of(art::read_sauce(file, length));
}

PieceFacts piece_facts(std::string_view name, const uint8_t* file,
                       size_t length) {
  PieceFacts facts;
  facts.format = format_of_name(name);
  const art::SauceInfo record = art::read_sauce(file, length);
  facts.sauce = fields_of(record);
  const SauceFields* s = facts.sauce ? &*facts.sauce : nullptr;
  const size_t data = record.data_length;
  const std::string& f = facts.format;
  if (f == "ans" || f == "asc" || f == "ice" || f == "cia") {
    int width = 80;
    if (s && s->data_type == 1 && s->file_type <= 2 && s->tinfo1 > 0)
      width = std::min(s->tinfo1, 1000);
    facts.width = width;
    facts.height = ansi_rows(file, data, width);
  } else if (f == "bin") {
    int width = 80;
    // For this data type the file type holds half the width: 80 means 160 columns.
    if (s && s->data_type == 5 && s->file_type > 0) width = 2 * s->file_type;
    facts.width = width;
    // A cell takes two bytes, and a partly filled last row counts: at width 80 a row is 160 bytes,
    // so 4000 bytes give 25 rows and 4001 give 26.
    const size_t row = static_cast<size_t>(width) * 2;
    facts.height = static_cast<int>((data + row - 1) / row);
  } else if (f == "xb" && length >= 11 &&
             std::memcmp(file, "XBIN\x1A", 5) == 0) {
    // The length test above keeps these reads inside the file; a short file or a wrong signature
    // leaves the size unset.
    facts.width = little16(file + 5);
    facts.height = little16(file + 7);
  }
  return facts;
}

}  // namespace collection
