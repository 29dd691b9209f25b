// What the index reads from a piece's bytes: the SAUCE fields as UTF-8, the
// size its art takes, and which files it keeps as what.
#include "collection/piece_facts.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "tests/support/pack_writer.h"

namespace collection {
namespace {

using test_support::sauce_tail;
using test_support::SauceFields;

std::string repeated(const std::string& text, int times) {
  std::string out;
  out.reserve(text.size() * static_cast<size_t>(times));
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Feeds small byte strings to `piece_facts` and the path functions, with no files and no database.
// This helper passes a string's bytes on with their length, so that zero bytes inside them count.
// Most pieces are some art followed by `sauce_tail`, and the name given decides how the art is
// measured. The SAUCE fields, the width, the height and the year are optional, so the tests check
// that they are there before reading through them.
PieceFacts facts_of(const std::string& name, const std::string& bytes) {
  return piece_facts(name, reinterpret_cast<const uint8_t*>(bytes.data()),
                     bytes.size());
}

TEST(PieceFacts, ReadsEveryFieldAsUtf8) {
  SauceFields fields;
  fields.title = "Caf\x82 du dragon";  // é in code page 437
  fields.author = "Zii";
  fields.group = "ACiD \x8E";  // Ä
  fields.date = "19960401";
  fields.tinfo1 = 132;
  fields.tinfo2 = 50;
  fields.flags = 1;
  fields.font = "IBM VGA50";
  fields.comments = {"first line", "second \x81"};  // ü
  const PieceFacts f = facts_of("x.ans", "art" + sauce_tail(fields));
  ASSERT_TRUE(f.sauce);
  EXPECT_EQ(f.sauce->title, "Café du dragon");
  EXPECT_EQ(f.sauce->author, "Zii");
  EXPECT_EQ(f.sauce->group, "ACiD Ä");
  EXPECT_EQ(f.sauce->date, "19960401");
  // The year is taken from the first four digits of the date.
  EXPECT_EQ(f.sauce->year, 1996);
  // The test does not set this or the file type; 1 and 1 are what the plain record of `sauce_tail`
  // yields.
  EXPECT_EQ(f.sauce->data_type, 1);
  EXPECT_EQ(f.sauce->file_type, 1);
  EXPECT_EQ(f.sauce->tinfo1, 132);
  EXPECT_EQ(f.sauce->tinfo2, 50);
  EXPECT_EQ(f.sauce->flags, 1);
  EXPECT_EQ(f.sauce->font, "IBM VGA50");
  // The lines are joined by a newline, without the padding that fills each to 64 bytes in the
  // block.
  EXPECT_EQ(f.sauce->comments, "first line\nsecond ü");
  EXPECT_EQ(f.format, "ans");
}

TEST(PieceFacts, RecordsThatDoNotCount) {
  SauceFields fields;
  fields.author = "x";
  std::string bad_id = sauce_tail(fields);
  // The record is the last 128 bytes and begins with its id, so offset 4 is the final letter of
  // "SAUCE".
  bad_id[bad_id.size() - 128 + 4] = 'X';  // "SAUCX"
  std::string lost_comments = sauce_tail(fields);
  // Offset 104 holds the number of comment lines. The record still counts when the block it
  // promises is absent; its comments are then empty.
  lost_comments[lost_comments.size() - 128 + 104] = 3;  // no block before it
  // Set after the two records above were made, so they keep the usual date. This one has eight
  // characters but not eight digits, which costs the year and not the record.
  fields.date = "96-04-01";
  const std::string odd_date = sauce_tail(fields);

  EXPECT_FALSE(facts_of("a.ans", "art" + bad_id).sauce);
  // One byte short of a record, so there is no room to look for one.
  EXPECT_FALSE(facts_of("a.ans", std::string(127, 'x')).sauce);
  const PieceFacts no_block = facts_of("a.ans", "art" + lost_comments);
  ASSERT_TRUE(no_block.sauce);
  EXPECT_EQ(no_block.sauce->comments, "");
  const PieceFacts dated = facts_of("a.ans", odd_date);
  ASSERT_TRUE(dated.sauce);
  EXPECT_FALSE(dated.sauce->year);
}

TEST(PieceFacts, SizeAsDecoded) {
  SauceFields wide;
  wide.tinfo1 = 160;
  SauceFields bin;
  bin.data_type = 5;
  bin.file_type = 20;  // 40 cells a row
  // 100 x 10 cells, raw, with no palette or font.
  const std::string xbin = "XBIN\x1A" + std::string("\x64\x00\x0A\x00", 4) +
                           "\x10" + std::string(1, '\0') +
                           std::string(100 * 10 * 2, 'c');
  SauceFields narrow_ansi;
  narrow_ansi.tinfo1 = 40;
  struct Case {
    const char* name;
    std::string bytes;
    int width, height;
  } cases[] = {
      {"lines.ans", "a\r\nb\r\nc\r\n", 80, 3},
      {"blank.ans", "a\r\n\r\n\r\n", 80, 3},  // the viewer shows them
      {"narrow.ans", "x" + sauce_tail(narrow_ansi), 80, 1},  // 80 at least
      {"wrap.ans", std::string(81, 'x'), 80, 2},
      {"wide.ans", std::string(150, 'x') + sauce_tail(wide), 160, 1},
      {"moves.ans", "\x1b[10Bx\x1b[5Ay", 80, 11},
      {"place.ans", "\x1b[30;1Hz\x1b[1;1H", 80, 30},
      {"eof.ans", "a\r\n\x1A\r\nb\r\nc", 80, 1},
      {"cut.ans", "a\x1b[", 80, 1},
      {"rows.bin", std::string(160 * 3, 'c'), 80, 3},
      // Whole rows of 160 cells and no record: 160 wide, as viewed.
      {"wide.bin", std::string(320 * 15, 'c'), 160, 15},
      {"narrow.bin", std::string(80 * 5, 'c') + sauce_tail(bin), 40, 5},
      {"x.xb", xbin, 100, 10},
      {"xbin.bin", xbin, 100, 10},  // by its header, as the viewer reads it
      {"text.asc", "one\r\ntwo\r\n", 80, 2},
      // Moves far past any row a count could hold: the viewer's last row.
      {"down.ans", repeated("\x1b[99999B", 2'000'000) + "x", 80, 49999},
  };
  for (const Case& c : cases) {
    const PieceFacts f = facts_of(c.name, c.bytes);
    ASSERT_TRUE(f.width && f.height) << c.name;
    EXPECT_EQ(*f.width, c.width) << c.name;
    EXPECT_EQ(*f.height, c.height) << c.name;
  }
  // Laid out one after another in the same memory, each piece has its own
  // size, whatever came before it (the tallest first included).
  std::vector<uint8_t> room;
  for (const bool backwards : {false, true}) {
    for (size_t i = 0; i < std::size(cases); ++i) {
      const Case& c = cases[backwards ? std::size(cases) - 1 - i : i];
      const PieceFacts f =
          piece_facts(c.name, reinterpret_cast<const uint8_t*>(c.bytes.data()),
                      c.bytes.size(), true, &room);
      ASSERT_TRUE(f.width && f.height) << c.name;
      EXPECT_EQ(*f.width, c.width) << c.name << (backwards ? " backwards" : "");
      EXPECT_EQ(*f.height, c.height)
          << c.name << (backwards ? " backwards" : "");
    }
  }
  EXPECT_FALSE(facts_of("a.rip", "!|").width);
  EXPECT_FALSE(facts_of("a.xb", "XBIN\x1A").width) << "no cells to view";
}

TEST(PieceFacts, KindsByName) {
  const std::pair<const char*, FileKind> cases[] = {
      {"A.ANS", FileKind::kPiece},
      {"dir/b.bin", FileKind::kPiece},
      {"c.Xb", FileKind::kPiece},
      {"PACK.ZIP", FileKind::kZip},
      {"FILE_ID.DIZ", FileKind::kInfo},
      {"x.nfo", FileKind::kInfo},
      {"x.exe", FileKind::kOther},
      {".ans", FileKind::kOther},
      {"ans", FileKind::kOther},
      {"a.zip/b", FileKind::kOther},
      // What the viewer reads, and only that: the menu lists each of these.
      {"x.asc", FileKind::kPiece},
      {"x.ICE", FileKind::kPiece},
      {"x.tnd", FileKind::kPiece},
      {"a.zip/x.idf", FileKind::kPiece},
      {"x.rip", FileKind::kOther},
      {"x.lit", FileKind::kOther},
      {"x.drk", FileKind::kOther},
      {"x.cia", FileKind::kOther},
      {"README.TXT", FileKind::kOther},
      {"dir/.ans", FileKind::kOther},
      {".hidden.ans", FileKind::kOther}};
  for (const auto& [name, kind] : cases)
    EXPECT_EQ(kind_of_name(name), kind) << name;
}

TEST(PieceFacts, TellsUtf8FromOtherBytes) {
  const std::pair<std::string, bool> cases[] = {
      {"1996/acid.zip/ZII-1.ANS", true},
      {"caf\xC3\xA9/\xE2\x96\x88.ans", true},
      {"bad\xFFname", false},
      {"tab\there\n", true},
      {"\xC3", false},          // a sequence cut short
      {"\xC0\xAF", false},      // an overlong slash
      {"\xED\xA0\x80", false},  // a surrogate
  };
  for (const auto& [text, utf8] : cases)
    EXPECT_EQ(valid_utf8(text), utf8) << text;
}

}  // namespace
}  // namespace collection
