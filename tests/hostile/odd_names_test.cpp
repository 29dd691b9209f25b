// File names that are not DOS names, and folders of thousands of files:
// every file gets an 8.3 name of its own, the menu lists it under that name,
// and Enter on it opens that very file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/hostile_support.h"

namespace hostile {
namespace {

bool is_short_name_char(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(static_cast<char>(c)) !=
         std::string_view::npos;
}

std::string number(int n) {
  char s[8];
  std::snprintf(s, sizeof s, "%02d", n);
  return s;
}

// Names of every kind of trouble: terminal controls, the C1 control CSI,
// UTF-8 and invalid UTF-8, spaces, format and wildcard characters, a
// leading dash, 255 bytes, DOS device names, and names that differ only in
// case or that an alias could collide with.
std::vector<std::string> ansi_names() {
  return {
      "\x1b[2J\x1b[31mred.ans",
      "bell\x07.ANS",
      "\x9b"
      "31mcsi.ans",
      "caf\xc3\xa9.ans",
      "\xc3\x9c"
      "n\xc3\xaf"
      "c\xc3\xb8"
      "d\xc3\xa9 \xc3\xa4rt.ANS",
      "with space.ANS",
      " leading space.ans",
      "tab\there.ans",
      "new\nline.ans",
      "back\\slash.ans",
      "100%.ANS",
      "%s%n%x%p.ANS",
      "*.ANS",
      "?.ANS",
      "-rf.ANS",
      "--help.ans",
      "\xff\xfe.ANS",
      "CON.ANS",
      "NUL.ANS",
      "Pair.ANS",
      "PAIR.ANS",
      "pair.ans",
      "LONGNA~1.ANS",
      "LongNameOne.ans",
      "LongNameTwo.ans",
      "dots...ans",
      std::string(251, 'L') + ".ANS",
      std::string(249, 'l') + "\xc3\xa9.ans",
  };
}

std::vector<std::string> bin_names() {
  return {"Dup.bin", "DUP.BIN", "\x1b.bin", std::string(251, 'B') + ".BIN"};
}

std::string bin_body(const std::string& text) {
  std::string cells(4000, '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    cells[2 * i] = text[i];
    cells[2 * i + 1] = 0x07;
  }
  return cells;
}

struct Opened {
  std::string name;  // as the menu lists it
  bool bin = false;
  std::string title;
  std::string first_row;  // of the viewer
};

// Walks the menu from the first entry to the last, opening each one; returns
// what the menu showed and the viewer opened.
std::vector<Opened> open_every_entry(const fs::path& pack, int entries,
                                     RunResult* out) {
  Script script;
  script.wait(kMenuReady);
  std::vector<int> enters;
  for (int i = 0; i < entries; ++i) {
    if (i > 0) script.tap("down").wait(3);
    enters.push_back(script.now());
    script.tap("enter").wait(12).tap("esc").wait(6);
  }
  script.tap("esc").wait(kSlideOut);
  const std::string screen = busy_screen();
  write_bytes(pack / ".screen", screen);
  *out = run_child(pack, script.text(), with_screen(pack / ".screen"));
  expect_clean_end(*out, screen, {1, 2});

  std::vector<Opened> opened;
  for (int enter : enters) {
    if (enter + 8 > static_cast<int>(out->frames.size())) break;
    const Frame& menu_frame = out->frame(enter);
    if (!is_menu(menu_frame)) break;
    const Menu menu = read_rows(menu_frame);
    if (menu.highlighted < 0) break;
    const Row& row = menu.rows[menu.highlighted];
    opened.push_back({row.name, row.mark == 0xE1, row.title,
                      row_text(out->frame(enter + 8), 0)});
  }
  return opened;
}

TEST(OddNames, EveryNameGetsAShortNameOfItsOwnThatOpensIt) {
  TempDir pack;
  const std::vector<std::string> ansi = ansi_names();
  const std::vector<std::string> bins = bin_names();
  for (size_t i = 0; i < ansi.size(); ++i) {
    write_bytes(pack / ansi[i],
                "\x1b[0mBODY " + number(i) + "\r\n\x1a" +
                    sauce_record("TITLE " + number(i), "odd names"));
  }
  for (size_t i = 0; i < bins.size(); ++i) {
    write_bytes(pack / bins[i], bin_body("BIN " + number(i)));
  }
  const int total = static_cast<int>(ansi.size() + bins.size());
  ASSERT_EQ(std::distance(fs::directory_iterator(pack.path()),
                          fs::directory_iterator()),
            total)
      << "the file system refused some of the names";

  RunResult run;
  const std::vector<Opened> opened = open_every_entry(pack.path(), total, &run);
  ASSERT_EQ(static_cast<int>(opened.size()), total);

  std::set<std::string> ansi_short, bin_short;
  std::set<int> ansi_seen, bin_seen;
  for (size_t k = 0; k < opened.size(); ++k) {
    const Opened& o = opened[k];
    SCOPED_TRACE("entry " + std::to_string(k) + " listed as " + o.name);
    ASSERT_FALSE(o.name.empty());
    for (unsigned char c : o.name) {
      EXPECT_TRUE(is_short_name_char(c)) << "byte " << int(c) << " in name";
    }
    // All ANSI entries come first.
    EXPECT_EQ(o.bin, k >= ansi.size());
    EXPECT_TRUE((o.bin ? bin_short : ansi_short).insert(o.name).second)
        << "a second entry has this name";
    if (o.bin) {
      ASSERT_EQ(o.first_row.substr(0, 4), "BIN ");
      EXPECT_TRUE(bin_seen.insert(std::stoi(o.first_row.substr(4, 2))).second);
    } else {
      // The file that the scan read the title from is the one that opens.
      ASSERT_EQ(o.title.substr(0, 6), "TITLE ");
      const std::string id = o.title.substr(6, 2);
      EXPECT_EQ(o.first_row.substr(0, 7), "BODY " + id);
      EXPECT_TRUE(ansi_seen.insert(std::stoi(id)).second);
    }
  }
  EXPECT_EQ(ansi_seen.size(), ansi.size());
  EXPECT_EQ(bin_seen.size(), bins.size());
  // Names that already are DOS names keep them.
  for (const char* name : {"100%", "-RF", "CON", "NUL", "PAIR", "LONGNA~1"}) {
    EXPECT_EQ(ansi_short.count(name), 1u) << name;
  }
}

// Ten thousand files: all of them listed, in order, and the menu pages to
// the very end and still answers a key on the next frame.
TEST(OddNames, TenThousandFilesAreAllListed) {
  constexpr int kAnsi = 8000, kBin = 2000;
  TempDir pack;
  std::vector<Listed> cat;
  char name[16];
  for (int i = 0; i < kAnsi; ++i) {
    std::snprintf(name, sizeof name, "A%04d.ANS", i);
    write_bytes(pack / name, std::string("\x1b[0m") + name + "\r\n");
    cat.push_back({name, 0});
  }
  for (int i = 0; i < kBin; ++i) {
    std::snprintf(name, sizeof name, "B%04d.BIN", i);
    write_bytes(pack / name, bin_body(name));
    cat.push_back({name, 1});
  }

  // PgDn seven times a retrace (the key queue holds 15) until past the end.
  Script script;
  script.wait(kMenuReady);
  std::string burst = "bytes";
  for (int i = 0; i < 7; ++i) burst += " E0 51 E0 D1";
  std::string keys = script.text();
  int now = script.now();
  for (int sent = 0; sent < (kAnsi + kBin) / 8 + 14; sent += 7) {
    keys += burst + "\nwait 1\n";
    ++now;
  }
  keys += "wait 5\n";
  now += 5;
  const int at_end = now;
  keys += "tap up\nwait 2\n";
  now += 2;
  const int moved = now;
  keys += "tap enter\nwait 10\n";
  now += 10;
  const int viewing = now;
  keys += "tap esc\nwait 10\ntap esc\nwait 120\n";

  const std::string screen = busy_screen();
  write_bytes(pack / ".screen", screen);
  const RunResult run =
      run_child(pack.path(), keys, with_screen(pack / ".screen", "1,1"));
  expect_clean_end(run, screen, {1, 1});
  ASSERT_GT(static_cast<int>(run.frames.size()), viewing);

  // Every menu frame on the way lists a run of the catalogue, in order.
  int last_off = 0;
  for (int n = kMenuReady; n <= at_end; ++n) {
    std::string why;
    const auto shown = read_menu(run.frame(n), cat, &why);
    ASSERT_TRUE(shown.has_value()) << why;
    EXPECT_GE(shown->off, last_off);
    last_off = shown->off;
  }
  std::string why;
  const auto end = read_menu(run.frame(at_end), cat, &why);
  ASSERT_TRUE(end.has_value()) << why;
  EXPECT_EQ(*end, (Shown{kAnsi + kBin - 8, 7}));
  const auto up = read_menu(run.frame(moved), cat, &why);
  ASSERT_TRUE(up.has_value()) << why;
  EXPECT_EQ(*up, (Shown{kAnsi + kBin - 8, 6}));
  EXPECT_EQ(row_text(run.frame(viewing), 0).substr(0, 9), "B1998.BIN");
}

// A folder beyond what the menu can number: the menu is full, and the run
// ends with one line that says how many files found no place.
TEST(OddNames, FilesBeyondTheMenusCapacityAreCountedOnce) {
  TempDir pack;
  char name[16];
  for (int i = 0; i < 32768; ++i) {
    std::snprintf(name, sizeof name, "A%05d.ANS", i);
    write_bytes(pack / name, "");
  }
  for (int i = 0; i < 2; ++i) {
    std::snprintf(name, sizeof name, "B%d.BIN", i);
    write_bytes(pack / name, "");
  }
  ChildRun how;
  how.whole_log = false;
  const RunResult run = run_child(pack.path(), "tap esc\nwait 150\n", how);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.stderr_text,
            "packview: 3 files were left out of the menu, which holds 32767 "
            "at most\n");
}

}  // namespace
}  // namespace hostile
