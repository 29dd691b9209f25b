// Modern mode reads a piece the way --decoder names, as export reads it, and
// opens it once: the decoding recorded in the loaded piece is the one the
// viewer shows it by.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "art/loaded_art.h"
#include "platform/dos_files.h"
#include "platform/machine.h"
#include "program/load_entry.h"
#include "program/program.h"
#include "tests/support/headless_run.h"
#include "tests/support/menu_helpers.h"

namespace headless_run {
namespace {

constexpr int kMenuUp = 90;  // a frame after the slide in

// Art whose record asks for 160 columns: every cell tells its column
// (character 0x20 + column), 12 rows.
std::string wide_art() {
  std::string s;
  for (int row = 0; row < 12; ++row) {
    s += "\x1b[" + std::to_string(31 + row % 7) + "m";
    for (int col = 0; col < 160; ++col) s += static_cast<char>(0x20 + col);
  }
  std::string record = sauce_record("Wide", "artist");
  record[94] = 1;                       // character
  record[95] = 1;                       // ANSI
  record[96] = static_cast<char>(160);  // columns
  return s + "\x1a" + record;
}

// F6 twice (flat grey), then Enter on the one piece: the classic decoding
// wraps the 160 columns at 80 into the classic buffer, every attribute grey;
// the standard one keeps them in one row. The classic decoding once loaded
// standard cells and greyed the classic buffer's length over them.
TEST(ModernDecoding, DecoderNamesHowAPieceIsReadAndFlatGreyStaysInItsBuffer) {
  struct Case {
    const char* decoder;
    int second_row_first_column;  // the column row 1 begins with
  };
  const Case cases[] = {
      {"--decoder=classic", 80},
      {"--decoder=standard", 0},
  };
  TempDir pack;
  write_bytes(pack / "WIDE.ANS", wide_art());
  Script script;
  script.wait(kMenuUp).tap("f6").wait(3).tap("f6").wait(3).tap("enter");
  const int viewing = script.wait(30).now();
  script.tap("esc").wait(10).tap("esc").wait(300);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.decoder);
    const RunResult run =
        run_packview(pack.path(), script.text(), {"--modern", c.decoder});
    ASSERT_EQ(run.status, 0) << run.stderr_text;
    const Frame& view = run.frame(viewing);
    ASSERT_FALSE(shows_modern_menu(view));
    EXPECT_EQ(view.ch(0, 0), 0x20);
    EXPECT_EQ(view.ch(1, 0), 0x20 + c.second_row_first_column);
    for (int row = 0; row < 26; ++row)
      for (int col = 0; col < 80; ++col)
        ASSERT_EQ(view.attr(row, col), 0x07) << row << "," << col;
  }
}

// A file named as BIN that is an XBIN: the standard decoding (modern mode's)
// reads it as export does, by its header; classic mode keeps the raw cells
// of its name.
TEST(ModernDecoding, ABinThatIsAnXbinViewsAsItExports) {
  struct Case {
    std::vector<std::string> options;
    uint8_t first_attribute;  // of the top left cell
  };
  const Case cases[] = {
      {{"--modern"}, 0x1F},
      {{"--decoder=standard"}, 0x1F},
      {{}, 'B'},  // "XBIN" as raw cells
  };
  std::string xbin("XBIN\x1a", 5);
  xbin += std::string("\x50\x00\x03\x00\x10\x00", 6);  // 80x3, 16 lines
  for (int i = 0; i < 80 * 3; ++i) xbin += "X\x1f";
  TempDir pack;
  write_bytes(pack / "FAKE.BIN", xbin);
  Script script;
  script.wait(100).tap("enter");
  const int viewing = script.wait(30).now();
  script.tap("esc").wait(10).tap("esc").wait(300);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.empty() ? "classic" : c.options.front());
    const RunResult run = run_packview(pack.path(), script.text(), c.options);
    ASSERT_EQ(run.status, 0) << run.stderr_text;
    const Frame& view = run.frame(viewing);
    EXPECT_EQ(view.ch(0, 0), 'X');
    EXPECT_EQ(view.attr(0, 0), c.first_attribute);
  }
}

// A source whose every opening unpacks its member again, as a zip member
// does once no one holds the bytes it last unpacked: it counts them.
class CountingSource final : public pc::DosSource {
 public:
  CountingSource(std::string name, std::string bytes, bool locked)
      : name_(std::move(name)), bytes_(std::move(bytes)), locked_(locked) {}
  std::vector<pc::DosSourceFile> list() override {
    return {{name_, static_cast<int64_t>(bytes_.size())}};
  }
  std::unique_ptr<pc::DosStream> open(const std::string& real_name) override {
    if (real_name != name_) return nullptr;
    ++unpacks;
    if (locked_) return nullptr;
    return std::make_unique<Stream>(bytes_);
  }
  std::string why_unreadable(const std::string&) override {
    return locked_ ? "encrypted" : "";
  }
  int unpacks = 0;

 private:
  class Stream final : public pc::DosStream {
   public:
    explicit Stream(const std::string& bytes) : bytes_(bytes) {}
    int64_t read_at(int64_t offset, void* buffer, size_t count) override {
      if (offset < 0 || static_cast<size_t>(offset) >= bytes_.size()) return 0;
      const size_t n = std::min(count, bytes_.size() - offset);
      std::memcpy(buffer, bytes_.data() + offset, n);
      return static_cast<int64_t>(n);
    }
    int64_t length() override { return static_cast<int64_t>(bytes_.size()); }

   private:
    const std::string& bytes_;
  };
  std::string name_, bytes_;
  bool locked_;
};

// Enter on a member unpacks it once, whether it opens or says why not.
TEST(ModernDecoding, APieceIsUnpackedOncePerOpening) {
  struct Case {
    const char* name;
    bool locked;
    const char* notice;
  };
  const Case cases[] = {
      {"opens", false, ""},
      {"locked", true, "encrypted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc::Machine machine;
    pc::Machine::make_current(&machine);
    auto source = std::make_unique<CountingSource>(
        "piece.ans", "\x1b[1;32mhello\r\n", c.locked);
    CountingSource& counted = *source;
    machine.files.set_source(std::move(source));
    pc::_fmode = pc::O_BINARY_MODE;  // as the program's start-up sets it
    const art::LoadedArt loaded = program::load_long_entry(
        "piece.ans", art::ArtKind::kAnsi, art::DecoderMode::kStandard);
    EXPECT_EQ(counted.unpacks, 1);
    EXPECT_EQ(loaded.unreadable, c.locked);
    EXPECT_EQ(loaded.notice, c.notice);
    if (!c.locked) {
      EXPECT_EQ(loaded.cells[0], 'h');
    }
    program::state = program::State{};
    art::bin = nullptr;
    art::bin_bytes = art::kArtBytes;
    pc::Machine::make_current(nullptr);
  }
}

}  // namespace
}  // namespace headless_run
