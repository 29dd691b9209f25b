// The whole collection entered as a folder: pieces opened by the paths the
// index gives them, down through folders, packs (whose one top folder the
// folder view hides) and packs within packs, and back out again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "platform/pc.h"
#include "services/folder_source.h"
#include "services/zip_source.h"
#include "tests/support/art_fixtures.h"
#include "tests/support/temp_dir.h"

namespace pc {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;
using test_support::write_bytes;
using test_support::zip_of;

constexpr int kRead = O_READ_ONLY | O_BINARY_MODE;

std::string ReadAll(DosFiles& view, const std::string& name) {
  const int h = view.open_long(name.c_str(), kRead, 0);
  if (h < 0) return "(failed: " + view.open_failure() + ")";
  std::string out(static_cast<size_t>(view.filelength(h)), '\0');
  view.read(h, out.data(), static_cast<unsigned>(out.size()));
  view.close(h);
  return out;
}

TEST(CollectionPaths, OpenPiecesThroughFoldersPacksAndPacksInPacks) {
  TempDir dir("collection");
  const fs::path top = dir.path();
  fs::create_directories(top / "1996");
  write_bytes(top / "1996" / "LOOSE.ANS", "loose");
  const std::string deepest = zip_of({{"DEEPEST.ANS", "deepest"}});
  const std::string inner =
      zip_of({{"DEEP.ANS", "deep"}, {"IN2.ZIP", deepest}});
  // Everything lies in one folder, which the folder view of the pack hides;
  // the index names members with it.
  write_bytes(top / "1996" / "acid.zip",
              zip_of({{"ACID/ZII-1.ANS", "fire"},
                      {"ACID/NOT.ZIP", "not a zip"},
                      {"ACID/INNER.ZIP", inner},
                      {"ACID/LOCKED.ANS", "secret", false, true}}));
  write_bytes(top / "other.zip", zip_of({{"OTHER.ANS", "other"}}));
  const std::string acid = (top / "1996" / "acid.zip").string();

  DosFiles view;
  view.set_source(pc::make_directory_source(top.string()));
  view.set_label("top");
  ASSERT_EQ(view.enter_source("?zii", make_collection_source()), 0);
  EXPECT_EQ(view.path(), "top/?zii");
  EXPECT_TRUE(view.long_entries().empty());

  struct Case {
    std::string path, bytes;
  };
  const std::vector<Case> cases = {
      {(top / "1996" / "LOOSE.ANS").string(), "loose"},
      {acid + "/ACID/ZII-1.ANS", "fire"},
      {acid + "/ACID/INNER.ZIP/DEEP.ANS", "deep"},
      {acid + "/ACID/INNER.ZIP/IN2.ZIP/DEEPEST.ANS", "deepest"},
      // Back to a pack opened before, after another one.
      {(top / "other.zip").string() + "/OTHER.ANS", "other"},
      {acid + "/ACID/INNER.ZIP/DEEP.ANS", "deep"},
      {(top / "1996" / "GONE.ANS").string(), "(failed: no longer there)"},
      {acid + "/ACID/GONE.ANS", "(failed: no longer in its pack)"},
      {acid + "/ACID/INNER.ZIP/GONE.ANS", "(failed: no longer in its pack)"},
      {acid + "/ACID/LOCKED.ANS", "(failed: encrypted)"},
      {(top / "1996").string(), "(failed: not an ordinary file)"},
      {(top / "1996" / "LOOSE.ANS").string() + "/X.ANS",
       "(failed: no longer there)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReadAll(view, c.path), c.bytes) << c.path;
  const std::string bad = ReadAll(view, acid + "/ACID/NOT.ZIP/X.ANS");
  EXPECT_EQ(bad.rfind("(failed: damaged zip", 0), 0) << bad;

  ASSERT_EQ(view.leave(), 0);
  EXPECT_EQ(view.path(), "top");
  EXPECT_EQ(ReadAll(view, (top / "1996" / "LOOSE.ANS").string()), "(failed: )")
      << "a folder opens only what it lists";
}

}  // namespace
}  // namespace pc
