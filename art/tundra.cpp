// TundraDraw: a 9-byte header (24, "TUNDRA24"), then characters drawn left
// to right in rows of 80, with commands among them: 1 moves the cursor (row
// and column, 32-bit big-endian each); 2, 4 and 6 draw the character that
// follows with a new foreground, background or both (0x00RRGGBB, 32-bit
// big-endian).
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <vector>

#include "art/private/cell_grid.h"
#include "art/private/format_loaders.h"
#include "platform/vga.h"

namespace art {
namespace {

constexpr size_t kHeaderBytes = 9;
constexpr uint8_t kMove = 1;
constexpr uint8_t kFore = 2;
constexpr uint8_t kBack = 4;
constexpr uint8_t kBoth = 6;

uint32_t read_u32_big(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 |
         p[3];
}

// The text colour nearest to an RGB colour, for views without true colour.
// A piece keeps to some dozens of colours, so answers are kept in a table
// by a hash of the colour.
class NearestColour {
 public:
  int operator()(uint32_t rgb) {
    Entry& entry = cache_[(rgb * 2654435761u) >> (32 - kCacheBits)];
    if (entry.rgb != rgb) entry = {rgb, search(rgb)};
    return entry.colour;
  }

 private:
  static int search(uint32_t rgb) {
    static constexpr std::array<std::array<int, 3>, 16> kColours = [] {
      std::array<std::array<int, 3>, 16> colours{};
      for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c)
          colours[i][c] = pc::dac_to_8bit(pc::kStandardColours[i][c]);
      return colours;
    }();
    const int want[3] = {static_cast<int>(rgb >> 16 & 0xFF),
                         static_cast<int>(rgb >> 8 & 0xFF),
                         static_cast<int>(rgb & 0xFF)};
    int best = 0;
    int best_distance = std::numeric_limits<int>::max();
    for (int i = 0; i < 16; ++i) {
      int distance = 0;
      for (int c = 0; c < 3; ++c) {
        const int d = want[c] - kColours[i][c];
        distance += d * d;
      }
      if (distance < best_distance) {
        best_distance = distance;
        best = i;
      }
    }
    return best;
  }

  static constexpr int kCacheBits = 10;
  struct Entry {
    uint32_t rgb = TrueColours::kTextColour;  // no colour: an empty entry
    int colour = 0;
  };
  std::array<Entry, size_t{1} << kCacheBits> cache_{};
};

}  // namespace

void load_tundra(const uint8_t* bytes, size_t length, ArtBuffer buffer,
                 LoadedArt& art) {
  if (length < kHeaderBytes || std::memcmp(bytes, "\x18TUNDRA24", 9) != 0)
    return mark_unreadable(art, "not a TundraDraw file: no TUNDRA24 header");
  const SauceInfo& sauce = art.sauce;
  const int width =
      sauce.present && sauce.data_type == kSauceCharacter && sauce.tinfo1 > 0
          ? sauce.tinfo1
          : kArtColumns;
  CellGrid grid(buffer, width);
  const int kept = std::min(width, grid.width());
  TrueColours plane(grid.width(), 0);
  NearestColour nearest_fore, nearest_back;
  uint32_t fore_rgb = 0xAAAAAA;
  uint32_t back_rgb = 0x000000;
  uint8_t attr = 0x07;
  int64_t row = 0, col = 0;
  // The row being drawn on, once a character reaches it.
  int64_t row_begun = -1;
  uint8_t* cells = nullptr;
  uint32_t* fores = nullptr;
  uint32_t* backs = nullptr;
  const uint8_t* p = bytes + kHeaderBytes;
  const uint8_t* const end = bytes + length;
  bool whole = true;
  while (p < end) {
    uint8_t ch = *p;
    if (ch == kMove || ch == kFore || ch == kBack || ch == kBoth) {
      const size_t need = ch == kMove ? 9 : ch == kBoth ? 10 : 6;
      if (static_cast<size_t>(end - p) < need) {
        whole = false;
        break;
      }
      if (ch == kMove) {
        row = read_u32_big(p + 1);
        col = read_u32_big(p + 5);
        p += need;
        continue;
      }
      if (ch != kBack) fore_rgb = read_u32_big(p + 2) & 0xFFFFFF;
      if (ch == kBack) back_rgb = read_u32_big(p + 2) & 0xFFFFFF;
      if (ch == kBoth) back_rgb = read_u32_big(p + 6) & 0xFFFFFF;
      attr = static_cast<uint8_t>(nearest_fore(fore_rgb) |
                                  nearest_back(back_rgb) << 4);
      ch = p[1];
      p += need;
    } else {
      ++p;
    }
    if (row < grid.rows() && col < kept) {
      if (row != row_begun) {
        row_begun = row;
        cells = grid.span(static_cast<int>(row), 0, kept);
        const TrueColours::WritableRow colours =
            plane.writable_row(static_cast<size_t>(row));
        fores = colours.fore;
        backs = colours.back;
      }
      cells[2 * col] = ch;
      cells[2 * col + 1] = attr;
      fores[col] = fore_rgb;
      backs[col] = back_rgb;
    }
    if (++col >= width) {
      col = 0;
      ++row;
    }
  }
  art.width = static_cast<int16_t>(grid.width());
  art.last_row = static_cast<int32_t>(grid.rows_written());
  if (art.last_row == 0 && grid.rows() > 0)
    return mark_unreadable(art, "TundraDraw file has no cells");
  plane.set_rows(static_cast<size_t>(art.last_row));
  art.true_colours = std::move(plane);
  art.ice = true;
  if (!whole) art.notice = "TundraDraw file cut short inside a command";
}

}  // namespace art
