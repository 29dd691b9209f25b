/*
 * Checks that a zip pack can be read as if it were a DOS directory, and that bad or oversized
 * packs are turned away. Each pack is written with libarchive into the fixture's scratch
 * directory, opened as a source, handed to the DOS file view, and then listed and read back
 * through the view's calls. Damaged and lying packs are made by changing the bytes of one already
 * written. The source has to be set on the view before a search or a read, and setting a new one
 * replaces the last.
 */
#include "platform/zip_source.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "platform/pc.h"
#include "tests/platform/dos_view_helpers.h"
#include "tests/support/temp_dir.h"

namespace pc {
namespace {

// Binary, so that reads give back CR, LF and Ctrl-Z untouched and can be compared with the bytes
// that were packed.
constexpr int kRead = O_READ_ONLY | O_BINARY_MODE;

enum class Kind { kStored, kDeflated, kFolder, kLink };

// For a link, `data` is the target, not content; folders and links get no content written, so
// `zeros` counts only for the two file kinds.
struct Member {
  std::string path;
  std::string data;
  Kind kind = Kind::kDeflated;
  int64_t zeros = 0;  // appended after `data`, written a block at a time
};

// Some bytes that do not compress to nothing: the deflated members must
// really go through the inflater.
std::string art_bytes(size_t count, unsigned seed) {
  std::string bytes(count, '\0');
  for (size_t i = 0; i < count; ++i) {
    // The same seed gives the same bytes, so a test can call this again for the expected content
    // instead of keeping a copy.
    seed = seed * 1103515245u + 12345u;
    // The literal has exactly 16 characters, so every index from 0 to 15 is inside it. Seed 1
    // steps to 1103527590, shifted right by 16 gives 16838, and modulo 16 gives 6, the 'm'. The
    // shift matters: the low four bits of such a generator repeat every 16 steps, and the result
    // would compress to almost nothing.
    bytes[i] =
        static_cast<char>("\x1b[1;31m\xdb\xb0\xb1 ABC\r\n"[(seed >> 16) % 16]);
  }
  return bytes;
}

class ZipSourceTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  // Writes a zip of `members`, in that order, with libarchive.
  std::string write_zip(const std::string& name,
                        const std::vector<Member>& members) {
    // The checks here are EXPECT, since gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    const std::string file = path(name);
    archive* a = archive_write_new();
    EXPECT_EQ(archive_write_set_format_zip(a), ARCHIVE_OK);
    EXPECT_EQ(archive_write_open_filename(a, file.c_str()), ARCHIVE_OK);
    // One block reused for all the zeros, so that a 65 MiB member never has to be held in memory.
    const std::vector<char> block(1 << 20, '\0');
    for (const Member& m : members) {
      // The compression of each member is chosen before its header.
      if (m.kind == Kind::kStored) {
        archive_write_zip_set_compression_store(a);
      } else {
        archive_write_zip_set_compression_deflate(a);
      }
      archive_entry* e = archive_entry_new();
      archive_entry_set_pathname(e, m.path.c_str());
      archive_entry_set_perm(e, 0644);
      archive_entry_set_mtime(e, 700000000, 0);
      if (m.kind == Kind::kFolder) {
        archive_entry_set_filetype(e, AE_IFDIR);
        archive_entry_set_perm(e, 0755);
      } else if (m.kind == Kind::kLink) {
        archive_entry_set_filetype(e, AE_IFLNK);
        archive_entry_set_symlink(e, m.data.c_str());
      } else {
        archive_entry_set_filetype(e, AE_IFREG);
        // The size goes into the header before any content, so it must count the zeros too:
        // BOMB.BIN declares 0 + (65 << 20) = 68157440 bytes.
        archive_entry_set_size(
            e, static_cast<la_int64_t>(m.data.size()) + m.zeros);
      }
      EXPECT_EQ(archive_write_header(a, e), ARCHIVE_OK)
          << m.path << ": " << archive_error_string(a);
      if (m.kind == Kind::kStored || m.kind == Kind::kDeflated) {
        if (!m.data.empty()) {
          EXPECT_EQ(archive_write_data(a, m.data.data(), m.data.size()),
                    static_cast<la_ssize_t>(m.data.size()));
        }
        // Full blocks, then the rest: (1 << 20) + 1 zeros go out as 1048576 bytes and then a
        // single one.
        for (int64_t left = m.zeros; left > 0;) {
          const size_t n = static_cast<size_t>(
              std::min<int64_t>(left, static_cast<int64_t>(block.size())));
          EXPECT_EQ(archive_write_data(a, block.data(), n),
                    static_cast<la_ssize_t>(n));
          left -= static_cast<int64_t>(n);
        }
      }
      archive_entry_free(e);
    }
    // Closing writes the central directory, so the pack is complete only from here on.
    EXPECT_EQ(archive_write_close(a), ARCHIVE_OK);
    archive_write_free(a);
    return file;
  }

  std::string read_file(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void write_file(const std::string& file, const std::string& bytes) {
    // The temporary stream is flushed and closed at the end of this statement, and the file is
    // complete when the caller opens it. An older file of that name is replaced.
    std::ofstream(file, std::ios::binary) << bytes;
  }

  // A view of the pack; fails the test when the pack is refused.
  bool show(const std::string& zip, const ZipLimits& limits = {}) {
    // Returns a bool so that callers can stop with ASSERT_TRUE; going on after a refusal would
    // read whatever source the view had before.
    std::string error;
    std::unique_ptr<DosSource> source = make_zip_source(zip, &error, limits);
    EXPECT_NE(source, nullptr) << error;
    if (!source) return false;
    view_.set_source(std::move(source));
    return true;
  }

  std::vector<std::string> search(const char* pattern) {
    return search_view(view_, pattern);
  }

  // The whole member through the view, or "<fail>" when it does not open.
  std::string slurp(const char* name) {
    return read_through_view(view_, name, kRead, 40000);
  }

  // The order of these three counts: `dir_` is built from `scratch_`, and `view_`, declared last,
  // is destroyed first, while the scratch directory object still exists.
  test_support::TempDir scratch_{"zip"};
  std::string dir_ = scratch_.path().string();
  DosFiles view_;
};

TEST_F(ZipSourceTest, TopLevelMembersAsADirectory) {
  const std::string big = art_bytes(100000, 1);
  // Two names that differ only in case are two members: alpha.ans comes first and takes ALPHA.ANS,
  // so Alpha.ANS gets ALPHA~1.ANS. An exact repeat, the second ZED.ANS, is dropped instead. A
  // leading "./" does not make a folder, so PIC.BIN counts as top level.
  const std::string zip = write_zip(
      "flat.zip", {
                      {"ZED.ANS", art_bytes(3000, 2), Kind::kDeflated},
                      {"alpha.ans", "stored bytes\x1a\r\n", Kind::kStored},
                      {"A very long name.ans", big, Kind::kDeflated},
                      {".hidden.ans", "dot", Kind::kStored},
                      {"sub/", "", Kind::kFolder},
                      {"sub/INNER.ANS", "inner", Kind::kDeflated},
                      {"LINK.ANS", "ZED.ANS", Kind::kLink},
                      {"Alpha.ANS", "second alpha", Kind::kStored},
                      {"./PIC.BIN", std::string(4000, '\x1f'), Kind::kDeflated},
                      {"ZED.ANS", "a later copy", Kind::kStored},
                      {"EMPTY.BIN", "", Kind::kStored},
                  });
  ASSERT_TRUE(show(zip));
  // Stored order, 8.3 names upper case, aliases for the rest; no folder, no
  // dot file, no link, no second copy of a name.
  EXPECT_EQ(search("*.ANS"),
            (std::vector<std::string>{"ZED.ANS", "ALPHA.ANS", "AVERYL~1.ANS",
                                      "ALPHA~1.ANS"}));
  EXPECT_EQ(search("*.BIN"),
            (std::vector<std::string>{"PIC.BIN", "EMPTY.BIN"}));
  EXPECT_EQ(search("INNER.*"), std::vector<std::string>{});

  // The first copy wins: these are the 3000 deflated bytes, not "a later copy".
  EXPECT_EQ(slurp("ZED.ANS"), art_bytes(3000, 2));
  EXPECT_EQ(slurp("alpha.ans"), "stored bytes\x1a\r\n");
  EXPECT_EQ(slurp("AVERYL~1.ANS"), big);
  EXPECT_EQ(slurp("ALPHA~1.ANS"), "second alpha");
  EXPECT_EQ(slurp("PIC.BIN"), std::string(4000, '\x1f'));
  EXPECT_EQ(slurp("EMPTY.BIN"), "");
  // Skipped members cannot be opened by name either; they are not merely left out of the listing.
  EXPECT_EQ(slurp(".HIDDEN.ANS"), "<fail>");

  // Random access inside a member larger than one DOS read.
  const int h = view_.open("AVERYL~1.ANS", kRead, O_BINARY_MODE);
  ASSERT_GE(h, 0);
  EXPECT_EQ(view_.filelength(h), 100000);
  EXPECT_EQ(view_.lseek(h, -128, SEEK_FROM_END), 100000 - 128);
  char tail[200];
  // 200 bytes are asked for, but only 128 are left before the end.
  EXPECT_EQ(view_.read(h, tail, sizeof tail), 128);
  EXPECT_EQ(std::string(tail, 128), big.substr(100000 - 128));
  // A second handle on the same member reads independently.
  const int h2 = view_.open("averyl~1.ans", kRead, O_BINARY_MODE);
  ASSERT_GE(h2, 0);
  // The first handle now stands at the end of the member, so getting the first ten bytes here
  // shows that the position belongs to the handle.
  EXPECT_EQ(view_.read(h2, tail, 10), 10);
  EXPECT_EQ(std::string(tail, 10), big.substr(0, 10));
  EXPECT_EQ(view_.close(h), 0);
  EXPECT_EQ(view_.close(h2), 0);

  // Text mode works on members as on files: CR LF to LF, Ctrl-Z ends.
  const int t = view_.open("ALPHA.ANS", O_READ_ONLY | O_TEXT_MODE, 0);
  ASSERT_GE(t, 0);
  // "stored bytes" is 12 characters; the Ctrl-Z after it ends the text, where a binary read gives
  // all 15.
  EXPECT_EQ(view_.read(t, tail, sizeof tail), 12);
  view_.close(t);
}

TEST_F(ZipSourceTest, PackZippedWithItsFolder) {
  struct Case {
    const char* name;
    std::vector<Member> members;
    std::vector<std::string> listed;
  };
  // A folder is looked into only when it is the only one and nothing lies beside it. __MACOSX does
  // not count as a second folder, and only one level is opened, so PACK/sub/b.ans stays out. An
  // empty pack is still a valid source, with nothing to list.
  const std::vector<Case> cases = {
      {"one folder, with its own entry and a subfolder",
       {{"PACK/", "", Kind::kFolder},
        {"PACK/a.ans", "a", Kind::kDeflated},
        {"PACK/sub/b.ans", "b", Kind::kDeflated},
        {"PACK/C.ANS", "c", Kind::kStored},
        {"__MACOSX/PACK/._a.ans", "fork", Kind::kStored}},
       {"A.ANS", "C.ANS"}},
      {"one folder, no entry of its own",
       {{"art/x.ans", "x", Kind::kDeflated}},
       {"X.ANS"}},
      {"two folders: nothing at the top",
       {{"ONE/a.ans", "a", Kind::kDeflated}, {"TWO/b.ans", "b", Kind::kStored}},
       {}},
      {"a folder and a top-level member",
       {{"PACK/a.ans", "a", Kind::kDeflated}, {"top.ans", "t", Kind::kStored}},
       {"TOP.ANS"}},
      {"a folder given with a backslash",
       {{"PACK\\a.ans", "a", Kind::kDeflated}},
       {"A.ANS"}},
      {"no members at all", {}, {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new name for each case, p0.zip to p5.zip, because the view still holds the previous case's
    // source while this pack is written.
    const std::string zip =
        write_zip("p" + std::to_string(n++) + ".zip", c.members);
    std::string error;
    std::unique_ptr<DosSource> source = make_zip_source(zip, &error);
    ASSERT_NE(source, nullptr) << error;
    view_.set_source(std::move(source));
    EXPECT_EQ(search("*.*"), c.listed);
    for (const std::string& name : c.listed) {
      EXPECT_NE(slurp(name.c_str()), "<fail>") << name;
    }
  }
}

TEST_F(ZipSourceTest, DamagedOrUnreadablePacksAreRefusedWithAReason) {
  const std::string good =
      read_file(write_zip("good.zip", {{"A.ANS", art_bytes(20000, 3)},
                                       {"B.ANS", "plain", Kind::kStored}}));
  ASSERT_GT(good.size(), 200u);
  std::string flipped_deflate = good;
  // The local header's 30 fixed bytes and the 5 of "A.ANS" fill the first 35, and any extra fields
  // follow. A longer name for the first member would push its data further on, and this flip could
  // land in the header instead.
  flipped_deflate[60] ^= 0x55;  // inside the first member's deflated data
  std::string flipped_stored = good;
  // A stored member's bytes stand in the pack as they are, so its content can be found by
  // searching.
  const size_t plain = good.find("plain");
  ASSERT_NE(plain, std::string::npos);
  flipped_stored[plain] ^= 0x01;  // a stored member whose CRC is now wrong

  struct Case {
    const char* name;
    std::string bytes;
  };
  // The end record is 22 bytes when the pack has no comment, so cutting 10 leaves only part of it.
  // In the last two cases the directory is intact and just one member's data is wrong.
  const std::vector<Case> cases = {
      {"cut in half", good.substr(0, good.size() / 2)},
      {"end record cut off", good.substr(0, good.size() - 10)},
      {"not a zip", std::string(5000, 'x')},
      {"empty file", ""},
      {"deflated data damaged", flipped_deflate},
      {"stored data damaged", flipped_stored},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = path("bad.zip");
    write_file(file, c.bytes);
    std::string error;
    // Damage in one member refuses the whole pack, and already when the source is made, not when
    // the member is opened.
    EXPECT_EQ(make_zip_source(file, &error), nullptr);
    EXPECT_NE(error.find("bad.zip"), std::string::npos) << error;
  }

  std::string error;
  EXPECT_EQ(make_zip_source(path("missing.zip"), &error), nullptr);
  EXPECT_NE(error, "");
  // Cleared before each call, or a message left from the last one would satisfy the check that
  // follows.
  error.clear();
  EXPECT_EQ(make_zip_source(dir_, &error), nullptr);
  EXPECT_NE(error, "");
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a plain
  // blocking open would hang the test.
  const std::string fifo = path("fifo.zip");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  error.clear();
  EXPECT_EQ(make_zip_source(fifo, &error), nullptr);  // and does not block
  EXPECT_NE(error, "");
}

TEST_F(ZipSourceTest, OversizedMembersAreUnreadable) {
  // 65 MiB of zeros deflate to a few hundred KiB: the member claims more than
  // the cap, and is neither unpacked nor shown as readable.
  const std::string zip =
      write_zip("bomb.zip", {{"BOMB.BIN", "", Kind::kDeflated, 65 << 20},
                             {"SMALL.ANS", "small", Kind::kDeflated}});
  ASSERT_TRUE(show(zip));
  // Unlike a damaged member, one over the cap does not refuse the pack: it stays in the listing,
  // its open fails, and its neighbours read normally.
  EXPECT_EQ(search("*.*"), (std::vector<std::string>{"BOMB.BIN", "SMALL.ANS"}));
  EXPECT_EQ(view_.open("BOMB.BIN", kRead, 0), -1);
  EXPECT_EQ(slurp("SMALL.ANS"), "small");
}

TEST_F(ZipSourceTest, PackBudgetEndsAtTheMemberThatPassesIt) {
  // 1 MiB for a member, 3 MiB for the pack. BIG.BIN is one byte over the first and uses up none of
  // the second; ONE, TWO and THREE are each exactly at the cap and together exactly fill the
  // budget, so both limits are inclusive. The 4 bytes of LATE.ANS then go past it.
  const ZipLimits limits{1 << 20, 3 << 20};
  const std::string zip =
      write_zip("budget.zip", {{"BIG.BIN", "", Kind::kDeflated, (1 << 20) + 1},
                               {"ONE.BIN", "", Kind::kDeflated, 1 << 20},
                               {"TWO.BIN", "", Kind::kStored, 1 << 20},
                               {"THREE.BIN", "", Kind::kDeflated, 1 << 20},
                               {"LATE.ANS", "late", Kind::kStored}});
  ASSERT_TRUE(show(zip, limits));
  EXPECT_EQ(view_.open("BIG.BIN", kRead, 0), -1);
  EXPECT_EQ(slurp("ONE.BIN"), std::string(1 << 20, '\0'));
  EXPECT_EQ(slurp("TWO.BIN"), std::string(1 << 20, '\0'));
  EXPECT_EQ(slurp("THREE.BIN"), std::string(1 << 20, '\0'));
  EXPECT_EQ(view_.open("LATE.ANS", kRead, 0), -1);
}

// The central directory of a zip claims member sizes; a bomb lies about them.
// Patches the uncompressed size of every central directory record to `size`.
std::string with_claimed_sizes(std::string zip, uint32_t size) {
  // Central directory records begin with this signature; local headers begin with PK 03 04 and
  // keep their true sizes.
  for (size_t at = zip.find("PK\x01\x02"); at != std::string::npos;
       at = zip.find("PK\x01\x02", at + 4)) {
    for (int i = 0; i < 4; ++i) {
      // The uncompressed size lies 24 bytes into the record, lowest byte first: a size of 4 is
      // written as 04 00 00 00.
      zip[at + 24 + i] = static_cast<char>(size >> (8 * i));
    }
  }
  return zip;
}

TEST_F(ZipSourceTest, CapsCountTheBytesUnpackedNotTheBytesClaimed) {
  // LIAR.BIN really unpacks to 3 MiB, over the member cap but well within the pack's 8 MiB, so
  // only the member cap can stop it.
  const ZipLimits limits{1 << 20, 8 << 20};
  const std::string honest =
      write_zip("liar.zip", {{"LIAR.BIN", "", Kind::kDeflated, 3 << 20},
                             {"TRUE.ANS", "true", Kind::kDeflated}});
  const std::string file = path("lying.zip");
  write_file(file, with_claimed_sizes(read_file(honest), 4));
  // Every record now claims 4 bytes, true only of TRUE.ANS. The cap stops
  // the liar's unpacking long before its end, where the library would see
  // the lie.
  ASSERT_TRUE(show(file, limits));
  EXPECT_EQ(view_.open("LIAR.BIN", kRead, 0), -1);
  EXPECT_EQ(slurp("TRUE.ANS"), "true");
}

TEST(ZipName, ExtensionInAnyCase) {
  // Only the name is judged: none of these files is created.
  EXPECT_TRUE(is_zip_name("pack.zip"));
  EXPECT_TRUE(is_zip_name("/a/b/PACK.ZIP"));
  EXPECT_TRUE(is_zip_name("Pack.Zip"));
  // The extension needs a name before it in the last part of the path, so the "dir/" of the next
  // case does not help.
  EXPECT_FALSE(is_zip_name(".zip"));
  EXPECT_FALSE(is_zip_name("dir/.zip"));
  EXPECT_FALSE(is_zip_name("pack.zip/"));
  EXPECT_FALSE(is_zip_name("pack.zi"));
  EXPECT_FALSE(is_zip_name("pack.ans"));
}

}  // namespace
}  // namespace pc
