// What the index learns from the bytes of one piece: its format, every field
// of its SAUCE record (as UTF-8), and the width and height its art takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace collection {

// What a file is to the index, by its name (or path) in any letter case: a
// zip (pc::is_zip_name), an NFO or DIZ whose text is its pack's, a piece of
// art as the menu lists it and the viewer reads it (art::piece_kind_for_name,
// the notes that come with art left out), or nothing the index keeps, as a
// hidden (dot) file is not.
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
  // The art's size in character cells as the viewer lays it out
  // (art::art_size), when the piece reads as its kind.
  std::optional<int> width, height;
};

// Code page 437 text as UTF-8, NULs and trailing blanks left out.
std::string cp437_text(const uint8_t* bytes, size_t length);

// Whether `text` is well-formed UTF-8.
bool valid_utf8(std::string_view text);

// The record at the end of `file` (`length` bytes, the whole file), or none.
std::optional<SauceFields> read_sauce_fields(const uint8_t* file,
                                             size_t length);

// Everything above for the piece `name` whose bytes are `file`; its size
// only when `whole`, when `file` is all of the piece and not its end. The
// size is found by laying the piece out, in `room` when given (see
// art::art_size).
PieceFacts piece_facts(std::string_view name, const uint8_t* file,
                       size_t length, bool whole = true,
                       std::vector<uint8_t>* room = nullptr);

}  // namespace collection
