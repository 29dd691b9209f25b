/*
 * Puts real files, links and special nodes into a scratch folder with plain POSIX calls, then
 * looks at that folder through a DosFiles view. Searches and opens share one listing, which the
 * view takes when it is first needed and keeps until its source is set again; tests therefore
 * create their files before the first search, or change them after it on purpose. Searching gives
 * short names, opening one gives a handle, and the handle is read, moved and closed. The tests pin
 * names, handle errors, text translation and sizes beyond 16 and 32 bits.
 */
#include "platform/dos_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/dos_names.h"
#include "platform/pc.h"
#include "services/folder_source.h"
#include "tests/platform/dos_view_helpers.h"
#include "tests/support/temp_dir.h"

namespace pc {
namespace {

// Short names for the two flags passed in nearly every open here: access in the call, then the
// default mode that applies when access names none.
constexpr int kRead = O_READ_ONLY;
constexpr int kBinary = O_BINARY_MODE;

class DosFilesTest : public ::testing::Test {
 protected:
  // Setting the source before the files exist does no harm, because the folder is read at the
  // first look and not here.
  void SetUp() override { view_.set_source(pc::make_directory_source(dir_)); }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  // Writes past the view, straight to the disk, replacing what was there. A failed ASSERT leaves
  // this helper but not the calling test, which goes on with the failure recorded.
  void write(const std::string& name, const std::string& bytes) {
    const int fd =
        ::open(path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  }

  // The target is stored as given and need not exist. A relative one is resolved from the folder
  // holding the link, so a bare name means a neighbour in the scratch folder.
  void link(const std::string& target, const std::string& name) {
    ASSERT_EQ(::symlink(target.c_str(), path(name).c_str()), 0) << name;
  }

  std::vector<std::string> search(const char* pattern) {
    return search_view(view_, pattern);
  }

  // The whole file through the view, or "<fail>" when it does not open.
  std::string slurp(const char* name, int access = kRead | kBinary,
                    unsigned chunk = 4096) {
    return read_through_view(view_, name, access, chunk);
  }

  // The order of these members matters: dir_ is built from scratch_, and on the way out the view
  // goes first, before the folder it looks into.
  test_support::TempDir scratch_{"files"};
  std::string dir_ = scratch_.path().string();
  DosFiles view_;
};

TEST_F(DosFilesTest, ListsOrdinaryFilesOnlySortedWithDosNames) {
  write("b.ans", "bb");
  write("A.ANS", "a");
  write("c.bin", "");
  write("My Art.ANS", "art");
  write("long name.ansi", "");
  write("100%.ans", "pct");
  write(".hidden.ans", "");
  ASSERT_EQ(::mkdir(path("D.ANS").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo(path("F.ANS").c_str(), 0644), 0);
  // One link of each kind: to an ordinary file, to nothing, to itself, to a device and to a
  // directory. Only the first leads to an ordinary file, so only L.ANS may be listed.
  link("b.ans", "L.ANS");
  link("nowhere", "X.ANS");
  link("Y.ANS", "Y.ANS");
  link("/dev/zero", "Z.ANS");
  link("D.ANS", "DL.ANS");

  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sock_path = path("S.ANS");
  // A socket address has a short fixed field for the path, so a long scratch path must fail here
  // and not overrun the copy, which includes the closing NUL.
  ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, sock_path.c_str(), sock_path.size() + 1);
  // Binding is what creates the node S.ANS in the folder.
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

  struct Row {
    const char* real;
    const char* short_name;
    int64_t size;
  };
  // clang-format off
  const Row expected[] = {
      {"100%.ans",       "100%.ANS",     3},
      {"A.ANS",          "A.ANS",        1},
      {"L.ANS",          "L.ANS",        2},  // the link's target
      {"My Art.ANS",     "MYART~1.ANS",  3},
      {"b.ans",          "B.ANS",        2},
      {"c.bin",          "C.BIN",        0},
      {"long name.ansi", "LONGNA~1.ANS", 0},
  };
  // clang-format on
  const std::vector<DosEntry>& entries = view_.entries();
  // Must stop the test on a mismatch, as the loop below indexes `expected` by the entries' count.
  ASSERT_EQ(entries.size(), std::size(expected));
  for (size_t i = 0; i < entries.size(); ++i) {
    // The order is by byte value of the real name: digits, then capitals, then small letters, so
    // My Art.ANS comes before b.ans.
    EXPECT_EQ(entries[i].real_name, expected[i].real);
    EXPECT_EQ(entries[i].short_name, expected[i].short_name);
    EXPECT_EQ(entries[i].size, expected[i].size);
  }

  // Patterns go by the real name: long name.ansi is no ANSI file, whatever
  // its alias says.
  EXPECT_EQ(search("*.ANS"),
            (std::vector<std::string>{"100%.ANS", "A.ANS", "L.ANS",
                                      "MYART~1.ANS", "B.ANS"}));
  EXPECT_EQ(search("*.bin"), std::vector<std::string>{"C.BIN"});
  EXPECT_EQ(search("*.XYZ"), std::vector<std::string>{});
  ffblk blk;
  ASSERT_EQ(view_.findfirst("My*", &blk, FA_NORMAL), 0);
  EXPECT_EQ(blk.ff_fsize, 3);
  // Asked twice, since a finished search has to stay finished and not start again.
  EXPECT_EQ(view_.findnext(&blk), -1);
  EXPECT_EQ(view_.findnext(&blk), -1);

  // A file opens by its short name in either case and also by its real name.
  EXPECT_EQ(slurp("MYART~1.ANS"), "art");
  EXPECT_EQ(slurp("myart~1.ans"), "art");
  EXPECT_EQ(slurp("My Art.ANS"), "art");
  EXPECT_EQ(slurp("100%.ANS"), "pct");
  EXPECT_EQ(slurp("L.ANS"), "bb");
  for (const char* not_in_view :
       {"D.ANS", "F.ANS", "S.ANS", "X.ANS", "Y.ANS", "Z.ANS", "DL.ANS",
        ".hidden.ans", "NOTHING.ANS", "", "../b.ans", "./b.ans", "*.ANS"}) {
    // Whatever the listing left out cannot be opened by name either. Names with a path are refused
    // even where they lead to a listed file, as ./b.ans does, and a pattern is not expanded.
    EXPECT_EQ(view_.open(not_in_view, kRead, kBinary), -1) << not_in_view;
  }
  ::close(sock);
}

// Needs a file system that tells case apart. The three names are one name to DOS, so the first in
// sorted order keeps CASE.ANS and the others get numbered tails.
TEST_F(DosFilesTest, NamesDifferingInCaseEachOpenTheirOwnFile) {
  write("Case.ans", "upper");
  write("case.ans", "lower");
  write("CASE.ANS", "all");
  EXPECT_EQ(search("*.ans"),
            (std::vector<std::string>{"CASE.ANS", "CASE~1.ANS", "CASE~2.ANS"}));
  EXPECT_EQ(slurp("CASE.ANS"), "all");  // sorted: CASE < Case < case
  EXPECT_EQ(slurp("CASE~1.ANS"), "upper");
  EXPECT_EQ(slurp("CASE~2.ANS"), "lower");
  // The exact real name, when it is no short name, finds its own file.
  EXPECT_EQ(slurp("case.ans"), "lower");
}

TEST_F(DosFilesTest, StrangeNamesArePlainData) {
  // Control bytes, escape sequences, UTF-8, option-like names, format directives and shell
  // characters. The last name is 251 + 4 = 255 bytes, the usual limit for one name. The literal
  // after \x9B is split because the 2 would otherwise be read as a further hex digit.
  const std::vector<std::string> names = {
      "\x1B[2J\x1B[31m.ans",
      "bell\x07.ans",
      "csi\x9B"
      "2J.ans",
      "\xC3\xA9t\xC3\xA9.ans",
      "-rf.ans",
      "--help.ans",
      "%s%n%s%n.ans",
      "a b c.ans",
      "quote\"'`$(x).ans",
      std::string(251, 'n') + ".ans",
  };
  // Each file holds its own real name, so that reading it back tells which file a short name
  // really opened.
  for (const std::string& n : names) write(n, n);
  const std::vector<std::string> found = search("*.ANS");
  ASSERT_EQ(found.size(), names.size());
  std::set<std::string> unique;
  for (const std::string& short_name : found) {
    EXPECT_TRUE(fits_8_3(short_name)) << short_name;
    // insert() reports false for a name already in the set, which would mean two files sharing one
    // alias.
    EXPECT_TRUE(unique.insert(short_name).second) << short_name;
  }
  // Each short name opens the file it was reported for.
  for (const DosEntry& e : view_.entries()) {
    EXPECT_EQ(slurp(e.short_name.c_str()), e.real_name) << e.short_name;
  }
}

// Three searches are advanced in turn, so the place reached has to belong to the caller's block:
// one position shared in the view would make them skip or repeat names.
TEST_F(DosFilesTest, SearchesRunSideBySide) {
  for (const char* n : {"A.ANS", "B.ANS", "C.BIN", "D.ANS"}) write(n, "");
  ffblk ans;
  ffblk bin;
  ffblk all;
  ASSERT_EQ(view_.findfirst("*.ANS", &ans, FA_NORMAL), 0);
  ASSERT_EQ(view_.findfirst("*.BIN", &bin, FA_NORMAL), 0);
  ASSERT_EQ(view_.findfirst("*.*", &all, FA_NORMAL), 0);
  EXPECT_STREQ(ans.ff_name, "A.ANS");
  EXPECT_STREQ(bin.ff_name, "C.BIN");
  EXPECT_STREQ(all.ff_name, "A.ANS");
  // This search ends while the other two are under way, which must not end them.
  EXPECT_EQ(view_.findnext(&bin), -1);
  ASSERT_EQ(view_.findnext(&ans), 0);
  EXPECT_STREQ(ans.ff_name, "B.ANS");
  ASSERT_EQ(view_.findnext(&all), 0);
  EXPECT_STREQ(all.ff_name, "B.ANS");
  ASSERT_EQ(view_.findnext(&ans), 0);
  EXPECT_STREQ(ans.ff_name, "D.ANS");
  EXPECT_EQ(view_.findnext(&ans), -1);

  ffblk garbage;
  // A block that no findfirst filled in has to be turned down, not followed to wherever its bytes
  // point.
  std::memset(&garbage, 0xA5, sizeof garbage);
  EXPECT_EQ(view_.findnext(&garbage), -1);
}

TEST_F(DosFilesTest, ListingIsKeptForTheRun) {
  write("A.ANS", "a");
  write("B.ANS", "b");
  // This first search is what takes the listing; the changes after it must not show.
  EXPECT_EQ(search("*.ANS").size(), 2u);
  write("C.ANS", "c");
  ASSERT_EQ(::unlink(path("B.ANS").c_str()), 0);
  EXPECT_EQ(search("*.ANS"), (std::vector<std::string>{"A.ANS", "B.ANS"}));
  // Two different reasons to fail: B.ANS is listed but gone from the disk, C.ANS is on the disk
  // but not listed.
  EXPECT_EQ(view_.open("B.ANS", kRead, kBinary), -1);
  EXPECT_EQ(view_.open("C.ANS", kRead, kBinary), -1);
  // Setting the source again, even to the same folder, drops the old listing.
  view_.set_source(pc::make_directory_source(dir_));
  EXPECT_EQ(search("*.ANS"), (std::vector<std::string>{"A.ANS", "C.ANS"}));
}

TEST_F(DosFilesTest, FilesSwappedAfterTheListingDoNotOpen) {
  struct Case {
    const char* name;
    // Turns the file at `path` into something else; a plain function pointer is enough as the
    // lambdas capture nothing.
    void (*swap)(const std::string& path);
  };
  const Case cases[] = {
      {"GONE.ANS", [](const std::string& p) { ::unlink(p.c_str()); }},
      {"FIFO.ANS",
       [](const std::string& p) {
         ::unlink(p.c_str());
         ::mkfifo(p.c_str(), 0644);  // an open that blocked would hang here
       }},
      {"DIR.ANS",
       [](const std::string& p) {
         ::unlink(p.c_str());
         ::mkdir(p.c_str(), 0755);
       }},
      {"LOOP.ANS",
       [](const std::string& p) {
         ::unlink(p.c_str());
         ::symlink(p.c_str(), p.c_str());
       }},
      {"ZERO.ANS",
       [](const std::string& p) {
         ::unlink(p.c_str());
         ::symlink("/dev/zero", p.c_str());
       }},
  };
  for (const Case& c : cases) write(c.name, "data");
  // Takes the listing while all the files are still ordinary. Without this the swapped ones would
  // merely be missing from it, and the check made at open would go untested.
  ASSERT_EQ(view_.entries().size(), std::size(cases));
  for (const Case& c : cases) {
    c.swap(path(c.name));
    EXPECT_EQ(view_.open(c.name, kRead, kBinary), -1) << c.name;
  }
}

// Listing a file needs no right to read it, so the file is found and the refusal comes at open.
TEST_F(DosFilesTest, UnreadableFileDoesNotOpen) {
  write("LOCKED.ANS", "secret");
  ASSERT_EQ(::chmod(path("LOCKED.ANS").c_str(), 0), 0);
  if (::geteuid() != 0) {
    ASSERT_EQ(search("*.ANS"), std::vector<std::string>{"LOCKED.ANS"});
    EXPECT_EQ(view_.open("LOCKED.ANS", kRead, kBinary), -1);
    return;
  }
  // Root reads any mode, so the look comes from an ordinary user.
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  // The change of user cannot be undone, so it is made in a child process, which reports back by
  // exit code: 0 when the file was listed and refused, 1 when not, 2 when the user could not be
  // changed.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first, because after setuid the process may no longer change it. _exit leaves
    // without running the parent's destructors and exit handlers a second time.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    // A new view, so that the listing too is made with the ordinary user's rights.
    DosFiles view;
    view.set_source(pc::make_directory_source(dir_));
    const bool listed = view.entries().size() == 1;
    const bool refused = view.open("LOCKED.ANS", kRead, kBinary) == -1;
    ::_exit(listed && refused ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot become another user";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Text mode turns CR LF into LF, keeps a lone CR and ends at 0x1A. So b CR CR LF comes out as b CR
// LF, losing one CR, and the 20 raw bytes become 11.
TEST_F(DosFilesTest, TextAndBinaryModes) {
  const std::string raw =
      "a\r\nb\r\r\nc\rd\n\r\ne\x1A"
      "after";
  const std::string text = "a\nb\r\nc\rd\n\ne";
  write("T.TXT", raw);
  // A mode named in `access` wins over `fmode`; with neither given the file is read as text.
  struct Case {
    int access;
    int fmode;
    bool text;
  };
  // clang-format off
  const Case cases[] = {
      {kRead,                 O_BINARY_MODE, false},
      {kRead,                 O_TEXT_MODE,   true},
      {kRead,                 0,             true},
      {kRead | O_BINARY_MODE, O_TEXT_MODE,   false},
      {kRead | O_TEXT_MODE,   O_BINARY_MODE, true},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Every chunk size, so that a CR at the end of a chunk meets its LF.
    for (unsigned chunk = 1; chunk <= raw.size() + 1; ++chunk) {
      const int h = view_.open("T.TXT", c.access, c.fmode);
      ASSERT_GE(h, 0);
      std::string got;
      std::vector<char> buffer(chunk);
      int n;
      // A result of 0 ends the loop, so a read that meets a CR to be dropped has to go on to the
      // next byte: with chunks of 1, returning 0 there would cut the text short.
      while ((n = view_.read(h, buffer.data(), chunk)) > 0) {
        ASSERT_LE(static_cast<unsigned>(n), chunk);
        got.append(buffer.data(), n);
      }
      EXPECT_EQ(n, 0);
      EXPECT_EQ(got, c.text ? text : raw) << "access " << c.access << " fmode "
                                          << c.fmode << " chunk " << chunk;
      EXPECT_EQ(view_.read(h, buffer.data(), chunk), 0);  // still the end
      view_.close(h);
    }
  }
}

TEST_F(DosFilesTest, HandlesSeekAndLength) {
  write("F.BIN", "0123456789");
  const int h = view_.open("F.BIN", kRead, kBinary);
  const int h2 = view_.open("F.BIN", kRead, kBinary);
  ASSERT_GE(h, 0);
  ASSERT_GE(h2, 0);
  EXPECT_NE(h, h2);
  char buf[16] = {};
  EXPECT_EQ(view_.filelength(h), 10);
  EXPECT_EQ(view_.lseek(h, 7, SEEK_FROM_START), 7);
  EXPECT_EQ(view_.read(h, buf, 16), 3);
  EXPECT_EQ(std::string(buf, 3), "789");
  EXPECT_EQ(view_.read(h, buf, 16), 0);
  EXPECT_EQ(view_.lseek(h, -4, SEEK_FROM_END), 6);
  EXPECT_EQ(view_.lseek(h, 1, SEEK_FROM_CURRENT), 7);
  // From position 7 this would land on -1, before the start.
  EXPECT_EQ(view_.lseek(h, -8, SEEK_FROM_CURRENT), -1);
  EXPECT_EQ(view_.lseek(h, 0, 3), -1);
  EXPECT_EQ(view_.lseek(h, 100, SEEK_FROM_START), 100);  // past the end
  EXPECT_EQ(view_.read(h, buf, 16), 0);
  EXPECT_EQ(view_.lseek(h, INT64_MAX, SEEK_FROM_START), INT64_MAX);
  EXPECT_EQ(view_.read(h, buf, 16), 0);
  // The position is at the largest 64-bit value, so one more would overflow; it must fail and not
  // wrap.
  EXPECT_EQ(view_.lseek(h, 1, SEEK_FROM_CURRENT), -1);
  // INT64_MAX + INT64_MIN is -1, a sum that fits but lies before the start.
  EXPECT_EQ(view_.lseek(h, INT64_MIN, SEEK_FROM_CURRENT), -1);
  EXPECT_EQ(view_.read(h2, buf, 4), 4);  // each handle has its position
  EXPECT_EQ(std::string(buf, 4), "0123");
  EXPECT_EQ(view_.read(h2, nullptr, 4), -1);
  EXPECT_EQ(view_.close(h), 0);
  EXPECT_EQ(view_.close(h), -1);
  // The handle just closed and numbers not in use, tried while h2 is still open.
  for (int bad : {h, -1, 0, 4, 99999}) {
    EXPECT_EQ(view_.read(bad, buf, 1), -1) << bad;
    EXPECT_EQ(view_.lseek(bad, 0, SEEK_FROM_START), -1) << bad;
    EXPECT_EQ(view_.filelength(bad), -1) << bad;
  }
  EXPECT_EQ(view_.close(h2), 0);
  // 3 bytes through h and 4 through h2; reads at the end and failed reads add nothing.
  EXPECT_EQ(view_.bytes_read(), 7u);
}

TEST_F(DosFilesTest, SparseFourGibibyteFileHasItsWholeLength) {
  // 2 to the power 32, whose low 32 bits are zero: a length kept in 32 bits would come out as 0.
  constexpr int64_t kLength = int64_t{4} << 30;
  write("BIG.ANS", "");
  const int fd = ::open(path("BIG.ANS").c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  if (::ftruncate(fd, kLength) != 0) {
    ::close(fd);
    GTEST_SKIP() << "no 4 GiB sparse files here";
  }
  // Writes 7 bytes at 128 before the end; the rest stays a hole, so hardly any disk is used.
  ASSERT_EQ(::pwrite(fd, "SAUCE00", 7, kLength - 128), 7);
  ::close(fd);

  ffblk blk;
  ASSERT_EQ(view_.findfirst("*.ANS", &blk, FA_NORMAL), 0);
  EXPECT_EQ(blk.ff_fsize, kLength);
  const int h = view_.open(blk.ff_name, kRead, kBinary);
  ASSERT_GE(h, 0);
  EXPECT_EQ(view_.filelength(h), kLength);
  EXPECT_EQ(view_.lseek(h, view_.filelength(h) - 128, SEEK_FROM_START),
            kLength - 128);
  char id[3];
  EXPECT_EQ(view_.read(h, id, 3), 3);
  EXPECT_EQ(std::string(id, 3), "SAU");
  // Only the 3 bytes asked for count, so neither the length nor the seek read through the file.
  EXPECT_EQ(view_.bytes_read(), 3u);
  view_.close(h);
}

TEST_F(DosFilesTest, ReadCountIsSixteenBit) {
  write("W.BIN", std::string(70000, 'w'));
  const int h = view_.open("W.BIN", kRead, kBinary);
  std::vector<char> buffer(70000);
  // A larger count is capped at 65535, leaving 4465 for the next read. Merely keeping the low 16
  // bits would give 70000 - 65536 = 4464 here.
  EXPECT_EQ(view_.read(h, buffer.data(), 70000), 65535);
  EXPECT_EQ(view_.read(h, buffer.data(), 70000), 70000 - 65535);
  view_.close(h);
}

// The names differ only in their number, far behind the eighth character, so the short names
// depend on their tails to stay apart.
TEST_F(DosFilesTest, TenThousandFiles) {
  for (int i = 0; i < 10000; ++i) {
    write("Art file number " + std::to_string(i) + ".ans", "");
  }
  const std::vector<std::string> found = search("*.ANS");
  ASSERT_EQ(found.size(), 10000u);
  EXPECT_EQ(std::set<std::string>(found.begin(), found.end()).size(), 10000u);
  // An empty string means the file opened and was empty; a failed open would give "<fail>".
  EXPECT_EQ(slurp(found.back().c_str()), "");
}

// A folder that cannot be read acts as an empty one: the search finds nothing and opens fail in
// the ordinary way.
TEST(DosFilesRoot, MissingFolderIsEmpty) {
  DosFiles view;
  view.set_source(pc::make_directory_source("/nonexistent/packview/folder"));
  ffblk blk;
  EXPECT_NE(view.findfirst("*.*", &blk, FA_NORMAL), 0);
  EXPECT_TRUE(view.entries().empty());
  EXPECT_EQ(view.open("A.ANS", O_READ_ONLY, O_BINARY_MODE), -1);
}

}  // namespace
}  // namespace pc
