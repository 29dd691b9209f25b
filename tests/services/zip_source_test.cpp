#include "services/zip_source.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <clocale>
#include <cstdio>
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

constexpr int kRead = O_READ_ONLY | O_BINARY_MODE;

enum class Kind { kStored, kDeflated, kFolder, kLink };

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
    seed = seed * 1103515245u + 12345u;
    bytes[i] =
        static_cast<char>("\x1b[1;31m\xdb\xb0\xb1 ABC\r\n"[(seed >> 16) % 16]);
  }
  return bytes;
}

// A member as it lies in the pack, written byte by byte so that a test can
// set what no zip tool writes: any method, flag, CRC or claimed size.
struct RawMember {
  std::string name;
  std::string data;  // the bytes stored, compressed or not
  uint16_t method = 0;
  uint16_t flags = 0;
  uint32_t crc = 0;
  uint32_t size = 0;  // unpacked size claimed by both headers
};

// A stored member whose CRC and size are true.
RawMember stored(std::string name, std::string data, uint16_t flags = 0) {
  RawMember m{std::move(name), std::move(data), 0, flags, 0, 0};
  m.crc = static_cast<uint32_t>(
      ::crc32(0, reinterpret_cast<const Bytef*>(m.data.data()),
              static_cast<uInt>(m.data.size())));
  m.size = static_cast<uint32_t>(m.data.size());
  return m;
}

void put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

std::string raw_zip(const std::vector<RawMember>& members) {
  std::string zip, directory;
  for (const RawMember& m : members) {
    const auto offset = static_cast<uint32_t>(zip.size());
    const auto name_size = static_cast<uint32_t>(m.name.size());
    const auto data_size = static_cast<uint32_t>(m.data.size());
    put32(zip, 0x04034b50);
    put16(zip, 20);  // version needed
    put16(zip, m.flags);
    put16(zip, m.method);
    put16(zip, 0);       // time
    put16(zip, 0x0021);  // 1 January 1980
    put32(zip, m.crc);
    put32(zip, data_size);
    put32(zip, m.size);
    put16(zip, name_size);
    put16(zip, 0);
    zip += m.name + m.data;

    put32(directory, 0x02014b50);
    put16(directory, 20);  // made by: DOS
    put16(directory, 20);
    put16(directory, m.flags);
    put16(directory, m.method);
    put16(directory, 0);
    put16(directory, 0x0021);
    put32(directory, m.crc);
    put32(directory, data_size);
    put32(directory, m.size);
    put16(directory, name_size);
    put16(directory, 0);  // extra
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    put32(directory, 0);  // external attributes: an ordinary file
    put32(directory, offset);
    directory += m.name;
  }
  const auto directory_at = static_cast<uint32_t>(zip.size());
  zip += directory;
  put32(zip, 0x06054b50);
  put16(zip, 0);
  put16(zip, 0);
  put16(zip, static_cast<uint32_t>(members.size()));
  put16(zip, static_cast<uint32_t>(members.size()));
  put32(zip, static_cast<uint32_t>(directory.size()));
  put32(zip, directory_at);
  put16(zip, 0);
  return zip;
}

class ZipSourceTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  // Writes a zip of `members`, in that order, with libarchive, under the
  // writer's `options` when given.
  std::string write_zip(const std::string& name,
                        const std::vector<Member>& members,
                        const char* options = nullptr) {
    const std::string file = path(name);
    archive* a = archive_write_new();
    EXPECT_EQ(archive_write_set_format_zip(a), ARCHIVE_OK);
    if (options != nullptr) {
      EXPECT_EQ(archive_write_set_options(a, options), ARCHIVE_OK);
    }
    EXPECT_EQ(archive_write_open_filename(a, file.c_str()), ARCHIVE_OK);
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
    EXPECT_EQ(archive_write_close(a), ARCHIVE_OK);
    archive_write_free(a);
    return file;
  }

  std::string read_file(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void write_file(const std::string& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
  }

  // A view of the pack; fails the test when the pack is refused.
  bool show(const std::string& zip, const ZipLimits& limits = {}) {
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

  test_support::TempDir scratch_{"zip"};
  std::string dir_ = scratch_.path().string();
  DosFiles view_;
};

TEST_F(ZipSourceTest, TopLevelMembersAsADirectory) {
  const std::string big = art_bytes(100000, 1);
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

  EXPECT_EQ(slurp("ZED.ANS"), art_bytes(3000, 2));
  EXPECT_EQ(slurp("alpha.ans"), "stored bytes\x1a\r\n");
  EXPECT_EQ(slurp("AVERYL~1.ANS"), big);
  EXPECT_EQ(slurp("ALPHA~1.ANS"), "second alpha");
  EXPECT_EQ(slurp("PIC.BIN"), std::string(4000, '\x1f'));
  EXPECT_EQ(slurp("EMPTY.BIN"), "");
  EXPECT_EQ(slurp(".HIDDEN.ANS"), "<fail>");

  // Random access inside a member larger than one DOS read.
  const int h = view_.open("AVERYL~1.ANS", kRead, O_BINARY_MODE);
  ASSERT_GE(h, 0);
  EXPECT_EQ(view_.filelength(h), 100000);
  EXPECT_EQ(view_.lseek(h, -128, SEEK_FROM_END), 100000 - 128);
  char tail[200];
  EXPECT_EQ(view_.read(h, tail, sizeof tail), 128);
  EXPECT_EQ(std::string(tail, 128), big.substr(100000 - 128));
  // A second handle on the same member reads independently.
  const int h2 = view_.open("averyl~1.ans", kRead, O_BINARY_MODE);
  ASSERT_GE(h2, 0);
  EXPECT_EQ(view_.read(h2, tail, 10), 10);
  EXPECT_EQ(std::string(tail, 10), big.substr(0, 10));
  EXPECT_EQ(view_.close(h), 0);
  EXPECT_EQ(view_.close(h2), 0);

  // Text mode works on members as on files: CR LF to LF, Ctrl-Z ends.
  const int t = view_.open("ALPHA.ANS", O_READ_ONLY | O_TEXT_MODE, 0);
  ASSERT_GE(t, 0);
  EXPECT_EQ(view_.read(t, tail, sizeof tail), 12);
  view_.close(t);
}

TEST_F(ZipSourceTest, PackZippedWithItsFolder) {
  struct Case {
    const char* name;
    std::vector<Member> members;
    std::vector<std::string> listed;
  };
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

  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"cut in half", good.substr(0, good.size() / 2)},
      {"end record cut off", good.substr(0, good.size() - 10)},
      {"not a zip", std::string(5000, 'x')},
      {"empty file", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = path("bad.zip");
    write_file(file, c.bytes);
    std::string error;
    EXPECT_EQ(make_zip_source(file, &error), nullptr);
    EXPECT_NE(error.find("bad.zip"), std::string::npos) << error;
  }

  std::string error;
  EXPECT_EQ(make_zip_source(path("missing.zip"), &error), nullptr);
  EXPECT_NE(error, "");
  error.clear();
  EXPECT_EQ(make_zip_source(dir_, &error), nullptr);
  EXPECT_NE(error, "");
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
  EXPECT_EQ(search("*.*"), (std::vector<std::string>{"BOMB.BIN", "SMALL.ANS"}));
  EXPECT_EQ(view_.open("BOMB.BIN", kRead, 0), -1);
  EXPECT_NE(view_.open_failure().find("64 MiB"), std::string::npos)
      << view_.open_failure();
  EXPECT_EQ(slurp("SMALL.ANS"), "small");
}

TEST_F(ZipSourceTest, PackBudgetEndsAtTheMemberThatPassesIt) {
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
  EXPECT_NE(view_.open_failure().find("pack unpacks to more than 3 MiB"),
            std::string::npos)
      << view_.open_failure();
}

// Both headers of a member claim its size; a bomb lies in both. Patches the
// uncompressed size of every local header and central directory record.
std::string with_claimed_sizes(std::string zip, uint32_t size) {
  const auto patch = [&](const char* signature, size_t field) {
    for (size_t at = zip.find(signature, 0, 4); at != std::string::npos;
         at = zip.find(signature, at + 4, 4)) {
      for (size_t i = 0; i < 4; ++i) {
        zip[at + field + i] = static_cast<char>(size >> (8 * i));
      }
    }
  };
  patch("PK\x03\x04", 22);
  patch("PK\x01\x02", 24);
  return zip;
}

TEST_F(ZipSourceTest, CapsCountTheBytesUnpackedNotTheBytesClaimed) {
  const ZipLimits limits{1 << 20, 8 << 20};
  const std::string honest =
      write_zip("liar.zip", {{"LIAR.BIN", "", Kind::kDeflated, 3 << 20},
                             {"TRUE.ANS", "true", Kind::kDeflated}});
  const std::string file = path("lying.zip");
  write_file(file, with_claimed_sizes(read_file(honest), 4));
  // Every header now claims 4 bytes, true only of TRUE.ANS. The cap stops
  // the liar's unpacking long before its end, where the library would see
  // the lie.
  std::string error;
  ZipReadCounts counts;
  std::unique_ptr<DosSource> source =
      make_zip_source(file, &error, limits, &counts);
  ASSERT_NE(source, nullptr) << error;
  EXPECT_LE(counts.bytes_unpacked, (1 << 20) + (64 << 10) + 4);
  view_.set_source(std::move(source));
  ASSERT_EQ(view_.entries().size(), 2u);
  EXPECT_EQ(view_.entries()[0].size, 4);  // as claimed: never unpacked whole
  EXPECT_EQ(view_.open("LIAR.BIN", kRead, 0), -1);
  EXPECT_NE(view_.open_failure(), "");
  EXPECT_EQ(slurp("TRUE.ANS"), "true");
}

TEST_F(ZipSourceTest, UnreadableMembersAreListedAndSayWhy) {
  const std::string art = art_bytes(20000, 3);
  std::string deflated = read_file(write_zip(
      "d.zip", {{"BAD.ANS", art}, {"GOOD.ANS", "good", Kind::kStored}}));
  // Well inside the first member's deflated data, past its local header.
  const auto field = [&](size_t at) {
    return static_cast<uint8_t>(deflated[at]) |
           static_cast<uint8_t>(deflated[at + 1]) << 8;
  };
  deflated[30 + field(26) + field(28) + 100] ^= 0x55;
  RawMember bad_crc = stored("BAD.ANS", "plain");
  bad_crc.crc ^= 1;
  const std::string garbage = art_bytes(300, 9);
  const auto packed = [&](uint16_t method, uint16_t flags = 0) {
    return RawMember{"BAD.ANS", garbage, method, flags, 0x12345678, 5000};
  };
  struct Case {
    const char* name;
    std::string pack;  // BAD.ANS, then GOOD.ANS
    const char* why;   // in the notice
  };
  const RawMember good = stored("GOOD.ANS", "good");
  const std::vector<Case> cases = {
      {"deflated data damaged", deflated, "damaged"},
      {"stored data, wrong CRC", raw_zip({bad_crc, good}), "damaged"},
      {"shrunk (PKZIP 1)", raw_zip({packed(1), good}), "cannot be unpacked"},
      {"imploded (PKZIP 1)", raw_zip({packed(6), good}), "cannot be unpacked"},
      {"bzip2 garbage", raw_zip({packed(12), good}), ""},
      {"LZMA garbage", raw_zip({packed(14), good}), ""},
      {"zstd garbage", raw_zip({packed(93), good}), ""},
      {"xz garbage", raw_zip({packed(95), good}), ""},
      {"PPMd garbage", raw_zip({packed(98), good}), ""},
      {"encrypted", raw_zip({packed(8, 1), good}), "encrypted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = path("unreadable.zip");
    write_file(file, c.pack);
    ASSERT_TRUE(show(file));
    EXPECT_EQ(search("*.*"), (std::vector<std::string>{"BAD.ANS", "GOOD.ANS"}));
    EXPECT_EQ(slurp("GOOD.ANS"), "good");
    EXPECT_EQ(view_.open_failure(), "");
    EXPECT_EQ(view_.open("BAD.ANS", kRead, 0), -1);
    const std::string notice = view_.open_failure();
    EXPECT_NE(notice, "");
    EXPECT_NE(notice.find(c.why), std::string::npos) << notice;
    EXPECT_EQ(notice.find('\n'), std::string::npos) << notice;
  }
}

TEST_F(ZipSourceTest, ManyBrokenMembersCostABoundedNumberOfReadings) {
  // Broken LZMA data stops the library's reading of the whole pack; each
  // such member needs a new one to go on.
  std::vector<RawMember> members;
  for (int i = 0; i < 300; ++i) {
    members.push_back({"B" + std::to_string(i) + ".ANS", art_bytes(100, i), 14,
                       0, 0x12345678, 5000});
  }
  members.push_back(stored("LAST.ANS", "last"));
  const std::string file = path("broken.zip");
  write_file(file, raw_zip(members));
  std::string error;
  ZipReadCounts counts;
  std::unique_ptr<DosSource> source =
      make_zip_source(file, &error, {}, &counts);
  ASSERT_NE(source, nullptr) << error;
  EXPECT_LE(counts.directory_reads, 12);
  view_.set_source(std::move(source));
  EXPECT_EQ(search("*.ANS").size(), members.size());
  EXPECT_EQ(view_.open("LAST.ANS", kRead, 0), -1);
  EXPECT_NE(view_.open_failure(), "");
}

TEST_F(ZipSourceTest, NamesFlaggedAsUtf8AreListed) {
  constexpr uint16_t kUtf8 = 0x800;
  const std::string deja = "D\xc3\xa9j\xc3\xa0 vu.ans";
  const std::string file = path("utf8.zip");
  write_file(file,
             raw_zip({stored("a.ans", "a", kUtf8), stored("b.ans", "b", kUtf8),
                      stored(deja, "deja", kUtf8), stored("c.ans", "c")}));
  // As the program runs (the C locale) and in a UTF-8 one.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  for (const char* locale : {"C", "C.UTF-8"}) {
    if (std::setlocale(LC_ALL, locale) == nullptr) continue;
    SCOPED_TRACE(locale);
    ASSERT_TRUE(show(file));
    const std::vector<std::string> listed = search("*.ANS");
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[0], "A.ANS");
    EXPECT_EQ(listed[1], "B.ANS");
    EXPECT_EQ(listed[3], "C.ANS");
    // Any long name gets an alias; this one opens the member.
    EXPECT_NE(listed[2].find('~'), std::string::npos) << listed[2];
    EXPECT_EQ(slurp(listed[2].c_str()), "deja");
    EXPECT_EQ(view_.entries()[2].real_name, deja);
  }
  std::setlocale(LC_ALL, before.c_str());
}

// The scan opens every member in stored order, once for each search; the
// pack's directory must not be read again for each of them.
TEST_F(ZipSourceTest, OpeningMembersInOrderReadsTheDirectoryOnce) {
  constexpr int kMembers = 2000;
  std::vector<Member> members;
  for (int i = 0; i < kMembers; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%05d.ANS", i);
    members.push_back({name, "\x1b[0m" + std::to_string(i) + "\r\n"});
  }
  const std::string zip = write_zip("many.zip", members);
  std::string error;
  ZipReadCounts counts;
  std::unique_ptr<DosSource> source = make_zip_source(zip, &error, {}, &counts);
  ASSERT_NE(source, nullptr) << error;
  EXPECT_LE(counts.directory_reads, 2);
  view_.set_source(std::move(source));
  const std::vector<std::string> listed = search("*.ANS");
  ASSERT_EQ(listed.size(), static_cast<size_t>(kMembers));
  for (int pass = 1; pass <= 2; ++pass) {
    SCOPED_TRACE(pass);
    for (int i = 0; i < kMembers; ++i) {
      ASSERT_EQ(slurp(listed[i].c_str()), members[i].data) << listed[i];
    }
    EXPECT_LE(counts.directory_reads, 2 + pass);
  }
  // Going back to one member costs one reading more, not one a member.
  EXPECT_EQ(slurp(listed[10].c_str()), members[10].data);
  EXPECT_EQ(slurp(listed[1500].c_str()), members[1500].data);
  EXPECT_LE(counts.directory_reads, 6);
}

TEST_F(ZipSourceTest, APackRewrittenUnderTheViewIsNotReadAgain) {
  std::vector<Member> members;
  for (int i = 0; i < 50; ++i) {
    members.push_back({"M" + std::to_string(i) + ".ANS", art_bytes(500, i)});
  }
  const std::string zip = write_zip("live.zip", members);
  std::string error;
  ZipReadCounts counts;
  std::unique_ptr<DosSource> source = make_zip_source(zip, &error, {}, &counts);
  ASSERT_NE(source, nullptr) << error;
  view_.set_source(std::move(source));
  const int held = view_.open("M1.ANS", kRead, O_BINARY_MODE);
  ASSERT_GE(held, 0);
  // Read once and let go: no longer in memory.
  for (int i = 0; i < 50; ++i) {
    const std::string name = "M" + std::to_string(i) + ".ANS";
    if (i != 1) {
      EXPECT_EQ(slurp(name.c_str()), members[i].data);
    }
  }

  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"other members", read_file(write_zip("other.zip", {{"X.ANS", "x"}}))},
      {"not a zip any more", std::string(3000, 'z')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(zip, c.bytes);  // the same file, which the view holds open
    const int reads = counts.directory_reads;
    // Each fails, and the changed pack is read once at most.
    for (int i = 0; i < 50; ++i) {
      const std::string name = "M" + std::to_string(i) + ".ANS";
      if (i == 1) continue;
      EXPECT_EQ(view_.open(name.c_str(), kRead, 0), -1) << name;
      EXPECT_NE(view_.open_failure().find("changed"), std::string::npos);
    }
    EXPECT_LE(counts.directory_reads, reads + 1);
  }
  // What a handle holds stays as it was read.
  char bytes[500];
  EXPECT_EQ(view_.read(held, bytes, sizeof bytes), 500);
  EXPECT_EQ(std::string(bytes, 500), members[1].data);
  EXPECT_EQ(view_.close(held), 0);
}

// What a pack shows through both of its readings, the survey's (listing,
// sizes, every member opened) and a walk's (paths, times, bytes, cuts and
// reasons), as text; `direct` counts the members read from the pack's own
// records.
std::string what_pack_shows(const std::string& file, const ZipLimits& limits,
                            bool library_only, int64_t* direct,
                            int64_t wanted = INT64_MAX) {
  std::string shown;
  std::string error;
  ZipReadCounts counts;
  counts.library_only = library_only;
  std::unique_ptr<DosSource> source =
      make_zip_source(file, &error, limits, &counts);
  if (!source) return "refused: " + error;
  for (const DosSourceFile& f : source->list()) {
    shown += f.real_name + " " + std::to_string(f.size) + ": ";
    std::unique_ptr<DosStream> stream = source->open(f.real_name);
    if (!stream) {
      shown += "unreadable, " + source->why_unreadable(f.real_name) + "\n";
      continue;
    }
    std::string bytes(static_cast<size_t>(stream->length()), '\0');
    stream->read_at(0, bytes.data(), bytes.size());
    shown += bytes + "\n";
  }
  ZipReadCounts walk_counts;
  walk_counts.library_only = library_only;
  PackWalk walk;
  walk.wanted = [&](const std::string&) { return wanted; };
  walk.member = [&](PackMember& m) {
    shown += "walk " + m.path + " " + std::to_string(m.mtime) +
             (m.cut ? " cut" : "") + ": " +
             std::string(m.bytes.begin(), m.bytes.end()) + m.unreadable + "\n";
  };
  if (!walk_pack(file, walk, &error, limits, &walk_counts))
    shown += "walk refused: " + error + "\n";
  *direct = counts.members_read_directly + walk_counts.members_read_directly;
  return shown;
}

// A member deflated by zlib with no headers of its own, as zippers store it.
RawMember deflated(std::string name, const std::string& data) {
  RawMember m = stored(std::move(name), data);
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  m.data = out;
  m.method = 8;
  return m;
}

// Plain zips are read from their own records and unpacked with libdeflate;
// whatever they hold, and however damaged, they must show exactly what the
// library's reading shows.
TEST_F(ZipSourceTest, DirectReadingShowsWhatTheLibraryShows) {
  const std::string art = art_bytes(20000, 5);
  RawMember bad_crc = deflated("BADCRC.ANS", art);
  bad_crc.crc ^= 0x100;
  RawMember bad_data = deflated("BADDATA.ANS", art);
  bad_data.data[bad_data.data.size() / 2] ^= 0x55;
  RawMember short_claim = deflated("SHORT.ANS", art);
  short_claim.size -= 1;  // the data gives one byte more than claimed
  RawMember long_claim = deflated("LONG.ANS", art);
  long_claim.size += 1;
  const RawMember good = deflated("GOOD.ANS", art_bytes(3000, 6));
  const std::string whole_raw = raw_zip({deflated("A.ANS", art), good});
  constexpr uint16_t kUtf8 = 0x800;
  // Members of 1000 bytes: the cap on a member falls between 1000 and 999,
  // the pack's total between 3000 and 2999.
  std::vector<RawMember> thousands;
  for (int i = 0; i < 3; ++i)
    thousands.push_back(
        deflated("T" + std::to_string(i) + ".ANS", art_bytes(1000, 10 + i)));
  const std::string thousands_zip = raw_zip(thousands);
  struct Case {
    const char* name;
    std::string pack;
    ZipLimits limits;
    bool direct;  // members are read directly
    int64_t wanted = INT64_MAX;
  };
  const std::vector<Case> cases = {
      {"stored and deflated, sizes after the data (libarchive's writer)",
       read_file(write_zip("w.zip", {{"S.ANS", art, Kind::kStored},
                                     {"D.ANS", art},
                                     {"EMPTY.ANS", ""},
                                     {"F/", "", Kind::kFolder},
                                     {".HIDDEN", "h"}})),
       {},
       true},
      {"in one folder",
       read_file(write_zip("f.zip", {{"ART/", "", Kind::kFolder},
                                     {"ART/A.ANS", art},
                                     {"ART/B.ANS", "b", Kind::kStored},
                                     {"__MACOSX/ART/._A.ANS", "meta"}})),
       {},
       true},
      {"zip64 records throughout",
       read_file(write_zip("z.zip",
                           {{"S.ANS", art, Kind::kStored}, {"D.ANS", art}},
                           "zip:zip64")),
       {},
       true},
      {"stored, sizes in the headers",
       raw_zip({stored("S.ANS", art), good}),
       {},
       true},
      {"deflated, sizes in the headers", whole_raw, {}, true},
      {"bad CRC", raw_zip({bad_crc, good}), {}, true},
      {"damaged deflated data", raw_zip({bad_data, good}), {}, true},
      {"claims a byte less", raw_zip({short_claim, good}), {}, true},
      {"claims a byte more", raw_zip({long_claim, good}), {}, true},
      {"cut in the last member",
       whole_raw.substr(0, whole_raw.size() / 2),
       {},
       false},
      {"member cap: the last size under it",
       thousands_zip,
       {1000, 1 << 20},
       true},
      {"member cap: the first size past it",
       thousands_zip,
       {999, 1 << 20},
       false},
      {"total cap: all members fit", thousands_zip, {1 << 20, 3000}, true},
      {"total cap: the last member passes it",
       thousands_zip,
       {1 << 20, 2999},
       true},
      {"a walk wanting the start of each", thousands_zip, {}, true, 500},
      {"a walk wanting each whole", thousands_zip, {}, true, 1000},
      {"encrypted", raw_zip({stored("E.ANS", "x", 1), good}), {}, false},
      {"shrunk (method 1)",
       raw_zip({{"OLD.ANS", art_bytes(300, 9), 1, 0, 0x12345678, 5000}, good}),
       {},
       false},
      {"names flagged UTF-8 and not",
       raw_zip({stored("D\xc3\xa9j\xc3\xa0.ANS", "deja", kUtf8),
                stored("\x82t\x82.ANS", "cp437")}),
       {},
       true},
      {"a name flagged UTF-8 that is not",
       raw_zip({stored("\x82t\x82.ANS", "x", kUtf8), good}),
       {},
       false},
  };
  const std::string file = path("roads.zip");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(file, c.pack);
    int64_t library_direct = 0;
    int64_t direct = 0;
    const std::string library =
        what_pack_shows(file, c.limits, true, &library_direct, c.wanted);
    EXPECT_EQ(what_pack_shows(file, c.limits, false, &direct, c.wanted),
              library);
    EXPECT_EQ(library_direct, 0);
    EXPECT_EQ(direct > 0, c.direct) << direct;
  }
}

// The survey checks a member read directly whole, in memory, where the
// library streams it: up to 4 MiB a member, the bigger ones through the
// library. Either way each opens whole.
TEST_F(ZipSourceTest, TheSurveyReadsDirectlyMembersUpTo4MiB) {
  constexpr size_t kMost = size_t{4} << 20;
  const std::string last_direct = art_bytes(kMost, 21);
  const std::string first_streamed = art_bytes(kMost + 1, 22);
  const std::string file = path("big.zip");
  write_file(file, raw_zip({stored("A.BIN", last_direct),
                            stored("B.BIN", first_streamed)}));
  std::string error;
  ZipReadCounts counts;
  std::unique_ptr<DosSource> source =
      make_zip_source(file, &error, {}, &counts);
  ASSERT_NE(source, nullptr) << error;
  EXPECT_EQ(counts.members_read_directly, 1);
  for (const auto& [name, bytes] : {std::pair{"A.BIN", &last_direct},
                                    std::pair{"B.BIN", &first_streamed}}) {
    std::unique_ptr<DosStream> stream = source->open(name);
    ASSERT_NE(stream, nullptr) << name;
    std::string read(static_cast<size_t>(stream->length()), '\0');
    stream->read_at(0, read.data(), read.size());
    EXPECT_TRUE(read == *bytes) << name;
  }
}

// Damage anywhere in a plain pack, its records above all, must show as the
// library shows it: the same members, reasons and messages, or the same
// refusal. Every byte of two small packs is changed in turn, two ways.
TEST_F(ZipSourceTest, DamageAnywhereShowsAsTheLibraryShowsIt) {
  const std::vector<std::pair<const char*, std::string>> packs = {
      {"sizes after the data",
       read_file(write_zip("d.zip", {{"A.ANS", art_bytes(40, 1)},
                                     {"B.ANS", "b", Kind::kStored}}))},
      {"sizes in the headers",
       raw_zip({deflated("A.ANS", art_bytes(40, 2)), stored("B.ANS", "b")})},
  };
  const std::string file = path("damaged.zip");
  for (const auto& [name, pack] : packs) {
    SCOPED_TRACE(name);
    for (size_t at = 0; at < pack.size(); ++at) {
      for (const uint8_t change : {uint8_t{0x01}, uint8_t{0xff}}) {
        std::string damaged = pack;
        damaged[at] = static_cast<char>(damaged[at] ^ change);
        write_file(file, damaged);
        int64_t direct = 0;
        const std::string library = what_pack_shows(file, {}, true, &direct);
        ASSERT_EQ(what_pack_shows(file, {}, false, &direct), library)
            << "byte " << at << " ^ " << int{change};
      }
    }
  }
}

TEST(ZipName, ExtensionInAnyCase) {
  EXPECT_TRUE(is_zip_name("pack.zip"));
  EXPECT_TRUE(is_zip_name("/a/b/PACK.ZIP"));
  EXPECT_TRUE(is_zip_name("Pack.Zip"));
  EXPECT_FALSE(is_zip_name(".zip"));
  EXPECT_FALSE(is_zip_name("dir/.zip"));
  EXPECT_FALSE(is_zip_name("pack.zip/"));
  EXPECT_FALSE(is_zip_name("pack.zi"));
  EXPECT_FALSE(is_zip_name("pack.ans"));
}

}  // namespace
}  // namespace pc
