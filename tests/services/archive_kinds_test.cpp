// Packs of every archive kind open as zips do: listed as a tree, their
// members read whole, under the same caps and with the same messages, and
// entered from within another pack.
#include "tests/support/archive_kinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "services/folder_source.h"
#include "services/zip_source.h"
#include "tests/support/pack_writer.h"
#include "tests/support/temp_dir.h"

namespace pc {
namespace {

using Members = std::vector<std::pair<std::string, std::string>>;

// Fifteen bytes that are not plain text: an escape, two bytes above 127 and a CR LF pair, so a
// reading that converts line ends or characters does not compare equal.
const std::string kOne = "\x1b[1;31m\xdb\xdb ONE\r\n";
// One byte repeated, so a packer can store it in far less than 3000 bytes, while the caps tested
// below count the unpacked size.
const std::string kTwo(3000, '\xb1');

const Members& pieces() {
  // Built on the first call, from a fixture or a test, when kOne and kTwo are already set.
  static const Members members = {{"ONE.ANS", kOne}, {"ART/TWO.ANS", kTwo}};
  return members;
}

// The buffer is sized from length() and filled by one read from offset 0. A short read fails the
// expectation but still returns, with zeros where bytes are missing.
std::string whole(DosStream& stream) {
  std::string bytes(static_cast<size_t>(stream.length()), '\0');
  EXPECT_EQ(stream.read_at(0, bytes.data(), bytes.size()),
            static_cast<int64_t>(bytes.size()));
  return bytes;
}

// A member that does not open comes back as text with the source's reason, so a table can hold
// contents and failures in one string column.
std::string read_member(DosSource& source, const std::string& name) {
  std::unique_ptr<DosStream> stream = source.open(name);
  if (!stream) return "<fail: " + source.why_unreadable(name) + ">";
  return whole(*stream);
}

// Folders get a trailing slash, so a comparison checks the kind of an entry along with its name.
std::vector<std::string> names(DosSource& source) {
  std::vector<std::string> listed;
  for (const DosLongEntry& entry : source.list_long())
    listed.push_back(entry.name +
                     (entry.kind == DosLongKind::kFolder ? "/" : ""));
  std::sort(listed.begin(), listed.end());  // in the pack's stored order
  return listed;
}

// The parameter is an extension with its dot, since it is appended straight to a stem. The fixture
// is built anew for each test, and so is its scratch folder.
class ArchiveKindsTest : public ::testing::TestWithParam<std::string> {
 protected:
  // The pack of this kind holding `members`; skips when no tool writes it.
  std::string make(const std::string& stem, const Members& members) {
    const auto path = scratch_ / (stem + GetParam());
    std::string why;
    // SetUp has already written a pack of this kind, so a failure here is a real one and not a
    // missing tool. The path is returned even then.
    if (!test_support::write_archive(path, members, &why)) ADD_FAILURE() << why;
    return path.string();
  }
  // Writes a trial pack first; a skip raised in SetUp keeps the test body from running at all.
  void SetUp() override {
    std::string why;
    if (!test_support::write_archive(scratch_ / ("probe" + GetParam()),
                                     pieces(), &why))
      GTEST_SKIP() << why;
  }
  test_support::TempDir scratch_{"kinds"};
};

TEST_P(ArchiveKindsTest, ListsAndOpensItsPiecesAsATree) {
  const std::string pack = make("pack", pieces());
  EXPECT_TRUE(is_zip_name(pack));
  std::string error;
  std::unique_ptr<DosSource> top = make_zip_tree_source(pack, &error);
  ASSERT_NE(top, nullptr) << error;
  EXPECT_EQ(names(*top), (std::vector<std::string>{"ART/", "ONE.ANS"}));
  EXPECT_EQ(read_member(*top, "ONE.ANS"), kOne);
  std::unique_ptr<DosSource> art = top->enter("ART", &error);
  ASSERT_NE(art, nullptr) << error;
  EXPECT_EQ(read_member(*art, "TWO.ANS"), kTwo);

  // The index's walk meets both, bytes and all.
  std::vector<std::string> met;
  PackWalk walk;
  // Gives 1 MiB for whatever path is asked, far above the 3000 bytes of the larger piece.
  walk.wanted = [](const std::string&) { return int64_t{1} << 20; };
  walk.member = [&](PackMember& member) {
    // The reason for being unreadable is glued to the size, so the plain "ART/TWO.ANS 3000"
    // expected below also proves that the reason is empty.
    met.push_back(member.path + " " + std::to_string(member.bytes.size()) +
                  member.unreadable);
  };
  ASSERT_TRUE(walk_pack(pack, walk, &error)) << error;
  std::sort(met.begin(), met.end());
  EXPECT_EQ(met,
            (std::vector<std::string>{
                "ART/TWO.ANS 3000", "ONE.ANS " + std::to_string(kOne.size())}));

  // A folder lists it as a pack, and enters it.
  std::unique_ptr<DosSource> folder =
      make_directory_source(scratch_.path().string());
  // Stays false both when the name is missing and when it is listed as another kind. The folder
  // also holds the probe pack from SetUp, so the listing is searched, not compared whole.
  bool listed = false;
  for (const DosLongEntry& entry : folder->list_long())
    if (entry.name == "pack" + GetParam())
      listed = entry.kind == DosLongKind::kPack;
  EXPECT_TRUE(listed);
  std::unique_ptr<DosSource> entered =
      folder->enter("pack" + GetParam(), &error);
  ASSERT_NE(entered, nullptr) << error;
  EXPECT_EQ(read_member(*entered, "ONE.ANS"), kOne);
}

TEST_P(ArchiveKindsTest, MembersPastTheCapsAreUnreadableWithTheZipMessages) {
  const std::string pack = make("caps", {{"BIG.ANS", kTwo}});
  const int64_t size = static_cast<int64_t>(kTwo.size());
  const int64_t plenty = int64_t{1} << 20;
  // Limits are the member's cap, then the whole pack's. Both include the limit itself: 3000 bytes
  // pass a cap of 3000 and fail one of 2999. With a single member both caps meet the same size,
  // and the other cap is left at 1 MiB so that only one can refuse.
  const std::vector<std::pair<ZipLimits, std::string>> cases = {
      {{size, plenty}, kTwo},
      {{size - 1, plenty}, "<fail: unpacks to more than 2999 bytes>"},
      {{plenty, size}, kTwo},
      {{plenty, size - 1}, "<fail: the pack unpacks to more than 2999 bytes>"},
  };
  for (const auto& [limits, read] : cases) {
    SCOPED_TRACE(std::to_string(limits.member_bytes) + " " +
                 std::to_string(limits.total_bytes));
    std::string error;
    std::unique_ptr<DosSource> top = make_zip_tree_source(pack, &error, limits);
    // A pack over its caps still opens; the refusal shows only when the member is read.
    ASSERT_NE(top, nullptr) << error;
    EXPECT_EQ(read_member(*top, "BIG.ANS"), read);
  }
}

TEST_P(ArchiveKindsTest, NoPackAtAllIsRefusedAsADamagedZip) {
  const auto path = scratch_ / ("broken" + GetParam());
  // The unnamed stream closes at the end of the statement, so the bytes are on disk before the
  // pack is opened.
  std::ofstream(path, std::ios::binary) << std::string(600, 'x');
  std::string error;
  EXPECT_EQ(make_zip_tree_source(path.string(), &error), nullptr);
  // Searching backwards from position 0 finds the text only at the very start. What follows the
  // parenthesis is left unchecked.
  EXPECT_EQ(error.rfind(path.string() + ": damaged zip (", 0), 0u) << error;
}

TEST_P(ArchiveKindsTest, APackWithinAZipEnters) {
  const std::string inner = make("inner", pieces());
  std::ifstream in(inner, std::ios::binary);
  // Stream buffer iterators copy the raw bytes, whitespace included; the empty braces are the end
  // iterator.
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  const std::string name = "INNER" + GetParam();
  const auto outer = scratch_ / "outer.zip";
  std::ofstream(outer, std::ios::binary)
      << test_support::zip_bytes({{name, bytes}, {"TOP.ANS", kOne}});
  std::string error;
  std::unique_ptr<DosSource> top = make_zip_tree_source(outer.string(), &error);
  ASSERT_NE(top, nullptr) << error;
  std::unique_ptr<DosSource> entered = top->enter(name, &error);
  ASSERT_NE(entered, nullptr) << error;
  EXPECT_EQ(read_member(*entered, "ONE.ANS"), kOne);

  // Opened by its path through both packs, as the collection's search does.
  std::unique_ptr<DosSource> collection = make_collection_source();
  // With .rar as the parameter the path ends in outer.zip/INNER.rar/ART/TWO.ANS: one pack, the
  // pack within it, then the folder and member.
  const std::string path = outer.string() + "/" + name + "/ART/TWO.ANS";
  EXPECT_EQ(read_member(*collection, path), kTwo);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ArchiveKindsTest,
    ::testing::ValuesIn(test_support::archive_kind_extensions()),
    [](const ::testing::TestParamInfo<std::string>& info) {
      // Test names may not hold dots, so .tar.gz becomes targz. The cast matters because isalnum
      // is undefined for negative values.
      std::string name;
      for (const char c : info.param)
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
      return name;
    });

TEST(PackKind, ByExtensionInAnyCase) {
  // Compression alone makes no pack: a.tar.gz counts, a.gz does not. An extension needs a stem in
  // the last part of the path, so .rar and dir/.tar.gz are none, and neither is a name ending in a
  // slash.
  const std::vector<std::pair<std::string, PackKind>> cases = {
      {"a.zip", PackKind::kZip},     {"A.LZH", PackKind::kLha},
      {"a.Lha", PackKind::kLha},     {"a.rar", PackKind::kRar},
      {"a.7Z", PackKind::kSevenZip}, {"a.tar", PackKind::kTar},
      {"a.tar.gz", PackKind::kTar},  {"a.TGZ", PackKind::kTar},
      {"a.tar.bz2", PackKind::kTar}, {"a.tbz", PackKind::kTar},
      {"a.tbz2", PackKind::kTar},    {"a.tar.xz", PackKind::kTar},
      {"a.txz", PackKind::kTar},     {"a.gz", PackKind::kNone},
      {"a.xz", PackKind::kNone},     {"a.r00", PackKind::kNone},
      {".rar", PackKind::kNone},     {"dir/.tar.gz", PackKind::kNone},
      {"a.7z/", PackKind::kNone},    {"a.ans", PackKind::kNone},
  };
  for (const auto& [name, kind] : cases) {
    EXPECT_EQ(pack_kind_for_name(name), kind) << name;
    EXPECT_EQ(is_zip_name(name), kind != PackKind::kNone) << name;
  }
}

}  // namespace
}  // namespace pc
