// The SAUCE record, the 128-byte trailer of an art file: as the catalogue
// uses it (the identifier's first three bytes, then title and author), and
// in full for the standard decoding.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace art {

constexpr int kSauceRecordBytes = 128;  // the file's last 128 bytes
constexpr int kSauceTitleBytes = 35;    // at offset 7
constexpr int kSauceAuthorBytes = 20;   // at offset 42
constexpr int kSauceTitleOffset = 7;    // after "SAU", "CE" and the version
constexpr int kSauceAuthorOffset = kSauceTitleOffset + kSauceTitleBytes;
// The part of the record that is read: offsets 0-61.
constexpr int kSauceUsedBytes = kSauceAuthorOffset + kSauceAuthorBytes;
// The part of the title that reaches the catalogue (disc bytes 0-24).
constexpr int kSauceTitleShown = 25;

// The title and author that reach the catalogue: raw bytes, no terminator.
struct SauceTitles {
  uint8_t title[kSauceTitleShown] = {};
  uint8_t author[kSauceAuthorBytes] = {};
};

// The titles at the start of a file's SAUCE record: `tail` holds the first
// `available` bytes of the file's last 128 (0 for a file shorter than 128
// bytes or one that could not be read). The record counts when it starts with
// 'S', 'A', 'U' and its first kSauceUsedBytes bytes are all there; otherwise
// the titles are the placeholder texts, 25 middle dots and "Some Loser".
SauceTitles titles_from_record(const uint8_t* tail, size_t available);
// Reads the titles of the file named `fn` through the platform. Only the end
// of the file is touched: one seek, the identifier a byte at a time (up to
// the first that does not match), then the fields. A file that cannot be
// opened gets the placeholders.
SauceTitles read_titles(const char* fn);

// The rest of the record, for the standard decoding (offsets from the
// record's first byte; numbers little-endian).
constexpr int kSauceDataTypeOffset = 94;   // 1 character, 5 BinaryText
constexpr int kSauceFileTypeOffset = 95;   // BinaryText: the width / 2
constexpr int kSauceTInfo1Offset = 96;     // character: the width in columns
constexpr int kSauceCommentsOffset = 104;  // lines of the comment block
constexpr int kSauceFlagsOffset = 105;     // bit 0: iCE colours
constexpr int kSauceTInfoSOffset = 106;    // the font's name, 22 bytes
constexpr int kSauceTInfoSBytes = 22;
constexpr int kSauceCommentLineBytes = 64;
constexpr int kSauceCommentIdBytes = 5;  // "COMNT"
// The most of a file's end that a record and its comment block can take.
constexpr size_t kSauceTailMaxBytes =
    kSauceRecordBytes + kSauceCommentIdBytes + 255 * kSauceCommentLineBytes;

constexpr uint8_t kSauceCharacter = 1;
constexpr uint8_t kSauceBinaryText = 5;
constexpr uint8_t kSauceRip = 3;  // a character type whose TInfo1 is pixels

struct SauceInfo {
  bool present = false;  // the last 128 bytes begin with "SAUCE"
  uint8_t data_type = 0;
  uint8_t file_type = 0;
  uint16_t tinfo1 = 0;
  uint8_t comments = 0;
  uint8_t flags = 0;
  // TInfoS: for character and BinaryText types the name of the font the
  // piece was drawn in ("IBM VGA", "Amiga Topaz 1+", ...), zero-padded.
  std::array<char, kSauceTInfoSBytes> font_name{};
  // The bytes before the record, its comment block ("COMNT" and 64 bytes a
  // line, when it is really there) and one 0x1A just before them: the art.
  // The whole length when there is no record.
  size_t data_length = 0;
};

// Reads the record at the end of `file` (the last `length` bytes of a file,
// its whole end): the standard identifier "SAUCE" in full decides.
SauceInfo read_sauce(const uint8_t* file, size_t length);
// The columns that a character-type record gives ANSI art: its TInfo1 when
// above 80 (at most kStandardMaxColumns), else 80.
int sauce_ansi_width(const SauceInfo& sauce);
// The cells per row of a BIN file: a BinaryText record's width (file type
// times 2, 2 to 510), else 80.
int sauce_bin_width(const SauceInfo& sauce);
// Whether the record asks for iCE colours (character or BinaryText type,
// flag bit 0).
bool sauce_ice(const SauceInfo& sauce);
// The font name of a character or BinaryText record, without the padding
// after it; empty when there is none.
std::string_view sauce_font_name(const SauceInfo& sauce);
// The letter spacing a character or BinaryText record asks for (flag bits
// 1-2): 8 or 9 dots, 0 when it leaves it open.
int sauce_letter_spacing(const SauceInfo& sauce);
// Whether such a record asks for the legacy aspect ratio (flag bits 3-4 are
// 01): the picture stretched as on a 4:3 screen.
bool sauce_legacy_aspect(const SauceInfo& sauce);

}  // namespace art
