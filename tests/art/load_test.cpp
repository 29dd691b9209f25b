// The loaders over memory: what each kind and mode puts into the buffer it
// is handed, and what the value says about it.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "art/art.h"
#include "art/loaded_art.h"
#include "art/sauce.h"

namespace art {
namespace {

// A character-type record for ANSI art of `width` columns, iCE when asked.
std::string ansi_record(int width, bool ice) {
  std::string r = "SAUCE00";
  r.resize(128, '\0');
  r[94] = 1;
  r[95] = 1;
  r[96] = static_cast<char>(width & 0xFF);
  r[97] = static_cast<char>(width >> 8);
  r[105] = ice ? 1 : 0;
  return r;
}

struct LoadCase {
  const char* name;
  ArtKind kind;
  DecoderMode mode;
  std::string bytes;
  std::optional<std::string> far_record;  // the 128 bytes at a file's end
  int16_t width;
  int16_t last_row;
  bool ice;
  int row, col;  // a cell, and the character it gets (0: none)
  char ch;
  size_t written_bytes;  // no byte at or past this one is written
};
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

const std::string kRecord160 = ansi_record(160, true);

// clang-format off
const LoadCase kLoadCases[] = {
  {"ClassicBinTakesItsFirstScreen", ArtKind::kBin, DecoderMode::kClassic,
   std::string(10000, 'b'), std::nullopt, 80, 25, false, 24, 79, 'b', 4000},
  {"ClassicEmptyBinIsABlankScreen", ArtKind::kBin, DecoderMode::kClassic,
   "", std::nullopt, 80, 25, false, 0, 0, 0, 0},
  {"ClassicAnsi", ArtKind::kAnsi, DecoderMode::kClassic,
   "a\r\nbc\r\n", std::nullopt, 80, 2, false, 1, 1, 'c', 2 * 160},
  {"ClassicAnsiIgnoresRecordWidth", ArtKind::kAnsi, DecoderMode::kClassic,
   "x\x1a" + kRecord160, std::nullopt, 80, 0, false, 0, 0, 'x', 2},
  {"StandardEmptyAnsi", ArtKind::kAnsi, DecoderMode::kStandard,
   "", std::nullopt, 80, 0, false, 0, 0, 0, 0},
  {"StandardEmptyBinIsAScreen", ArtKind::kBin, DecoderMode::kStandard,
   "", std::nullopt, 80, 25, false, 0, 0, 0, 0},
  {"StandardAnsiTakesTheRecord", ArtKind::kAnsi, DecoderMode::kStandard,
   std::string(150, 'z') + "\x1a" + kRecord160, std::nullopt, 160, 1, true,
   0, 149, 'z', 300},
  // Bytes that are only the start of a longer file are all art, whatever
  // they end with; the record read from the file's end gives the shape.
  {"StandardAnsiWithFarRecord", ArtKind::kAnsi, DecoderMode::kStandard,
   std::string(150, 'z') + ansi_record(100, false), kRecord160, 160, 2, true,
   0, 150, 'S', 2 * 160 + 2 * 118},
};
// clang-format on

class Load : public testing::TestWithParam<LoadCase> {};

TEST_P(Load, FillsTheBufferAndDescribesIt) {
  const LoadCase& c = GetParam();
  std::vector<uint8_t> cells(art_bytes_for(c.mode), 0);
  ArtSource source{reinterpret_cast<const uint8_t*>(c.bytes.data()),
                   c.bytes.size(), std::nullopt};
  if (c.far_record) {
    source.far_record =
        read_sauce(reinterpret_cast<const uint8_t*>(c.far_record->data()),
                   c.far_record->size());
  }
  AnsiState state;
  const LoadedArt art =
      load(source, c.kind, c.mode, state, {cells.data(), cells.size()});
  EXPECT_EQ(art.cells, cells.data());
  EXPECT_EQ(art.width, c.width);
  EXPECT_EQ(art.last_row, c.last_row);
  EXPECT_EQ(art.ice, c.ice);
  const size_t at = (static_cast<size_t>(c.row) * art.width + c.col) * 2;
  EXPECT_EQ(cells[at], static_cast<uint8_t>(c.ch));
  for (size_t i = c.written_bytes; i < cells.size(); ++i)
    ASSERT_EQ(cells[i], 0) << "byte " << i;
}

INSTANTIATE_TEST_SUITE_P(Kinds, Load, testing::ValuesIn(kLoadCases),
                         [](const testing::TestParamInfo<LoadCase>& info) {
                           return std::string(info.param.name);
                         });

// Classic files share the decoder's colours and saved cursor: what one file
// leaves in the state, the next one starts with. Standard files do not.
TEST(Load, ClassicStateCarriesOverToTheNextFile) {
  const std::string first = "\x1b[1;31m\x1b[3;5Hx\x1b[s";
  const std::string second = "\x1b[uy";
  for (DecoderMode mode : {DecoderMode::kClassic, DecoderMode::kStandard}) {
    std::vector<uint8_t> cells(art_bytes_for(mode), 0);
    AnsiState state;
    for (const std::string* bytes : {&first, &second}) {
      load({reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size(),
            std::nullopt},
           ArtKind::kAnsi, mode, state, {cells.data(), cells.size()});
    }
    const size_t restored = (2 * 80 + 5) * 2;  // row 2, column 5
    if (mode == DecoderMode::kClassic) {
      EXPECT_EQ(state.fore, 12);
      EXPECT_EQ(cells[restored], 'y');
      EXPECT_EQ(cells[restored + 1], 0x0C);
    } else {
      EXPECT_EQ(state.fore, AnsiState{}.fore);
      EXPECT_EQ(cells[0], 'y');
      EXPECT_EQ(cells[1], 0x07);
    }
  }
}

}  // namespace
}  // namespace art
