// The SAUCE record, the 128-byte trailer of an art file, as the catalogue
// uses it: the identifier's first three bytes, then title and author.
#pragma once

#include <cstddef>
#include <cstdint>

#include "catalogue/catalogue.h"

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

// Fills `entry`'s author (all 20 bytes) and disc bytes 0-24 from the start of
// a file's SAUCE record: `tail` holds the first `available` bytes of the
// file's last 128 (0 for a file shorter than 128 bytes or one that could not
// be read). The record counts when it starts with 'S', 'A', 'U' and its
// first kSauceUsedBytes bytes are all there; otherwise the entry gets the
// placeholder texts. Nothing else of the entry is touched.
void fill_from_sauce(const uint8_t* tail, size_t available,
                     catalogue::ANSI* entry);

}  // namespace art
