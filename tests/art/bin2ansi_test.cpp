// bin2ansi through real files: what is read, what is decoded, and what a
// file that cannot be had leaves alone.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "art/art.h"
#include "art/loaded_art.h"
#include "art_folder.h"
#include "platform/dos_files.h"

namespace art {
namespace {

// bin2ansi works through globals: it writes cells where bin points, reports the row in tottal_y
// and keeps colours and cursor in ansi_state. The fixture gives it a zeroed buffer and a default
// state before a test and puts the state back afterwards, so tests do not colour one another.
class Bin2ansi : public ArtFolder {
 protected:
  void SetUp() override {
    ArtFolder::SetUp();
    buffer_.assign(kArtBytes, 0);
    bin = buffer_.data();
    tottal_y = 0;
    saved_state_ = ansi_state;
    ansi_state = AnsiState{};
  }
  void TearDown() override {
    ansi_state = saved_state_;
    // buffer_ dies with the fixture, so a pointer left in bin would dangle into the next test.
    bin = nullptr;
    ArtFolder::TearDown();
  }
  // A cell is two bytes, character then attribute, and a row is 80 cells or 160 bytes: row 1,
  // column 4 starts at 168.
  uint8_t ch(int row, int col) const { return buffer_[row * 160 + col * 2]; }
  uint8_t attr(int row, int col) const {
    return buffer_[row * 160 + col * 2 + 1];
  }
  bool blank() const {
    for (uint8_t b : buffer_)
      if (b != 0) return false;
    return true;
  }

  std::vector<uint8_t> buffer_;
  AnsiState saved_state_;
};

TEST_F(Bin2ansi, DecodesTheWholeFile) {
  write("A.ANS",
        "\x1b[1;33mHi\r\n\x1b[0mthere\r\n\x1a"
        "SAUCE00");
  bin2ansi("A.ANS");
  EXPECT_EQ(ch(0, 0), 'H');
  // Code 33 is text colour 6 and bold adds 8, which makes 0x0E; the later 0 restores 0x07.
  EXPECT_EQ(attr(0, 0), 0x0E);
  EXPECT_EQ(ch(1, 4), 'e');
  EXPECT_EQ(attr(1, 4), 0x07);
  EXPECT_EQ(tottal_y, 2);
}

TEST_F(Bin2ansi, LineEndsAndEndOfFileMarksReachTheDecoder) {
  // Untranslated mode: CR LF stays two bytes, 0x1A is the decoder's to see.
  write("A.ANS",
        "ab\r\ncd\rX\x1a"
        "after");
  bin2ansi("A.ANS");
  // The CR takes the cursor back to column 0 of "cd", so X replaces c and d stays. Anything drawn
  // after the 0x1A would land on that d.
  EXPECT_EQ(ch(1, 0), 'X');
  EXPECT_EQ(ch(1, 1), 'd');
  EXPECT_EQ(tottal_y, 1);
}

TEST_F(Bin2ansi, ColoursAndSavedCursorCarryOverBetweenFiles) {
  // Row 3, column 7 count from 1, so the saved cursor is row 2, column 6 in the buffer; bold blue
  // is 1 + 8 = 0x09.
  write("ONE.ANS", "\x1b[3;7H\x1b[s\x1b[0;1;34m");
  write("TWO.ANS", "abc\x1b[u@");
  bin2ansi("ONE.ANS");
  // The cells and row count are cleared but ansi_state is not, so what shows next comes from
  // TWO.ANS plus the carried state.
  std::fill(buffer_.begin(), buffer_.end(), 0);
  tottal_y = 0;
  bin2ansi("TWO.ANS");
  EXPECT_EQ(attr(0, 0), 0x09);
  EXPECT_EQ(ch(2, 6), '@');
  EXPECT_EQ(tottal_y, 2);
}

TEST_F(Bin2ansi, NothingHappensWithoutTheFileOrItsBytes) {
  write("EMPTY.ANS", "");
  write("A.ANS", "text");
  struct Case {
    const char* name;
    const char* file;
    int failing_allocation;
  };
  const Case cases[] = {
      {"Missing", "NONE.ANS", 0},
      {"Empty", "EMPTY.ANS", 0},
      {"NoBuffer", "A.ANS", 1},
  };
  for (const Case& c : cases) {
    std::fill(buffer_.begin(), buffer_.end(), 0);
    tottal_y = 5;
    // The number passed counts from the machine's first allocation, so the next one to fail is the
    // count so far plus one: with 7 made, 8 is passed. Zero asks for no failure.
    machine_.fail_allocation_number(c.failing_allocation == 0
                                        ? 0
                                        : machine_.allocations +
                                              c.failing_allocation);
    bin2ansi(c.file);
    EXPECT_TRUE(blank()) << c.name;
    EXPECT_EQ(tottal_y, 5) << c.name;
  }
  machine_.fail_allocation_number(0);
}

TEST_F(Bin2ansi, ReadsAtMost65535Bytes) {
  // CRs move nothing; "AB" are bytes 65533 and 65534, the last ones decoded,
  // and "CD" lie beyond them.
  std::string bytes(65533, '\r');
  bytes += "ABCD";
  bytes += std::string(100000, 'z');
  write("BIG.ANS", bytes);
  const uint64_t before = machine_.files.bytes_read();
  bin2ansi("BIG.ANS");
  EXPECT_EQ(machine_.files.bytes_read() - before, 65535u);
  EXPECT_EQ(ch(0, 0), 'A');
  EXPECT_EQ(ch(0, 1), 'B');
  EXPECT_EQ(ch(0, 2), 0);
  EXPECT_EQ(tottal_y, 0);
}

TEST_F(Bin2ansi, RowLimit) {
  std::string lines;
  for (int i = 0; i < 450; ++i) lines += std::to_string(i % 10) + "\r\n";
  write("LONG.ANS", lines);
  bin2ansi("LONG.ANS");
  EXPECT_EQ(tottal_y, 399);
  EXPECT_EQ(ch(399, 0), '9');
}

// Files that are listed but do not open; the source knows why for one.
class Unopenable final : public pc::DosSource {
 public:
  std::vector<pc::DosSourceFile> list() override {
    return {{"LOCKED.ANS", 10}, {"LOCKED.BIN", 4000}, {"MUTE.ANS", 10}};
  }
  std::unique_ptr<pc::DosStream> open(const std::string&) override {
    return nullptr;
  }
  std::string why_unreadable(const std::string& real_name) override {
    return real_name.starts_with("LOCKED") ? "encrypted" : "";
  }
};

// A file that does not open leaves a notice when its source said why, in
// either decoding and for either kind; with no reason given, none.
TEST(LoadFile, AFileThatDoesNotOpenSaysWhyWhenTheSourceKnows) {
  struct Case {
    const char* name;
    ArtKind kind;
    DecoderMode mode;
    const char* notice;
  };
  const Case cases[] = {
      {"LOCKED.ANS", ArtKind::kAnsi, DecoderMode::kClassic,
       "cannot be shown: encrypted"},
      {"LOCKED.BIN", ArtKind::kBin, DecoderMode::kClassic,
       "cannot be shown: encrypted"},
      {"LOCKED.ANS", ArtKind::kAnsi, DecoderMode::kStandard,
       "cannot be shown: encrypted"},
      {"LOCKED.BIN", ArtKind::kBin, DecoderMode::kStandard,
       "cannot be shown: encrypted"},
      {"MUTE.ANS", ArtKind::kAnsi, DecoderMode::kClassic, ""},
      {"GONE.ANS", ArtKind::kAnsi, DecoderMode::kStandard, ""},
  };
  pc::Machine machine;
  pc::Machine::make_current(&machine);
  machine.files.set_source(std::make_unique<Unopenable>());
  std::vector<uint8_t> buffer(kStandardArtRows * kStandardMaxColumns * 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnsiState state;
    const LoadedArt art = load_file(c.name, c.kind, c.mode, state,
                                    {buffer.data(), buffer.size()});
    EXPECT_EQ(art.notice, c.notice);
    // MUTE.ANS and GONE.ANS give no reason, so they leave unreadable false although no art was
    // loaded.
    EXPECT_EQ(art.unreadable, *c.notice != '\0');
  }
  // The machine is a local, so the current pointer is cleared before it goes out of scope.
  pc::Machine::make_current(nullptr);
}

}  // namespace
}  // namespace art
