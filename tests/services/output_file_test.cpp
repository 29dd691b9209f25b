// Writing outputs: whatever sits at the path is respected, and a regular
// file is only ever replaced by a complete one.
#include "services/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using test_support::mode_of;
using test_support::read_text;
using test_support::write_bytes;

// The names in `dir`, to see that no temporary file is left behind.
std::vector<std::string> names_in(const fs::path& dir) {
  // Lists one level only: a subfolder shows as a name and its contents do not. The iterator's
  // order is unspecified, hence the sort.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class OutputFileTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (fs::temp_directory_path() / "pv-out-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so it needs the string's own buffer,
    // and dir_ can be set only afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  // Symbolic links are removed as links, without following them to their targets.
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// One row of the table, used in order: prepare sets the scene, the write runs on the path it
// returned, and check looks at the folder. An empty path from prepare skips the row.
struct PathCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  // Puts something at or around the output path; returns the path to write.
  std::function<fs::path(const fs::path& dir)> prepare;
  bool written;        // the write succeeds
  const char* reason;  // part of the message when it does not
  // What must hold afterwards; `dir` is the test's folder.
  std::function<void(const fs::path& dir)> check;
};

// Sixteen bytes with no zero among them, which the FIFO test relies on when it turns its buffer
// back into a string.
const std::string kBytes = "\x89PNG new picture";

// googletest finds this by the argument's namespace and prints the row's name; otherwise it would
// dump the struct's raw bytes.
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class Paths : public OutputFileTest,
              public testing::WithParamInterface<PathCase> {};

TEST_P(Paths, RespectWhatIsThere) {
  const PathCase& c = GetParam();
  const fs::path path = c.prepare(dir_);
  if (path.empty()) GTEST_SKIP() << "needs root for a device node";
  std::string why;
  EXPECT_EQ(pc::write_output_file(path.string(), kBytes, {}, &why), c.written)
      << why;
  if (!c.written) {
    // Only part of the message is compared, so the wording around the reason may change.
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
  c.check(dir_);
  // Looks only at the top of the test's folder; a row whose target lies deeper has to check that
  // folder itself.
  for (const std::string& name : names_in(dir_))
    EXPECT_EQ(name.find(".packview-"), std::string::npos) << "left " << name;
}

// Major number 1 is Linux's memory devices, where minor 3 is /dev/null and 7 is /dev/full. Making
// a node needs privilege, and a failure gives the empty path that skips the row.
fs::path device(const fs::path& dir, int minor) {
  const fs::path node = dir / "out.png";
  if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, minor)) != 0) return {};
  return node;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, Paths,
    testing::Values(
        PathCase{"NewFile",
                 [](const fs::path& d) { return d / "out.png"; }, true, "",
                 [](const fs::path& d) {
                   EXPECT_EQ(read_text(d / "out.png"), kBytes);
                   // The mask can be read only by setting it, so it is cleared for a moment and
                   // put straight back.
                   const mode_t mask = ::umask(0);
                   ::umask(mask);
                   // A new file gets the usual creation mode, not the tight one of a typical
                   // temporary file: with a mask of 022 that is 0644.
                   EXPECT_EQ(mode_of(d / "out.png") & 0777, 0666 & ~mask);
                 }},
        PathCase{"ModeKept",
                 [](const fs::path& d) {
                   write_bytes(d / "out.png", "old");
                   ::chmod((d / "out.png").c_str(), 0600);
                   return d / "out.png";
                 }, true, "",
                 [](const fs::path& d) {
                   EXPECT_EQ(read_text(d / "out.png"), kBytes);
                   // Compares the set-id and sticky bits too. Under a mask of 022 a newly created
                   // file would show 0644 here, so 0600 must come from the old file.
                   EXPECT_EQ(mode_of(d / "out.png") & 07777, 0600u);
                 }},
        PathCase{"SymlinkWrittenThrough",
                 [](const fs::path& d) {
                   fs::create_directory(d / "sub");
                   write_bytes(d / "sub" / "target.png", "old");
                   // A relative target is resolved from the link's own folder, not from the
                   // working directory.
                   fs::create_symlink("sub/target.png", d / "out.png");
                   return d / "out.png";
                 }, true, "",
                 [](const fs::path& d) {
                   // The link must still be a link: renaming a new file over out.png would have
                   // replaced it and left the target old.
                   EXPECT_TRUE(S_ISLNK(mode_of(d / "out.png")));
                   EXPECT_EQ(read_text(d / "sub" / "target.png"), kBytes);
                   // A temporary file left beside the target would be missed by the scan of the
                   // outer folder.
                   EXPECT_EQ(names_in(d / "sub"),
                             std::vector<std::string>{"target.png"});
                 }},
        PathCase{"DanglingSymlinkRefused",
                 [](const fs::path& d) {
                   fs::create_symlink("nowhere.png", d / "out.png");
                   return d / "out.png";
                 }, false, "symbolic link",
                 [](const fs::path& d) {
                   EXPECT_TRUE(S_ISLNK(mode_of(d / "out.png")));
                   // The refusal must come before anything is created through the link.
                   EXPECT_FALSE(fs::exists(d / "nowhere.png"));
                 }},
        // The name a fixed temporary file would take, here a link to a
        // file that must not be touched.
        PathCase{"OldPartialNameIgnored",
                 [](const fs::path& d) {
                   write_bytes(d / "victim", "keep");
                   // Opening this name for writing would follow the link and overwrite victim.
                   fs::create_symlink("victim", d / "out.png.partial");
                   return d / "out.png";
                 }, true, "",
                 [](const fs::path& d) {
                   EXPECT_EQ(read_text(d / "victim"), "keep");
                   EXPECT_EQ(read_text(d / "out.png"), kBytes);
                 }},
        PathCase{"LongestNames",
                 [](const fs::path& d) {
                   // 251 letters and the four of .png make 255 bytes, the longest name common
                   // Linux file systems take, so a temporary name made by lengthening this one
                   // would not fit.
                   return d / (std::string(251, 'n') + ".png");
                 }, true, "",
                 [](const fs::path& d) {
                   EXPECT_EQ(read_text(d / (std::string(251, 'n') + ".png")),
                             kBytes);
                 }},
        PathCase{"FolderRefused",
                 [](const fs::path& d) {
                   fs::create_directory(d / "out.png");
                   return d / "out.png";
                 }, false, "is a folder",
                 [](const fs::path& d) {
                   EXPECT_TRUE(fs::is_directory(d / "out.png"));
                 }},
        PathCase{"MissingFolder",
                 [](const fs::path& d) { return d / "none" / "out.png"; },
                 false, "no such file or directory",
                 [](const fs::path&) {}},
        PathCase{"FifoWithoutReaderRefusedAtOnce",
                 [](const fs::path& d) {
                   ::mkfifo((d / "out.png").c_str(), 0600);
                   // An ordinary open of a FIFO for writing blocks until a reader comes, and none
                   // does here, so such an open would hang the test.
                   return d / "out.png";
                 }, false, "no process is reading",
                 [](const fs::path& d) {
                   EXPECT_TRUE(S_ISFIFO(mode_of(d / "out.png")));
                 }},
        PathCase{"NullDeviceKept",
                 [](const fs::path& d) { return device(d, 3); }, true, "",
                 [](const fs::path& d) {
                   // A write that renames a new file into place would leave a regular file here.
                   EXPECT_TRUE(S_ISCHR(mode_of(d / "out.png")));
                 }},
        PathCase{"FullDeviceKeptAndReported",
                 [](const fs::path& d) { return device(d, 7); }, false,
                 "no space left on device",
                 [](const fs::path& d) {
                   // The device can be opened but fails each write for lack of space, so the error
                   // has to travel back from the writing itself.
                   EXPECT_TRUE(S_ISCHR(mode_of(d / "out.png")));
                 }}),
    [](const testing::TestParamInfo<PathCase>& info) {
      return std::string(info.param.name);
    });
// clang-format on

TEST_F(OutputFileTest, AFifoWithAReaderIsWrittenInPlace) {
  const fs::path fifo = dir_ / "out.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opened before the write so that a reader exists; without O_NONBLOCK this open would itself
  // wait for a writer.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::string why;
  EXPECT_TRUE(pc::write_output_file(fifo.string(), kBytes, {}, &why)) << why;
  // Zeroed and larger than the 16 bytes sent, so the text ends at a zero. So little fits in the
  // pipe's buffer, and one thread can write first and read afterwards.
  char got[64] = {};
  EXPECT_EQ(::read(reader, got, sizeof got),
            static_cast<ssize_t>(kBytes.size()));
  EXPECT_EQ(std::string(got), kBytes);
  ::close(reader);
  EXPECT_TRUE(S_ISFIFO(mode_of(fifo)));
}

TEST_F(OutputFileTest, TheSourceIsNeverOverwritten) {
  write_bytes(dir_ / "ART.ANS", "art");
  fs::create_symlink("ART.ANS", dir_ / "alias.png");
  // A hard link has a path of its own that resolves to nothing else, so comparing paths cannot
  // tell that it is the source; the file's identity can.
  fs::create_hard_link(dir_ / "ART.ANS", dir_ / "hard.png");
  pc::OutputOptions options;
  options.source = (dir_ / "ART.ANS").string();
  for (const char* name : {"ART.ANS", "alias.png", "hard.png"}) {
    std::string why;
    EXPECT_FALSE(
        pc::write_output_file((dir_ / name).string(), kBytes, options, &why))
        << name;
    EXPECT_NE(why.find("input file"), std::string::npos) << why;
  }
  EXPECT_EQ(read_text(dir_ / "ART.ANS"), "art");
}

TEST_F(OutputFileTest, NothingReplacedWithoutACommit) {
  write_bytes(dir_ / "out.png", "old");
  std::string why;
  {
    // The block ends this output's life with no commit, which must discard what was written.
    auto out = pc::OutputFile::open((dir_ / "out.png").string(), {}, &why);
    ASSERT_NE(out, nullptr) << why;
    ASSERT_TRUE(out->write("half a pic", &why)) << why;
    // Even during the write a reader of the path sees the old file whole.
    EXPECT_EQ(read_text(dir_ / "out.png"), "old");
  }
  EXPECT_EQ(read_text(dir_ / "out.png"), "old");
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"out.png"});
}

TEST_F(OutputFileTest, ALogIsWrittenInPlaceAsItGrows) {
  const fs::path log = dir_ / "frames.jsonl";
  // At 23 bytes it is longer than the 12 written below, so its tail would show if the file were
  // not emptied first.
  write_bytes(log, "an older and longer log");
  pc::OutputOptions options;
  options.replace_whole = false;
  std::string why;
  auto out = pc::OutputFile::open(log.string(), options, &why);
  ASSERT_NE(out, nullptr) << why;
  ASSERT_TRUE(out->write("{\"frame\":1}\n", &why)) << why;
  // Read before the commit: each line must reach the file as it is written, not wait in a buffer
  // or a temporary file.
  EXPECT_EQ(read_text(log), "{\"frame\":1}\n");
  EXPECT_TRUE(out->commit(&why)) << why;
}

}  // namespace
