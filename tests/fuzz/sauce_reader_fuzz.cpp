// Fuzz target: the SAUCE record test and the titles' copy into a catalogue
// entry.
// The first input byte is how many of the last 128 bytes a read delivered
// (a short read below 128); the rest is the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "art/art.h"
#include "art/sauce.h"
#include "catalogue/catalogue.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool all_zero(const char* bytes, size_t count) {
  return std::all_of(bytes, bytes + count, [](char c) { return c == 0; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t delivered = data[0];
  const uint8_t* file = data + 1;
  const size_t length = size - 1;
  const size_t available =
      length >= art::kSauceRecordBytes
          ? std::min<size_t>(delivered, art::kSauceRecordBytes)
          : 0;
  // Exactly the bytes that arrived, so a read past them is caught.
  std::unique_ptr<uint8_t[]> tail(new uint8_t[available]);
  if (available > 0)
    std::memcpy(tail.get(), file + length - art::kSauceRecordBytes, available);

  std::vector<catalogue::ANSI> entries(3, catalogue::ANSI{});
  catalogue::store_titles(art::titles_from_record(tail.get(), available),
                          &entries[1]);

  for (int k : {0, 2}) {
    check(all_zero(entries[k].name, 12) && all_zero(entries[k].author, 20) &&
          all_zero(entries[k].disc, 32));
  }
  const catalogue::ANSI& e = entries[1];
  check(all_zero(e.name, 12) && all_zero(e.disc + 25, 7));
  const bool record = available >= art::kSauceUsedBytes && tail[0] == 'S' &&
                      tail[1] == 'A' && tail[2] == 'U';
  if (record) {
    check(std::memcmp(e.disc, tail.get() + 7, 25) == 0);
    check(std::memcmp(e.author, tail.get() + 42, 20) == 0);
  } else {
    check(std::memcmp(e.author, "Some Loser\xFA\xFA\xFA\xFA\xFA\0\0\0\0\0",
                      20) == 0);
    check(std::all_of(e.disc, e.disc + 25,
                      [](char c) { return static_cast<uint8_t>(c) == 0xFA; }));
  }

  // The standard reading of the whole file's end.
  const art::SauceInfo info = art::read_sauce(file, length);
  check(info.present ==
        (length >= art::kSauceRecordBytes &&
         std::memcmp(file + length - art::kSauceRecordBytes, "SAUCE", 5) == 0));
  check(info.data_length <= length);
  check(info.present || info.data_length == length);
  check(!info.present ||
        length - info.data_length <= art::kSauceTailMaxBytes + 1);
  const int width = art::sauce_ansi_width(info);
  check(width >= 80 && width <= art::kStandardMaxColumns);
  const int cells = art::sauce_bin_width(info);
  check(cells >= 2 && cells <= 510);
  return 0;
}
