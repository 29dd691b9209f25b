// Real art by people outside the project, when its folder sits beside the
// sources (shared/corpus next to the clone): every ANSI and BIN file in it
// is opened and scrolled through on the headless back-end. Many files to a
// run, so that one process opens a batch of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/support/hostile_support.h"

namespace hostile {
namespace {

constexpr int kBatches = 16;
constexpr int kViewRetraces = 50;

fs::path corpus_dir() {
  return fs::path(PACKVIEW_SOURCE_DIR) / ".." / "shared" / "corpus";
}

std::string lower(std::string s) {
  for (char& c : s) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  return s;
}

// Every *.ans and *.bin file of the corpus, in any letter case, sorted.
std::vector<fs::path> art_files() {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(corpus_dir(), ec), end;
       !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    const std::string ext = lower(it->path().extension().string());
    if (ext == ".ans" || ext == ".bin") files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

class RealArt : public testing::TestWithParam<int> {};

// One batch: the files linked into a folder under their own names, each
// opened, scrolled down, left; one in three with F6 pressed in the viewer.
TEST_P(RealArt, EveryFileOpensAndScrolls) {
  if (!fs::is_directory(corpus_dir())) {
    GTEST_SKIP() << "no corpus at " << corpus_dir();
  }
  const std::vector<fs::path> all = art_files();
  ASSERT_FALSE(all.empty());
  TempDir pack;
  std::set<std::string> taken;  // names already used, without letter case
  int count = 0;
  for (size_t i = GetParam(); i < all.size(); i += kBatches) {
    std::string name = all[i].filename().string();
    if (!taken.insert(lower(name)).second) {
      name = std::to_string(i) + "-" + name;
      taken.insert(lower(name));
    }
    fs::create_symlink(fs::absolute(all[i]), pack / name);
    ++count;
  }
  if (count == 0) GTEST_SKIP() << "nothing in this batch";

  Script script;
  script.wait(kMenuReady);
  std::vector<int> viewing;
  for (int i = 0; i < count; ++i) {
    if (i > 0) script.tap("down").wait(2);
    script.tap("enter").wait(2).press("down");
    viewing.push_back(script.now() + 1);
    if (i % 3 == 1) script.wait(10).tap("f6");
    script.wait(kViewRetraces).release("down").tap("esc").wait(4);
  }
  const int last_menu = script.now();
  script.tap("esc").wait(kSlideOut);

  std::vector<int> pick = viewing;
  pick.push_back(last_menu);
  const std::string screen = busy_screen();
  write_bytes(pack / ".screen", screen);
  ChildRun how = with_screen(pack / ".screen");
  how.whole_log = false;
  how.pick = pick;
  const RunResult run = run_child(pack.path(), script.text(), how);
  // Under the sanitizers a report ends the run with another status and
  // text on stderr.
  expect_clean_end(run, screen, {1, 2});
  ASSERT_EQ(run.frames.size(), pick.size());
  for (size_t i = 0; i < viewing.size(); ++i) {
    EXPECT_FALSE(is_menu(run.frames[i]))
        << "file " << i << " did not open (frame " << viewing[i] << ")";
  }
  // The walk ended on the last entry.
  const Frame& end = run.frames.back();
  ASSERT_TRUE(is_menu(end));
  const Menu menu = read_rows(end);
  EXPECT_EQ(menu.highlighted, std::min(count, 8) - 1);
}

INSTANTIATE_TEST_SUITE_P(Corpus, RealArt, testing::Range(0, kBatches));

}  // namespace
}  // namespace hostile
