// The demo pack as the program opens it: each ANSI piece through bin2ansi
// from examples/demo, with one known cell and its row count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "art/ansi_state.h"
#include "art/art.h"
#include "art/sauce.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "services/folder_source.h"

namespace art {
namespace {

struct Piece {
  const char* name;
  int16_t tottal_y;  // last row reached
  int row, col;      // a cell whose text we know
  const char* text;
  const char* title;  // SAUCE title, or empty for the placeholder
};

// clang-format off
const Piece kPieces[] = {
  {"SKYLINE.ANS",  149, 148, 53, "halftone", "Harbour Lights"},
  {"PACKLOGO.ANS",  24,  20, 21, "ansi",     "packview demo pack"},
  {"NFO.ANS",       39,   6,  7, "This pack was drawn for packview", ""},
};
// clang-format on

class DemoPack : public testing::TestWithParam<Piece> {
 protected:
  void SetUp() override {
    pc::Machine::make_current(&machine_);
    machine_.files.set_source(pc::make_directory_source(
        std::string(PACKVIEW_SOURCE_DIR) + "/examples/demo"));
    pc::_fmode = pc::O_BINARY_MODE;
    buffer_.assign(kArtBytes, 0);
    saved_bin_ = bin;
    bin = buffer_.data();
    tottal_y = 0;
    saved_state_ = ansi_state;
  }
  void TearDown() override {
    bin = saved_bin_;
    ansi_state = saved_state_;
  }
  std::string text_at(int row, int col, size_t n) const {
    std::string s;
    for (size_t i = 0; i < n; ++i)
      s += char(buffer_[row * 160 + (col + i) * 2]);
    return s;
  }

  pc::Machine machine_;
  std::vector<uint8_t> buffer_;
  uint8_t* saved_bin_ = nullptr;
  AnsiState saved_state_;
};

TEST_P(DemoPack, DecodesItsKnownCellAndRows) {
  const Piece& p = GetParam();
  bin2ansi(p.name);
  EXPECT_EQ(tottal_y, p.tottal_y);
  const std::string want = p.text;
  EXPECT_EQ(text_at(p.row, p.col, want.size()), want);
}

TEST_P(DemoPack, CarriesItsTitleOrThePlaceholder) {
  const Piece& p = GetParam();
  const SauceTitles titles = read_titles(p.name);
  const std::string disc(reinterpret_cast<const char*>(titles.title), 25);
  const std::string want = p.title;
  if (want.empty()) {
    EXPECT_EQ(disc, std::string(25, '\xFA'));
  } else {
    EXPECT_EQ(disc.substr(0, want.size()), want);
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, DemoPack, testing::ValuesIn(kPieces),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           return n.substr(0, n.find('.'));
                         });

}  // namespace
}  // namespace art
