/*
 * Works out what the index keeps of a file from its name and bytes. The name alone settles the
 * kind and the format. The bytes give the SAUCE record, turned from code page 437 into UTF-8, and
 * the art's size. Nothing is stored here and no state is shared between calls.
 */
#include "collection/piece_facts.h"

#include <algorithm>

#include "art/art_size.h"
#include "art/loaded_art.h"
#include "art/piece_year.h"
#include "art/sauce.h"
#include "platform/cp437.h"
#include "platform/dos_names.h"
#include "platform/utf8.h"
#include "services/zip_source.h"

namespace collection {

namespace {

// Only the last path component counts, so a dot in a folder's name is no extension. "a.d/X.ANS"
// gives "ans", while "a.d/readme", ".ans" and "x." give an empty string.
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

}  // namespace

// The order of the tests decides: a hidden name is dropped even when it ends like a zip, and a zip
// is taken before its name is tried as a piece.
FileKind kind_of_name(std::string_view name) {
  const size_t slash = name.rfind('/');
  const std::string_view last =
      slash == std::string_view::npos ? name : name.substr(slash + 1);
  // Hidden files the menu lists nowhere, loose or in a zip.
  if (pc::is_hidden_name(last)) return FileKind::kOther;
  if (pc::is_zip_name(last)) return FileKind::kZip;
  if (!art::piece_kind_for_name(last)) return FileKind::kOther;
  if (!art::is_notes_name(last)) return FileKind::kPiece;
  // Of the notes only these two extensions are kept, as text of a pack; the others are not indexed
  // at all.
  const std::string ext = lower_extension(last);
  return ext == "nfo" || ext == "diz" ? FileKind::kInfo : FileKind::kOther;
}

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
      // Control bytes other than newline, tab and return land here too, as does 0x7F, since they
      // are glyphs in code page 437.
      out += pc::cp437_utf8(c);
    }
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '\r' ||
                          out.back() == '\n' || out.back() == '\t'))
    out.pop_back();
  return out;
}

// Plain ASCII, and so an empty text, passes at once; pc::reads_as_utf8 is asked only when a byte
// is 0x80 or above.
bool valid_utf8(std::string_view text) {
  return std::all_of(
             text.begin(), text.end(),
             [](char c) { return static_cast<unsigned char>(c) < 0x80; }) ||
         pc::reads_as_utf8(text);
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
  // A zero means that the date gave no year, and the field stays unset.
  if (const int year = art::sauce_date_year(s.date)) s.year = year;
  s.data_type = record.data_type;
  s.file_type = record.file_type;
  s.tinfo1 = record.tinfo1;
  s.tinfo2 = record.tinfo2;
  s.flags = record.flags;
  // The font's name is a C string: what follows its NUL is not the name.
  const std::string_view font = record.font_name;
  // Without the cut, cp437_text would drop the NUL and join what follows it to the name.
  s.font = utf8_of(font.substr(0, font.find('\0')));
  for (const std::string& line : record.comment_lines) {
    // The newline goes in only after some text, so blank lines at the start vanish while those
    // between two lines stay.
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

// The record is read once and serves both the fields and the choice of kind. The format and the
// fields are filled in whatever happens; a missing size means a partial file, a name without an
// art kind, or art that could not be measured.
PieceFacts piece_facts(std::string_view name, const uint8_t* file,
                       size_t length, bool whole, std::vector<uint8_t>* room) {
  PieceFacts facts;
  facts.format = format_of_name(name);
  const art::SauceInfo record = art::read_sauce(file, length);
  facts.sauce = fields_of(record);
  const std::optional<art::ArtKind> by_name = art::kind_for_name(name);
  if (!by_name || !whole) return facts;
  const art::ArtKind kind =
      art::kind_for_content(file, length, record, *by_name);
  if (const std::optional<art::ArtSize> size =
          art::art_size(file, length, kind, room)) {
    facts.width = size->width;
    facts.height = size->rows;
  }
  return facts;
}

}  // namespace collection
