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

bool has_identifier(const uint8_t* tail, size_t available) {
  return available >= kSauceUsedBytes && tail[0] == 'S' && tail[1] == 'A' &&
         tail[2] == 'U';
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
  info.tinfo1 = static_cast<uint16_t>(record[kSauceTInfo1Offset] |
                                      record[kSauceTInfo1Offset + 1] << 8);
  info.comments = record[kSauceCommentsOffset];
  info.flags = record[kSauceFlagsOffset];
  std::memcpy(info.font_name.data(), record + kSauceTInfoSOffset,
              kSauceTInfoSBytes);

  size_t art_end = at;
  // A comment count that does not lead to "COMNT" is wrong, not the block.
  const size_t block =
      kSauceCommentIdBytes + size_t{info.comments} * kSauceCommentLineBytes;
  if (info.comments > 0 && at >= block &&
      std::memcmp(file + at - block, "COMNT", kSauceCommentIdBytes) == 0)
    art_end = at - block;
  if (art_end > 0 && file[art_end - 1] == 0x1A) --art_end;
  info.data_length = art_end;
  return info;
}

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
  return sauce.file_type * 2;
}

bool sauce_ice(const SauceInfo& sauce) {
  return sauce.present &&
         (sauce.data_type == kSauceCharacter ||
          sauce.data_type == kSauceBinaryText) &&
         (sauce.flags & 1) != 0;
}

namespace {

bool has_text_flags(const SauceInfo& sauce) {
  return sauce.present && (sauce.data_type == kSauceCharacter ||
                           sauce.data_type == kSauceBinaryText);
}

}  // namespace

std::string_view sauce_font_name(const SauceInfo& sauce) {
  if (!has_text_flags(sauce)) return {};
  std::string_view name(sauce.font_name.data(), sauce.font_name.size());
  const size_t end = name.find('\0');
  if (end != std::string_view::npos) name = name.substr(0, end);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

int sauce_letter_spacing(const SauceInfo& sauce) {
  if (!has_text_flags(sauce)) return 0;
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
  return has_text_flags(sauce) && (sauce.flags >> 3 & 3) == 1;
}

}  // namespace art
