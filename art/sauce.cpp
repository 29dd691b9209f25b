// The SAUCE record's title and author, or the placeholder texts.
#include "art/sauce.h"

#include <algorithm>
#include <cstring>

#include "art/art.h"

namespace art {
namespace {

constexpr uint8_t kMiddleDot = 0xFA;  // code page 437

// "Some Loser", five middle dots, then zero bytes to the end of the field.
constexpr uint8_t kPlaceholderAuthor[kSauceAuthorBytes] = {
    'S', 'o', 'm',        'e',        ' ',        'L',        'o',       's',
    'e', 'r', kMiddleDot, kMiddleDot, kMiddleDot, kMiddleDot, kMiddleDot};

// Only three letters are tested here, while read_sauce compares five. The length test means a read
// that came up short counts as no record, whatever bytes did arrive.
bool has_identifier(const uint8_t* tail, size_t available) {
  return available >= kSauceUsedBytes && tail[0] == 'S' && tail[1] == 'A' &&
         tail[2] == 'U';
}

// A text field without the blanks and NULs that pad it.
std::string field_text(const uint8_t* bytes, size_t count) {
  // Trims from the end only, so leading blanks and NULs inside the text stay; a field of nothing
  // but padding gives an empty string.
  while (count > 0 && (bytes[count - 1] == ' ' || bytes[count - 1] == 0))
    --count;
  return std::string(reinterpret_cast<const char*>(bytes), count);
}

// Low byte first: 0x50 0x00 gives 80.
uint16_t word_at(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

}  // namespace

SauceTitles titles_from_record(const uint8_t* tail, size_t available) {
  SauceTitles titles;
  if (has_identifier(tail, available)) {
    std::memcpy(titles.title, tail + kSauceTitleOffset, kSauceTitleShown);
    std::memcpy(titles.author, tail + kSauceAuthorOffset, kSauceAuthorBytes);
    return titles;
  }
  std::memset(titles.title, kMiddleDot, kSauceTitleShown);
  std::memcpy(titles.author, kPlaceholderAuthor, kSauceAuthorBytes);
  return titles;
}

// Works backwards from the end of the file: the record, the comment block before it, then the
// end-of-file mark before that. Without a record, `data_length` stays the full length, so all of
// the file is art. A length of 0 returns before `file` is touched.
SauceInfo read_sauce(const uint8_t* file, size_t length) {
  SauceInfo info;
  info.data_length = length;
  if (length < static_cast<size_t>(kSauceRecordBytes)) return info;
  const size_t at = length - kSauceRecordBytes;
  const uint8_t* record = file + at;
  if (std::memcmp(record, "SAUCE", 5) != 0) return info;
  info.present = true;
  info.data_type = record[kSauceDataTypeOffset];
  info.file_type = record[kSauceFileTypeOffset];
  info.tinfo1 = word_at(record + kSauceTInfo1Offset);
  info.comments = record[kSauceCommentsOffset];
  info.flags = record[kSauceFlagsOffset];
  info.title = field_text(record + kSauceTitleOffset, kSauceTitleBytes);
  info.author = field_text(record + kSauceAuthorOffset, kSauceAuthorBytes);
  info.group = field_text(record + kSauceGroupOffset, 20);
  info.date = field_text(record + kSauceDateOffset, 8);
  // Two words, low one first: 0x1234 then 0x0001 gives 0x00011234. The cast before the shift keeps
  // a high word of 0x8000 or more out of the sign bit of an int.
  info.file_size =
      static_cast<uint32_t>(word_at(record + kSauceFileSizeOffset)) |
      static_cast<uint32_t>(word_at(record + kSauceFileSizeOffset + 2)) << 16;
  info.tinfo2 = word_at(record + kSauceTInfo2Offset);
  info.tinfo3 = word_at(record + kSauceTInfo3Offset);
  info.tinfo4 = word_at(record + kSauceTInfo4Offset);
  info.font_name = field_text(record + kSauceTInfoSOffset, kSauceTInfoSBytes);

  size_t art_end = at;
  // A comment count that does not lead to "COMNT" is wrong, not the block.
  const size_t block =
      kSauceCommentIdBytes + size_t{info.comments} * kSauceCommentLineBytes;
  // Testing `at >= block` first keeps `at - block` from wrapping below the start of the file. When
  // either test fails, `comments` keeps its count but `comment_lines` stays empty.
  if (info.comments > 0 && at >= block &&
      std::memcmp(file + at - block, "COMNT", kSauceCommentIdBytes) == 0) {
    art_end = at - block;
    for (size_t line = 0; line < info.comments; ++line) {
      info.comment_lines.push_back(field_text(
          file + art_end + kSauceCommentIdBytes + line * kSauceCommentLineBytes,
          kSauceCommentLineBytes));
    }
  }
  // Takes off one mark at most: with the art ending at 1000 and 0x1A in byte 999, 999 bytes are
  // art.
  if (art_end > 0 && file[art_end - 1] == 0x1A) --art_end;
  info.data_length = art_end;
  return info;
}

// Narrower widths are raised to the default: 40 gives 80, 132 stays 132.
int sauce_ansi_width(const SauceInfo& sauce) {
  if (!sauce.present || sauce.data_type != kSauceCharacter ||
      sauce.file_type == kSauceRip || sauce.tinfo1 <= kArtColumns)
    return kArtColumns;
  return std::min<int>(sauce.tinfo1, kStandardMaxColumns);
}

int sauce_bin_width(const SauceInfo& sauce) {
  if (!sauce.present || sauce.data_type != kSauceBinaryText ||
      sauce.file_type == 0)
    return kArtColumns;
  // The file type holds half the width, so 80 means 160 columns. The result can reach 510; it is
  // not clamped here.
  return sauce.file_type * 2;
}

namespace {

// Character and BinaryText records are the ones whose flags and TInfoS
// speak of text-mode art.
bool has_text_flags(const SauceInfo& sauce) {
  return sauce.present && (sauce.data_type == kSauceCharacter ||
                           sauce.data_type == kSauceBinaryText);
}

}  // namespace

bool sauce_ice(const SauceInfo& sauce) {
  return has_text_flags(sauce) && (sauce.flags & 1) != 0;
}

// The view points into `sauce.font_name`, so it must not outlive `sauce`.
std::string_view sauce_font_name(const SauceInfo& sauce) {
  if (!has_text_flags(sauce)) return {};
  std::string_view name(sauce.font_name.data(), sauce.font_name.size());
  // field_text strips only the padding at the end, so a NUL followed by other bytes can still be
  // inside.
  const size_t end = name.find('\0');
  if (end != std::string_view::npos) name = name.substr(0, end);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

int sauce_letter_spacing(const SauceInfo& sauce) {
  if (!has_text_flags(sauce)) return 0;
  // Bits 1 and 2: flags of 0x05 give 2, hence 9 dots. Values 0 and 3 state no spacing.
  switch (sauce.flags >> 1 & 3) {
    case 1:
      return 8;
    case 2:
      return 9;
    default:
      return 0;
  }
}

bool sauce_legacy_aspect(const SauceInfo& sauce) {
  // Bits 3 and 4 must read exactly 1: 0x08 passes, 0x10 and 0x18 do not.
  return has_text_flags(sauce) && (sauce.flags >> 3 & 3) == 1;
}

}  // namespace art
