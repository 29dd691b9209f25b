// Real art of the formats beyond ANSI and BIN, when the corpus folder sits
// beside the sources: every such file loads as its kind, in both modes, and
// exports; XBIN pieces stored both raw and in runs show the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "art/ansi_state.h"
#include "art/loaded_art.h"
#include "host/export.h"
#include "platform/render/font.h"
#include "platform/vga.h"
#include "tests/support/headless_run.h"

namespace {

namespace fs = std::filesystem;

fs::path corpus_dir() {
  return fs::path(PACKVIEW_SOURCE_DIR) / ".." / "shared" / "corpus";
}

// Every file of the corpus whose name gives one of the other kinds, sorted.
std::vector<fs::path> format_files() {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(corpus_dir(), ec), end;
       !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    const auto kind = art::kind_for_name(it->path().filename().string());
    if (kind && !art::is_classic_kind(*kind)) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(RealFormats, EveryFileLoadsAndExports) {
  if (!fs::is_directory(corpus_dir()))
    GTEST_SKIP() << "no corpus at " << corpus_dir();
  const std::vector<fs::path> files = format_files();
  ASSERT_FALSE(files.empty());
  const bool can_render = !pc::render::find_vga_font(false).empty();
  headless_run::TempDir dir;
  const std::string out = (dir / "out.png").string();
  for (const fs::path& file : files) {
    for (art::DecoderMode mode :
         {art::DecoderMode::kClassic, art::DecoderMode::kStandard}) {
      SCOPED_TRACE(file.string() + (mode == art::DecoderMode::kClassic
                                        ? " classic"
                                        : " standard"));
      host::ArtFile art;
      ASSERT_TRUE(host::load_art_file(file.string(), &art, mode));
      EXPECT_FALSE(art.unreadable) << art.notice;
      EXPECT_GE(art.rows, 26);
      // Something was drawn: not every character blank.
      size_t drawn = 0;
      for (size_t i = 0; i < art.cells.size(); i += 2)
        drawn += art.cells[i] != 0 && art.cells[i] != ' ';
      EXPECT_GT(drawn, 10u);
      if (can_render) {
        EXPECT_EQ(host::export_png(file.string(), out, {}, 0, mode), 0);
      }
    }
  }
}

std::array<uint8_t, 3> colour(const host::ArtFile& art, int n) {
  return art.palette ? (*art.palette)[n] : pc::kStandardColours[n];
}

TEST(RealFormats, XbinRawAndInRunsShowTheSame) {
  const fs::path benches =
      corpus_dir() / "icy_tools" / "crates" / "icy_engine" / "benches" / "data";
  if (!fs::is_directory(benches / "xb_compressed"))
    GTEST_SKIP() << "no XBIN pairs at " << benches;
  std::map<std::string, fs::path> raw;
  for (const auto& entry :
       fs::directory_iterator(benches / "xb_uncompressed")) {
    std::string name = entry.path().stem().string();
    std::transform(name.begin(), name.end(), name.begin(), ::tolower);
    raw[name] = entry.path();
  }
  int pairs = 0;
  for (const auto& entry : fs::directory_iterator(benches / "xb_compressed")) {
    std::string name = entry.path().stem().string();
    std::transform(name.begin(), name.end(), name.begin(), ::tolower);
    if (!raw.count(name)) continue;
    SCOPED_TRACE(name);
    host::ArtFile packed, plain;
    ASSERT_TRUE(host::load_art_file(entry.path().string(), &packed));
    ASSERT_TRUE(host::load_art_file(raw[name].string(), &plain));
    ASSERT_EQ(packed.width, plain.width);
    ASSERT_EQ(packed.rows, plain.rows);
    ASSERT_EQ(packed.cells.size(), plain.cells.size());
    // The two were written by different tools, which give the colour that
    // does not show (the foreground of a blank, the background of a full
    // block) differently: the colours that show are the same.
    size_t differ = 0;
    for (size_t i = 0; i < packed.cells.size(); i += 2) {
      const uint8_t ch = packed.cells[i];
      const uint8_t a = packed.cells[i + 1], b = plain.cells[i + 1];
      const bool fore_shows = ch != ' ' && ch != 0 && ch != 0xFF;
      const bool back_shows = ch != 0xDB;
      differ +=
          ch != plain.cells[i] ||
          (fore_shows && colour(packed, a & 15) != colour(plain, b & 15)) ||
          (back_shows && colour(packed, a >> 4) != colour(plain, b >> 4));
    }
    EXPECT_EQ(differ, 0u);
    ++pairs;
  }
  EXPECT_GT(pairs, 0);
}

}  // namespace
