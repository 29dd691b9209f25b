/*
 * Runs catalogue::scanfiles() over real temporary folders and over a listing held in memory, then
 * reads what it left in the shared tables catalogue::ansi and catalogue::status. The same index in
 * both tables describes one file, with status 0 for ANSI and 1 for BIN. The scan takes no folder
 * argument: a pc::Machine must be current and hold a file source before it is called. The tables
 * are global and outlast a test, so each test scans before it reads them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "services/folder_source.h"
#include "tests/support/menu_helpers.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed afterwards,
// shown to the program as its current directory.
class ScanTest : public ::testing::Test {
 protected:
  // The current machine is a bare pointer to a member, so TearDown clears it before the fixture,
  // and machine_ with it, is destroyed.
  void SetUp() override { pc::Machine::make_current(&machine_); }
  void TearDown() override { pc::Machine::make_current(nullptr); }

  // The stream is a temporary, closed at the end of the statement, so the bytes are in the file
  // before any scan. Binary mode keeps them exactly as given.
  void write(const std::string& name, const std::string& bytes = "") {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }

  int16_t scan() {
    machine_.files.set_source(pc::make_directory_source(dir_.string()));
    return catalogue::scanfiles();
  }

  // The names one search of the view gives, in its order.
  std::vector<std::string> search(const char* pattern) {
    machine_.files.set_source(pc::make_directory_source(dir_.string()));
    std::vector<std::string> names;
    pc::ffblk blk{};
    // Both calls return 0 while there is a match, and blk carries the search's place from one to
    // the next.
    for (int done = pc::findfirst(pattern, &blk, pc::FA_NORMAL); done == 0;
         done = pc::findnext(&blk)) {
      names.emplace_back(blk.ff_name);
    }
    return names;
  }

  // Declaration order matters: dir_ is initialised from scratch_, and destruction runs in reverse,
  // so the machine and its source go before the folder does.
  test_support::TempDir scratch_{"scan"};
  fs::path dir_ = scratch_.path();
  pc::Machine machine_;
};

// The name field read as every reader takes it: at most 12 bytes.
std::string name_of(int i) {
  // A 12-character name fills the field and leaves no terminator, so an unbounded read would run
  // on into the bytes that follow.
  const char* name = catalogue::ansi[i].name;
  return std::string(name, strnlen(name, sizeof catalogue::ansi[i].name));
}

bool all_zero(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i) {
    if (b[i] != 0) return false;
  }
  return true;
}

// An unused slot must be clear in both tables, since a stale status would mark it as BIN even with
// an empty entry.
bool entry_is_zero(size_t i) {
  return all_zero(&catalogue::ansi[i], sizeof catalogue::ansi[i]) &&
         catalogue::status[i] == 0;
}

constexpr auto& sauce = headless_run::sauce_record;

TEST_F(ScanTest, AnsiFilesFirstThenBinFilesEachInSearchOrder) {
  // The BIN names come first in any alphabetical listing.
  write("AAA.BIN", "bin");
  write("MMM.ANS", "ansi");
  write("BBB.BIN", "");
  write("ZZZ.ANS", "more ansi");
  write("CCC.ANS", "\x1b[0m");
  write("NOTES.TXT", "not art");

  // The expected order comes from the search itself, because a directory's listing order is up to
  // the file system. Here that gives three ANSI names at 0 to 2 and two BIN names at 3 and 4.
  std::vector<std::string> expected = search("*.ANS");
  const size_t ansi_count = expected.size();
  for (const std::string& n : search("*.BIN")) expected.push_back(n);
  ASSERT_EQ(expected.size(), 5u);

  ASSERT_EQ(scan(), 5);
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(name_of(int(i)), expected[i]) << "entry " << i;
    EXPECT_EQ(catalogue::status[i], i < ansi_count ? 0 : 1) << "entry " << i;
  }
  EXPECT_GE(catalogue::ansi.size(), 100u);
  for (size_t i = 5; i < catalogue::ansi.size(); ++i) {
    EXPECT_TRUE(entry_is_zero(i)) << "entry " << i << " is not empty";
  }
}

TEST_F(ScanTest, EntriesKeepNamesAndTextsExactly) {
  write("ABCDEFGH.ANS", "no record here");
  // The title is longer than its 25 bytes and is cut after "twent"; the author has exactly 20
  // letters and fills its field without a terminator.
  write("100%.ANS", std::string(300, 'x') + sauce("A title longer than "
                                                  "twenty-five letters",
                                                  "ABCDEFGHIJKLMNOPQRST"));
  write("ABCDEFGH.BIN", std::string(4000, '\xDB'));

  ASSERT_EQ(scan(), 3);
  // The two ANSI files may come in either order, so each entry is recognised by its name, not its
  // index.
  for (int i = 0; i < 3; ++i) {
    const catalogue::ANSI& e = catalogue::ansi[i];
    const std::string name = name_of(i);
    SCOPED_TRACE(name);
    if (name == "ABCDEFGH.ANS") {
      // Twelve characters fill the field: no terminator, and the author
      // bytes after it are not part of the name.
      EXPECT_EQ(std::string(e.name, 12), "ABCDEFGH.ANS");
      // Without a record the author is a placeholder of 10 letters and five FA bytes, 15 in all,
      // and the last 5 of its 20 bytes stay zero.
      EXPECT_EQ(std::string(e.author, 15), "Some Loser\xFA\xFA\xFA\xFA\xFA");
      EXPECT_TRUE(all_zero(e.author + 15, 5));
      EXPECT_EQ(std::string(e.disc, 25), std::string(25, '\xFA'));
      EXPECT_TRUE(all_zero(e.disc + 25, 7));
    } else if (name == "100%.ANS") {
      EXPECT_TRUE(all_zero(e.name + 8, 4));
      EXPECT_EQ(std::string(e.author, 20), "ABCDEFGHIJKLMNOPQRST");
      EXPECT_EQ(std::string(e.disc, 25), "A title longer than twent");
      EXPECT_TRUE(all_zero(e.disc + 25, 7));
    } else {
      EXPECT_EQ(name, "ABCDEFGH.BIN");
      EXPECT_EQ(catalogue::status[i], 1);
      // A BIN entry gets no placeholder texts; both fields stay zero.
      EXPECT_TRUE(all_zero(e.author, sizeof e.author));
      EXPECT_TRUE(all_zero(e.disc, sizeof e.disc));
    }
  }
  EXPECT_EQ(catalogue::status[2], 1) << "the BIN file is the last entry";
}

TEST_F(ScanTest, OnlyOrdinaryFilesAreListed) {
  fs::create_directory(dir_ / "FOLDER.ANS");
  fs::create_directory(dir_ / "FOLDER.BIN");
  // A FIFO matches the pattern too, and opening one to read normally waits for a writer, so a scan
  // that tried could hang here.
  ASSERT_EQ(mkfifo((dir_ / "PIPE.ANS").c_str(), 0600), 0);
  write("REAL.ANS", "x");

  ASSERT_EQ(scan(), 1);
  EXPECT_EQ(name_of(0), "REAL.ANS");
}

TEST_F(ScanTest, EmptyFolderGivesAnEmptyCatalogue) {
  write("README.TXT", "nothing to show");
  EXPECT_EQ(scan(), 0);
  // The tables keep at least 100 slots even when nothing is found; asserting it first keeps the
  // loop below within bounds.
  ASSERT_GE(catalogue::ansi.size(), 100u);
  ASSERT_GE(catalogue::status.size(), 100u);
  for (size_t i = 0; i < 100; ++i) EXPECT_TRUE(entry_is_zero(i));
}

TEST_F(ScanTest, ASecondScanStartsFromZero) {
  write("ONE.ANS", "x");
  write("TWO.BIN", "y");
  ASSERT_EQ(scan(), 2);
  fs::remove(dir_ / "ONE.ANS");
  ASSERT_EQ(scan(), 1);
  EXPECT_EQ(name_of(0), "TWO.BIN");
  EXPECT_EQ(catalogue::status[0], 1);
  // TWO.BIN was entry 1 after the first scan and is entry 0 now, so its old slot has to be
  // cleared.
  EXPECT_TRUE(entry_is_zero(1));
}

TEST_F(ScanTest, AFolderOfFiveThousandFilesListsThemAll) {
  for (int i = 0; i < 2500; ++i) {
    write("A" + std::to_string(i) + ".ANS", "x");
    write("B" + std::to_string(i) + ".BIN", "");
  }
  ASSERT_EQ(scan(), 5000);
  ASSERT_GE(catalogue::ansi.size(), 5000u);
  std::vector<bool> seen_ans(2500), seen_bin(2500);
  for (int i = 0; i < 5000; ++i) {
    const std::string name = name_of(i);
    const bool bin = i >= 2500;
    ASSERT_EQ(catalogue::status[i], bin ? 1 : 0) << name;
    ASSERT_EQ(name.substr(name.size() - 4), bin ? ".BIN" : ".ANS") << name;
    // Drops the leading letter and the four-character extension: "A17.ANS" has 7 characters, so 2
    // are taken from position 1, giving 17.
    const int n = std::stoi(name.substr(1, name.size() - 5));
    std::vector<bool>& seen = bin ? seen_bin : seen_ans;
    // Order within a kind is not assumed. With 2500 entries of each kind and no number repeated,
    // every file must have been listed.
    ASSERT_FALSE(seen[n]) << name << " listed twice";
    seen[n] = true;
  }
  for (size_t i = 5000; i < catalogue::ansi.size(); ++i) {
    EXPECT_TRUE(entry_is_zero(i));
  }
}

// A listing held in memory whose files do not open: the SAUCE reader gives
// the placeholders, and a scan of tens of thousands of names stays quick.
class NamesOnly final : public pc::DosSource {
 public:
  explicit NamesOnly(std::vector<pc::DosSourceFile> files)
      : files_(std::move(files)) {}
  std::vector<pc::DosSourceFile> list() override { return files_; }
  std::unique_ptr<pc::DosStream> open(const std::string&) override {
    return nullptr;
  }

 private:
  std::vector<pc::DosSourceFile> files_;
};

// A full table counts every file it had no room for, ANSI or BIN, and a
// table with room counts none.
TEST(ScanLimit, FilesBeyondTheTableAreCountedNotListed) {
  struct Case {
    int ansi, bin;
    int tottal;
    long left_out;
  };
  // The table stops at 32767, the largest int16_t. With 32765 ANSI and 5 BIN, two BIN files fit
  // and 3 are left out; with 32770 ANSI and 2 BIN, 3 ANSI and both BIN are, making 5.
  const Case cases[] = {
      {10, 2, 12, 0},       {32760, 7, 32767, 0}, {32765, 5, 32767, 3},
      {32767, 4, 32767, 4}, {32770, 2, 32767, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ansi << " ANSI, " << c.bin << " BIN");
    std::vector<pc::DosSourceFile> files;
    for (int i = 0; i < c.ansi; ++i)
      files.push_back({"A" + std::to_string(i) + ".ANS", 1});
    for (int i = 0; i < c.bin; ++i)
      files.push_back({"B" + std::to_string(i) + ".BIN", 1});
    pc::Machine machine;
    pc::Machine::make_current(&machine);
    machine.files.set_source(std::make_unique<NamesOnly>(std::move(files)));
    // Starts at -1 so that a scan which never sets the count fails even where 0 is expected.
    long left_out = -1;
    EXPECT_EQ(catalogue::scanfiles(&left_out), c.tottal);
    EXPECT_EQ(left_out, c.left_out);
    // ANSI files take their slots first and BIN files get the rest: 32767 - 32765 = 2 in the third
    // case, so the last entry is BIN, but 0 in the last case, so it is ANSI.
    const int bins_listed = c.tottal - std::min(c.ansi, c.tottal);
    EXPECT_EQ(catalogue::status[c.tottal - 1], bins_listed > 0 ? 1 : 0);
    // The machine is local to this pass of the loop, so the pointer is cleared before it goes out
    // of scope.
    pc::Machine::make_current(nullptr);
  }
}

}  // namespace
