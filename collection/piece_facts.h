// What the index learns from the bytes of one piece: its format, every field
// of its SAUCE record (as UTF-8), and the width and height its art takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace collection {

// The kind of file a name stands for, by its extension in any letter case.
enum class FileKind { kOther, kPiece, kZip, kInfo };
FileKind kind_of_name(std::string_view name);
// The piece format of a name: its extension in lower case ("ans", "bin"...),
// one of the extensions kind_of_name takes for pieces.
std::string format_of_name(std::string_view name);

struct SauceFields {
  std::string title, author, group, date;  // UTF-8, trailing blanks removed
  std::optional<int> year;  // from the date, when it starts with a year
  int data_type = 0, file_type = 0;
  int tinfo1 = 0, tinfo2 = 0;  // the width and height for most types
  int flags = 0;
  std::string font;      // TInfoS, the font's name
  std::string comments;  // the comment block's lines, joined by newlines
};

struct PieceFacts {
  std::string format;
  std::optional<SauceFields> sauce;
  // The art's size in character cells, when the format is one whose size
  // can be told (ANSI text, BIN, XBIN).
  std::optional<int> width, height;
};

// Code page 437 text as UTF-8, NULs and trailing blanks left out.
std::string cp437_text(const uint8_t* bytes, size_t length);

// Whether `text` is well-formed UTF-8.
bool valid_utf8(std::string_view text);
// A path for a terminal: valid UTF-8 as it is, other bytes, controls and
// backslashes as \xNN and \\, so that any bytes show and nothing prints.
std::string escape_path(std::string_view path);

// The record at the end of `file` (`length` bytes, the whole file), or none.
std::optional<SauceFields> read_sauce_fields(const uint8_t* file,
                                             size_t length);

// Everything above for the piece `name` whose bytes are `file`.
PieceFacts piece_facts(std::string_view name, const uint8_t* file,
                       size_t length);

}  // namespace collection
