// The real ANSImations of the corpus (PACKVIEW_CORPUS, or shared/corpus
// beside the sources): every .ans file the standard decoding finds to be an
// animation plays on a screen of 80x25 to its end, and where the screen
// never scrolled its last screen is the whole picture's first 25 rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "art/ansi_decoder.h"
#include "art/ansi_screen.h"
#include "art/art.h"
#include "art/sauce.h"

namespace art {
namespace {

namespace fs = std::filesystem;

fs::path corpus_dir() {
  const char* env = std::getenv("PACKVIEW_CORPUS");
  return env != nullptr
             ? fs::path(env)
             : fs::path(PACKVIEW_SOURCE_DIR) / ".." / "shared" / "corpus";
}

std::vector<fs::path> ansi_files() {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(corpus_dir(), ec), end;
       !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::string ext = it->path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    if (ext == ".ans") files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(RealAnimations, PlayToTheEndAndEndOnThePicture) {
  if (!fs::is_directory(corpus_dir()))
    GTEST_SKIP() << "no corpus at " << corpus_dir();
  int animations = 0, compared = 0;
  for (const fs::path& file : ansi_files()) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    const SauceInfo sauce = read_sauce(bytes.data(), bytes.size());
    const int width = sauce_ansi_width(sauce);
    std::vector<uint8_t> picture;
    const StandardArt whole =
        decode_standard(bytes.data(), sauce.data_length, width, picture);
    if (!whole.animated) continue;
    SCOPED_TRACE(file.string());
    ++animations;
    if (std::getenv("PACKVIEW_LIST_ANIMATIONS") != nullptr)
      std::cout << file.string() << '\n';
    // Played as it arrives, a few hundred bytes a frame.
    AnsiScreen screen(width, 25);
    size_t taken = 0;
    while (taken < sauce.data_length && !screen.state().ended) {
      const size_t upto = std::min(sauce.data_length, taken + 343);
      const size_t took = screen.feed(bytes.data() + taken, upto - taken,
                                      upto == sauce.data_length);
      ASSERT_TRUE(took > 0 || upto < sauce.data_length);
      taken += took;
    }
    if (screen.state().scrolled || whole.last_row >= 25) continue;
    ++compared;
    const std::vector<uint8_t>& cells = screen.cells();
    const size_t screen_bytes = std::min(cells.size(), picture.size());
    EXPECT_TRUE(std::equal(cells.begin(), cells.begin() + screen_bytes,
                           picture.begin()));
  }
  std::cout << animations << " animations, " << compared
            << " compared with the picture\n";
  EXPECT_GT(animations, 0);
}

}  // namespace
}  // namespace art
