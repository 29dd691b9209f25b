// The SAUCE record's title and author, or the placeholder texts.
#include "art/sauce.h"

#include <cstring>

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

void fill_from_sauce(const uint8_t* tail, size_t available,
                     catalogue::ANSI* entry) {
  if (has_identifier(tail, available)) {
    std::memcpy(entry->disc, tail + kSauceTitleOffset, kSauceTitleShown);
    std::memcpy(entry->author, tail + kSauceAuthorOffset, kSauceAuthorBytes);
    return;
  }
  std::memset(entry->disc, kMiddleDot, kSauceTitleShown);
  std::memcpy(entry->author, kPlaceholderAuthor, kSauceAuthorBytes);
}

}  // namespace art
