// Copying a piece's text in modern mode, headless: c in the viewer and F5
// in the menu hand the text to the frame log, with the frame after.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/headless_run.h"
#include "tests/support/menu_helpers.h"

namespace {

namespace fs = std::filesystem;
using headless_run::RunResult;
using headless_run::Script;
using test_support::TempDir;
using test_support::write_bytes;

// The frames whose log lines carry a copied text, and the texts.
struct Copies {
  std::vector<std::pair<int, std::string>> texts;
};

RunResult RunCopying(const fs::path& dir, Script& script, Copies* copies) {
  return headless_run::run_packview_reading(
      dir, script.text(), {"--modern"}, 60,
      [copies](const fs::path& log, RunResult& run) {
        headless_run::read_log(log, run);
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) {
          const test_support::Json j = test_support::parse_json(line);
          if (j.has("clipboard"))
            copies->texts.emplace_back(j["frame"].as_int(),
                                       j["clipboard"].string);
        }
      });
}

TEST(CopyText, CInTheViewerAndF5InTheMenuCopyThePiecesText) {
  TempDir dir{"copy"};
  const std::string data = std::string(PACKVIEW_TEST_DATA) + "/text/";
  fs::copy_file(data + "copy.ans", dir / "copy.ans");
  const std::string expected = test_support::read_text(data + "copy.txt");
  Script script;
  // The menu is up by frame 90: F5 there; then Enter, c in the viewer.
  script.wait(100).tap("f5").wait(20).tap("enter").wait(60).tap("c");
  script.wait(30).tap("esc").wait(60).tap("esc").wait(100);
  Copies copies;
  const RunResult run = RunCopying(dir.path(), script, &copies);
  ASSERT_EQ(run.status, 0) << run.stderr_text;
  ASSERT_EQ(copies.texts.size(), 2u);
  EXPECT_EQ(copies.texts[0].second, expected);
  EXPECT_EQ(copies.texts[1].second, expected);
  EXPECT_NE(
      headless_run::row_text(run.frame(copies.texts[0].first + 2), 23, 0, 79)
          .find("the text of copy.ans is copied"),
      std::string::npos);
  EXPECT_GT(copies.texts[1].first, 120);
}

}  // namespace
