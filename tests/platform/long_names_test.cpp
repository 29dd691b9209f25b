// The long-name view of the files: listing with kinds, entering folders and
// packs (a pack within a pack too), leaving them, opening by long name.
#include <gtest/gtest.h>

#include <algorithm>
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

// Marks folders with "/" and packs with "@", so one string comparison checks both name and kind.
// Sorting frees the tests from the order the source lists in; it goes by bytes, so capitals come
// before small letters.
std::vector<std::string> Listing(DosFiles& view) {
  std::vector<std::string> out;
  for (const DosLongEntry& e : view.long_entries()) {
    const char* mark = e.kind == DosLongKind::kFolder ? "/"
                       : e.kind == DosLongKind::kPack ? "@"
                                                      : "";
    out.push_back(e.name + mark);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Opens the name in the folder or pack the view is in now. A failed open comes back as text in
// parentheses, so a mismatch in EXPECT_EQ prints the reason instead of just a wrong value.
std::string ReadAll(DosFiles& view, const std::string& name) {
  const int h = view.open_long(name.c_str(), kRead, 0);
  if (h < 0) return "(failed: " + view.open_failure() + ")";
  std::string out(static_cast<size_t>(view.filelength(h)), '\0');
  view.read(h, out.data(), static_cast<unsigned>(out.size()));
  view.close(h);
  return out;
}

// Builds a small tree of plain, nested and dot-named entries anew for each test. dir_ is
// initialised from temp_ and so must be declared after it; view_ comes last and is therefore
// destroyed first.
class LongNames : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "Sub folder" / "deeper");
    fs::create_directories(dir_ / ".hidden folder");
    write_bytes(dir_ / "A very long name.ans", "long");
    write_bytes(dir_ / ".dot file.ans", "hidden");
    write_bytes(dir_ / "Sub folder" / "inner piece.ans", "inner");
    const std::string inner_zip =
        zip_of({{"deep in the inner pack.ans", "deepest"}});
    // The third field sets the zip's UTF-8 flag on that one name. The __MACOSX and .hidden members
    // are there to be left out of listings, and the two names ending in a slash are folder entries
    // of their own.
    write_bytes(dir_ / "outer.zip",
                zip_of({{"group/", ""},
                        {"group/one.ans", "one"},
                        {"D\xc3\xa9j\xc3\xa0 vu.ans", "utf", true},
                        {"unflagged caf\xc3\xa9.ans", "cp437"},
                        {"inner.ZIP", inner_zip},
                        {"__MACOSX/._one.ans", "fork"},
                        {".hidden/x.ans", "x"},
                        {"empty folder/", ""}}));
    // Several tests write more files after this point and expect to find them, so the source must
    // not fix its view of the folder here.
    view_.set_source(pc::make_directory_source(dir_.string()));
    view_.set_label("top");
  }

  TempDir temp_{"long"};
  fs::path dir_ = temp_.path();
  DosFiles view_;
};

TEST_F(LongNames, ListsFilesFoldersAndPacksWithoutDotFiles) {
  EXPECT_EQ(Listing(view_),
            (std::vector<std::string>{"A very long name.ans", "Sub folder/",
                                      "outer.zip@"}));
  EXPECT_EQ(ReadAll(view_, "A very long name.ans"), "long");
  EXPECT_EQ(view_.path(), "top");
}

TEST_F(LongNames, EntersAndLeavesFoldersAndPacksWithinPacks) {
  // ASSERT rather than EXPECT on moves: a failed one would leave the view elsewhere and make the
  // checks after it meaningless.
  ASSERT_EQ(view_.enter("Sub folder"), 0);
  EXPECT_EQ(view_.path(), "top/Sub folder");
  EXPECT_EQ(Listing(view_),
            (std::vector<std::string>{"deeper/", "inner piece.ans"}));
  EXPECT_EQ(ReadAll(view_, "inner piece.ans"), "inner");
  ASSERT_EQ(view_.leave(), 0);

  ASSERT_EQ(view_.enter("outer.zip"), 0);
  // inner.ZIP carries the pack mark, so the ending counts in capitals too.
  EXPECT_EQ(Listing(view_),
            (std::vector<std::string>{"D\xc3\xa9j\xc3\xa0 vu.ans",
                                      "empty folder/", "group/", "inner.ZIP@",
                                      "unflagged caf\xc3\xa9.ans"}));
  EXPECT_EQ(ReadAll(view_, "D\xc3\xa9j\xc3\xa0 vu.ans"), "utf");
  ASSERT_EQ(view_.enter("group"), 0);
  EXPECT_EQ(Listing(view_), (std::vector<std::string>{"one.ans"}));
  EXPECT_EQ(ReadAll(view_, "one.ans"), "one");
  ASSERT_EQ(view_.leave(), 0);
  // No member lies in this folder; its own entry in the zip is all that makes it exist.
  ASSERT_EQ(view_.enter("empty folder"), 0);
  EXPECT_TRUE(Listing(view_).empty());
  ASSERT_EQ(view_.leave(), 0);
  ASSERT_EQ(view_.enter("inner.ZIP"), 0);
  EXPECT_EQ(view_.path(), "top/outer.zip/inner.ZIP");
  EXPECT_EQ(ReadAll(view_, "deep in the inner pack.ans"), "deepest");

  ASSERT_EQ(view_.leave(), 0);
  ASSERT_EQ(view_.leave(), 0);
  EXPECT_EQ(view_.leave(), -1) << "the top has nothing above it";
  EXPECT_EQ(view_.path(), "top");
}

// A zip's names are UTF-8 where its flag says so, code page 437 otherwise,
// whatever the bytes look like; the host's names are UTF-8 where they read so.
TEST_F(LongNames, NamesAreUtf8AsTheHostOrTheFlagSays) {
  write_bytes(dir_ / "D\xc3\xa9j\xc3\xa0.ans", "x");
  // 0x82 and 0x85 are the same two accented letters in code page 437. In UTF-8 both are
  // continuation bytes with no lead byte before them, so this name cannot read as UTF-8.
  write_bytes(dir_ / "D\x82j\x85.ans", "x");
  // Gives 1 or 0 for the entry's flag and -1 when the name is not listed, so a missing file is not
  // mistaken for one that isn't UTF-8.
  auto utf8_of = [this](const std::string& name) {
    for (const DosLongEntry& e : view_.long_entries())
      if (e.name == name) return e.utf8 ? 1 : 0;
    return -1;
  };
  EXPECT_EQ(utf8_of("D\xc3\xa9j\xc3\xa0.ans"), 1);
  EXPECT_EQ(utf8_of("D\x82j\x85.ans"), 0);
  // Plain ASCII would be valid UTF-8 as well, yet the flag stays off for it.
  EXPECT_EQ(utf8_of("A very long name.ans"), 0);
  ASSERT_EQ(view_.enter("outer.zip"), 0);
  EXPECT_EQ(utf8_of("D\xc3\xa9j\xc3\xa0 vu.ans"), 1);
  // C3 A9 would read as UTF-8, but without the zip's flag it counts as two code page 437
  // characters.
  EXPECT_EQ(utf8_of("unflagged caf\xc3\xa9.ans"), 0);
}

TEST_F(LongNames, WhatCannotBeEnteredOrOpenedSaysWhy) {
  write_bytes(dir_ / "broken.zip", "PK\x03\x04 not really");
  EXPECT_EQ(view_.enter("broken.zip"), -1);
  EXPECT_NE(view_.open_failure().find("damaged zip"), std::string::npos)
      << view_.open_failure();
  EXPECT_EQ(view_.enter("A very long name.ans"), -1);
  EXPECT_EQ(view_.enter("no such folder"), -1);
  EXPECT_EQ(view_.open_long("Sub folder", kRead, 0), -1);
  // Dot files are not merely unlisted: asking by the exact name fails too.
  EXPECT_EQ(view_.open_long(".dot file.ans", kRead, 0), -1);
  EXPECT_EQ(view_.path(), "top");
}

TEST_F(LongNames, NestingStopsAtThirtyTwoLevels) {
  fs::path deep = dir_;
  // One folder more than may be entered, so the 33rd enter is refused by the limit and not because
  // the folder is missing.
  for (int i = 0; i < 33; ++i) deep /= "d";
  fs::create_directories(deep);
  for (int i = 0; i < 32; ++i) ASSERT_EQ(view_.enter("d"), 0) << i;
  EXPECT_EQ(view_.enter("d"), -1);
  EXPECT_EQ(view_.open_failure(), "folders and packs nested too deep");
  EXPECT_EQ(view_.leave(), 0);
}

TEST_F(LongNames, APackWithinAPackKeepsTheCaps) {
  // The inner pack's member claims more than a member may unpack to.
  ZipLimits small;
  small.member_bytes = 1 << 10;
  std::string error;
  write_bytes(dir_ / "caps.zip",
              zip_of({{"inner.zip", zip_of({{"big.ans", std::string(4096, 'x')},
                                            {"small.ans", "ok"}})}}));
  std::unique_ptr<DosSource> outer =
      make_zip_tree_source((dir_ / "caps.zip").string(), &error);
  ASSERT_TRUE(outer) << error;
  std::unique_ptr<DosSource> inner = outer->enter("inner.zip", &error);
  ASSERT_TRUE(inner) << error;
  EXPECT_TRUE(inner->open("small.ans"));
  // With caps too small for the inner pack itself, it cannot be entered.
  std::unique_ptr<DosSource> capped =
      make_zip_tree_source((dir_ / "caps.zip").string(), &error, small);
  // The outer pack still opens under the 1024-byte cap; the cap bites only when inner.zip, as a
  // member, has to be unpacked.
  ASSERT_TRUE(capped) << error;
  std::string why;
  EXPECT_FALSE(capped->enter("inner.zip", &why));
  EXPECT_NE(why.find("more than"), std::string::npos) << why;
}

// Packs entered within packs hold their bytes in one budget from the pack
// on disk down: at the budget the last one enters and its piece opens, one
// byte below it the last one is refused with the reason; what a pack left
// held goes back.
TEST_F(LongNames, PacksWithinPacksHoldAtMostTheStacksBudget) {
  const std::string in2 = zip_of({{"PIECE.ANS", "piece"}});
  const std::string in1 = zip_of({{"in2.zip", in2}});
  write_bytes(dir_ / "stack.zip", zip_of({{"in1.zip", in1}}));
  // Only the packs unpacked from other packs count: in1 and in2 together, not stack.zip, which
  // lies on disk. One byte less still admits in1 but leaves too little for in2 beside it.
  const auto most = static_cast<int64_t>(in1.size() + in2.size());
  for (const int64_t held : {most, most - 1}) {
    SCOPED_TRACE(held);
    ZipLimits limits;
    limits.held_bytes = held;
    std::string why;
    std::unique_ptr<DosSource> top =
        make_zip_tree_source((dir_ / "stack.zip").string(), &why, limits);
    ASSERT_TRUE(top) << why;
    std::unique_ptr<DosSource> first = top->enter("in1.zip", &why);
    ASSERT_TRUE(first) << why;
    std::unique_ptr<DosSource> second = first->enter("in2.zip", &why);
    if (held == most) {
      ASSERT_TRUE(second) << why;
      EXPECT_TRUE(second->open("PIECE.ANS"));
      // Left, it gives back what it held: it enters again.
      second.reset();
      // The reset has to come first: assignment alone would run enter while the old in2 was still
      // held, needing room for in1 and two copies of in2.
      second = first->enter("in2.zip", &why);
      EXPECT_TRUE(second) << why;
    } else {
      EXPECT_FALSE(second);
      // The message names the whole budget, not the part still free after in1.
      EXPECT_EQ(why, "more than " + std::to_string(held) +
                         " bytes to hold at once with the packs it lies in");
    }
  }
}

}  // namespace
}  // namespace pc
