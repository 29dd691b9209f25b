// TundraDraw: a 9-byte header (24, "TUNDRA24"), then characters drawn left
// to right in rows of 80, with commands among them: 1 moves the cursor (row
// and column, 32-bit big-endian each); 2, 4 and 6 draw the character that
// follows with a new foreground, background or both (0x00RRGGBB, 32-bit
// big-endian).
#include <cstring>
#include <limits>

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
// Pieces keep to a few colours, so the last answer is kept.
class NearestColour {
 public:
  int operator()(uint32_t rgb) {
    if (rgb == last_rgb_) return last_;
    int best = 0;
    int best_distance = std::numeric_limits<int>::max();
    for (int i = 0; i < 16; ++i) {
      int distance = 0;
      for (int c = 0; c < 3; ++c) {
        const int want = static_cast<int>(rgb >> (16 - 8 * c) & 0xFF);
        const int have = pc::dac_to_8bit(pc::kStandardColours[i][c]);
        distance += (want - have) * (want - have);
      }
      if (distance < best_distance) {
        best_distance = distance;
        best = i;
      }
    }
    last_rgb_ = rgb;
    last_ = best;
    return best;
  }

 private:
  uint32_t last_rgb_ = 0;
  int last_ = 0;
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
  const size_t stride = static_cast<size_t>(grid.width());
  std::vector<uint32_t> fore(stride * grid.rows(), TrueColours::kTextColour);
  std::vector<uint32_t> back(fore.size(), TrueColours::kTextColour);
  NearestColour nearest_fore, nearest_back;
  uint32_t fore_rgb = 0xAAAAAA;
  uint32_t back_rgb = 0x000000;
  uint8_t attr = 0x07;
  int64_t row = 0, col = 0;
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
    if (row < grid.rows() && col < width &&
        grid.put(static_cast<int>(row), static_cast<int>(col), ch, attr)) {
      const size_t at = static_cast<size_t>(row) * stride + size_t(col);
      fore[at] = fore_rgb;
      back[at] = back_rgb;
    }
    if (++col >= width) {
      col = 0;
      ++row;
    }
  }
  art.width = static_cast<int16_t>(grid.width());
  art.last_row = static_cast<int16_t>(grid.rows_written());
  if (art.last_row == 0 && grid.rows() > 0)
    return mark_unreadable(art, "TundraDraw file has no cells");
  fore.resize(stride * art.last_row);
  back.resize(stride * art.last_row);
  art.true_colours.fore = std::move(fore);
  art.true_colours.back = std::move(back);
  art.ice = true;
  if (!whole) art.notice = "TundraDraw file cut short inside a command";
}

}  // namespace art
