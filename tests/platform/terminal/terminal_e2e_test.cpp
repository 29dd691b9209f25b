// The whole program in a real terminal: a detached tmux session types the
// keys and reads the screen back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

constexpr auto& read_file = test_support::read_text;

// Sixty rows of ANSI art, each labelled with its number, and a BIN screen
// whose first row holds the bytes of terminal commands.
void write_fixture(const fs::path& dir) {
  std::string ans;
  for (int i = 0; i < 60; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "\x1b[0;%dmLine %02d \xdb\xdb\xb1\xb0\r\n",
                  31 + i % 7, i);
    ans += line;
  }
  std::ofstream(dir / "TALL.ANS", std::ios::binary) << ans;
  std::string bin(4000, '\0');
  const std::string hostile =
      "\x1b]2;PWNED\x07\x9b"
      "2J\x1b[31mX";
  for (size_t i = 0; i < 2000; ++i) {
    bin[2 * i] = i < hostile.size() ? hostile[i] : '.';
    bin[2 * i + 1] = 0x1F;
  }
  std::ofstream(dir / "CTRL.BIN", std::ios::binary) << bin;
}

class TerminalEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    if (!fs::exists(PACKVIEW_BINARY)) GTEST_SKIP() << "packview is not built";
    dir_ = fs::temp_directory_path() /
           ("packview-terminal-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "art");
    write_fixture(dir_ / "art");
    socket_ = "packview-e2e-" + std::to_string(getpid());
    const std::string shell =
        "env -i PATH=/usr/bin:/bin HOME=" + dir_.string() +
        " TERM=screen COLORTERM=truecolor PS1='PROMPT$ ' sh";
    tmux("-f /dev/null new-session -d -x 100 -y 30 " + quoted(shell));
    ASSERT_TRUE(wait_for([](const std::string& s) {
      return s.find("PROMPT$") != std::string::npos;
    })) << screen();
    title_ = tmux("display-message -p '#{pane_title}'");
  }

  void TearDown() override {
    if (!socket_.empty()) tmux("kill-server");
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  std::string tmux(const std::string& args) {
    return run("tmux -L " + socket_ + " " + args + " 2>/dev/null");
  }
  std::string screen(bool colours = false) {
    return tmux(colours ? "capture-pane -p -J -e" : "capture-pane -p -J");
  }
  void keys(const std::string& names) { tmux("send-keys " + names); }
  void type_line(const std::string& text) {
    tmux("send-keys -l " + quoted(text));
    keys("Enter");
  }

  bool wait_for(const std::function<bool(const std::string&)>& ok,
                bool colours = false) {
    for (int i = 0; i < 200; ++i) {
      if (ok(screen(colours))) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  bool wait_for_text(const std::string& text) {
    return wait_for([&](const std::string& s) {
      return s.find(text) != std::string::npos;
    });
  }
  bool wait_for_no_text(const std::string& text) {
    return wait_for([&](const std::string& s) {
      return s.find(text) == std::string::npos;
    });
  }

  // Starts packview in the fixture folder, its modes saved before; with
  // `environment` (as env takes it) and without --backend if one is given.
  void start_packview(const std::string& environment = "",
                      const std::string& options = "") {
    const std::string command =
        (environment.empty()
             ? std::string(PACKVIEW_BINARY) + " --backend=terminal"
             : "env " + environment + " " + PACKVIEW_BINARY) +
        (options.empty() ? "" : " " + options);
    type_line("cd " + quoted((dir_ / "art").string()) + " && stty -a > " +
              quoted((dir_ / "before.txt").string()) +
              " && sh -c 'echo $$ > ../pid.txt; exec " + command +
              "'; echo EXIT=$?");
    ASSERT_TRUE(wait_for_text("CTRL")) << screen();
    ASSERT_TRUE(wait_for_text("TALL")) << screen();
  }

  // After the end: the shell is back below the command, with the exit
  // status and the terminal's modes as they were.
  void expect_shell_back(const std::string& status) {
    ASSERT_TRUE(wait_for_text("EXIT=" + status)) << screen();
    const std::string s = screen();
    EXPECT_EQ(s.find("TALL"), std::string::npos) << s;
    // The cursor came back under the command line: the status follows it.
    const size_t command = s.find("echo EXIT=$?");
    const size_t exit_line = s.find("\nEXIT=" + status);
    EXPECT_NE(command, std::string::npos);
    EXPECT_GT(exit_line, command);
    EXPECT_EQ(s.substr(command, exit_line - command).find("PROMPT$"),
              std::string::npos);
    type_line("stty -a > " + quoted((dir_ / "after.txt").string()) +
              "; echo STTY-DONE");
    ASSERT_TRUE(wait_for_text("\nSTTY-DONE")) << screen();
    EXPECT_EQ(read_file(dir_ / "after.txt"), read_file(dir_ / "before.txt"));
    EXPECT_EQ(tmux("display-message -p '#{pane_title}'"), title_);
  }

  fs::path dir_;
  std::string socket_;
  std::string title_;
};

TEST_F(TerminalEndToEnd, MenuViewerAndBackToTheShell) {
  start_packview();
  // The menu in the DAC's colours, 24-bit as the terminal announced.
  EXPECT_NE(screen(true).find("\x1b[38;2;"), std::string::npos);

  // The ANSI entry: its first lines, then scrolled on by a held Down.
  keys("Enter");
  ASSERT_TRUE(wait_for_text("Line 00")) << screen();
  const std::string first = screen();
  EXPECT_NE(first.find("Line 24"), std::string::npos) << first;
  EXPECT_EQ(first.find("Line 25"), std::string::npos) << first;
  EXPECT_NE(first.find("\u2588\u2588\u2592\u2591"), std::string::npos);
  for (int i = 0; i < 10; ++i) {
    keys("Down");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  ASSERT_TRUE(wait_for_no_text("Line 00")) << screen();
  EXPECT_TRUE(wait_for_text("Line 40")) << screen();
  keys("Escape");
  ASSERT_TRUE(wait_for_text("TALL")) << screen();

  // The BIN entry holds terminal commands as characters: they show as
  // glyphs and change nothing.
  keys("Down");
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  keys("Enter");
  ASSERT_TRUE(wait_for_text("\u2190]2;PWNED\u2022\u00a22J\u2190[31mX"))
      << screen();
  EXPECT_EQ(tmux("display-message -p '#{pane_title}'"), title_);
  keys("Enter");
  ASSERT_TRUE(wait_for_text("TALL")) << screen();

  keys("Escape");
  expect_shell_back("0");
}

// Modern mode in the common 80x24 terminal: the screen shows with its 25th
// row cropped, and the viewer takes the wheel and PgDn.
TEST_F(TerminalEndToEnd, ModernModeWorksIn80x24) {
  tmux("resize-window -x 80 -y 24");
  ASSERT_TRUE(wait_for([](const std::string& s) {
    return std::count(s.begin(), s.end(), '\n') == 24;
  })) << screen();
  start_packview("", "--modern --decoder=standard");
  const std::string menu = screen();
  EXPECT_EQ(menu.find("needs a terminal"), std::string::npos) << menu;

  // Modern mode lists by name: CTRL.BIN, then TALL.ANS.
  keys("Down");
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  keys("Enter");
  ASSERT_TRUE(wait_for_text("Line 00")) << screen();
  const std::string first = screen();
  EXPECT_NE(first.find("Line 23"), std::string::npos) << first;
  EXPECT_EQ(first.find("Line 24"), std::string::npos) << first;
  // One notch of the wheel toward the user: three rows on.
  tmux("send-keys -l " + quoted("\x1b[<65;10;10M"));
  ASSERT_TRUE(wait_for([](const std::string& s) {
    return s.rfind("Line 03", 0) == 0;
  })) << screen();
  // PgDn: a screen further, gliding there.
  keys("PageDown");
  ASSERT_TRUE(wait_for([](const std::string& s) {
    return s.rfind("Line 28", 0) == 0;
  })) << screen();
  keys("Escape");
  ASSERT_TRUE(wait_for_text("TALL")) << screen();
  keys("Escape");
  expect_shell_back("0");
}

// Modern mode in a 100-column terminal shows 100 columns of wide art: a
// mark past column 80 shows at once.
TEST_F(TerminalEndToEnd, ModernModeShowsMoreColumnsOfWideArt) {
  std::string art;
  for (int row = 0; row < 30; ++row) {
    std::string line(160, '.');
    line.replace(0, 4, "EDGE");
    line.replace(86, 8, "WIDEMARK");
    art += line;
  }
  std::string sauce(129, '\0');
  sauce[0] = '\x1a';
  sauce.replace(1, 7, "SAUCE00");
  sauce[1 + 94] = 1;
  sauce[1 + 95] = 1;
  sauce[1 + 96] = static_cast<char>(160);
  std::ofstream(dir_ / "art" / "WIDE.ANS", std::ios::binary) << art + sauce;
  start_packview("", "--modern --decoder=standard WIDE.ANS");
  keys("Enter");
  ASSERT_TRUE(wait_for_text("EDGE")) << screen();
  EXPECT_TRUE(wait_for_text("WIDEMARK")) << screen();
  keys("Escape");
  ASSERT_TRUE(wait_for_text("TALL")) << screen();
  keys("Escape");
  expect_shell_back("0");
}

// Modern mode in a 200x60 terminal takes a 200x60 text mode: the browser's
// headings and a preview of the highlighted piece; the mode follows the
// terminal to 100x30 and back, and the terminal is given back as it was.
TEST_F(TerminalEndToEnd, ModernModeFollowsTheTerminalsSize) {
  tmux("resize-window -x 200 -y 60");
  ASSERT_TRUE(wait_for([](const std::string& s) {
    return std::count(s.begin(), s.end(), '\n') == 60;
  })) << screen();
  start_packview("", "--modern --decoder=standard");
  auto line = [this](int row) {
    const std::string s = screen();
    size_t at = 0;
    for (int r = 0; r < row && at != std::string::npos; ++r)
      at = s.find('\n', at) + 1;
    return s.substr(at, s.find('\n', at) - at);
  };
  // CTRL.BIN is highlighted: its first row previews on the right, from
  // column 120 (80 columns of the piece).
  // The 80x25 page slides in in the middle of the terminal; the mode that
  // fits puts the header at its top left.
  ASSERT_TRUE(wait_for([](const std::string& s) {
    return s.rfind(" packview", 0) == 0;
  })) << screen();
  EXPECT_NE(line(1).find("Year"), std::string::npos) << screen();
  EXPECT_TRUE(wait_for_text("]2;PWNED")) << screen();
  tmux("resize-window -x 100 -y 30");
  // 100 columns: no preview, the list across the whole width.
  ASSERT_TRUE(wait_for_no_text("PWNED")) << screen();
  ASSERT_TRUE(wait_for([](const std::string& s) {
    return s.find("Author") != std::string::npos &&
           std::count(s.begin(), s.end(), '\n') == 30;
  })) << screen();
  EXPECT_TRUE(wait_for_text("1 of 2")) << screen();
  tmux("resize-window -x 200 -y 60");
  EXPECT_TRUE(wait_for_text("]2;PWNED")) << screen();
  keys("Escape");
  expect_shell_back("0");
}

// F4: the gallery, in tmux as half-block cells across the whole terminal
// (tmux draws neither kitty images nor sixels here), and F4 back to the
// list.
TEST_F(TerminalEndToEnd, TheGalleryShowsAsHalfBlocks) {
  start_packview("", "--modern");
  ASSERT_TRUE(wait_for_text("1 of 2")) << screen();
  keys("F4");
  const std::string half = "\u2580";
  ASSERT_TRUE(wait_for([&half](const std::string& s) {
    size_t count = 0;
    for (size_t at = s.find(half); at != std::string::npos;
         at = s.find(half, at + half.size()))
      ++count;
    return count == 100u * 30u;
  })) << screen();
  // In colour: the highlight's yellow frame among the cells.
  EXPECT_TRUE(wait_for(
      [](const std::string& s) {
        return s.find("38;2;255;255;85") != std::string::npos ||
               s.find("48;2;255;255;85") != std::string::npos;
      },
      true))
      << screen(true);
  // And the tiles' pictures as they are made: blue (CTRL.BIN's ground,
  // TALL.ANS's blue lines) comes only from them; the gallery's own names
  // are grey, its frame yellow, its title white.
  EXPECT_TRUE(wait_for(
      [](const std::string& s) {
        static const std::regex colour("[34]8;2;([0-9]+);([0-9]+);([0-9]+)");
        for (std::sregex_iterator it(s.begin(), s.end(), colour), end;
             it != end; ++it) {
          const int r = std::stoi((*it)[1]), g = std::stoi((*it)[2]),
                    b = std::stoi((*it)[3]);
          if (b >= 100 && b >= r + 60 && b >= g + 60) return true;
        }
        return false;
      },
      true))
      << screen(true);
  keys("F4");
  ASSERT_TRUE(wait_for_text("1 of 2")) << screen();
  keys("Escape");
  expect_shell_back("0");
}

// The mouse in modern mode, as SGR reports: a click highlights the entry
// under it, a second click opens it, and dragging in the viewer pans.
TEST_F(TerminalEndToEnd, ModernModeTakesTheMouse) {
  start_packview("", "--modern --decoder=standard");
  ASSERT_TRUE(wait_for_text("1 of 2")) << screen();
  // The list starts on the third row: TALL.ANS is on the fourth.
  const std::string tall = "\x1b[<0;10;4M\x1b[<0;10;4m";
  tmux("send-keys -l " + quoted(tall));
  ASSERT_TRUE(wait_for_text("2 of 2")) << screen();
  tmux("send-keys -l " + quoted("\x1b[<0;10;3M\x1b[<0;10;3m"));
  ASSERT_TRUE(wait_for_text("1 of 2")) << screen();
  EXPECT_EQ(screen().find("Line 00"), std::string::npos);
  // A double click, both clicks in one report.
  tmux("send-keys -l " + quoted(tall + tall));
  ASSERT_TRUE(wait_for_text("Line 00")) << screen();
  // Held on row 20 and moved up to row 10, as a hand moves, a report at a
  // time: ten rows on.
  for (const char* report : {"\x1b[<0;10;20M", "\x1b[<32;10;15M",
                             "\x1b[<32;10;10M", "\x1b[<0;10;10m"}) {
    tmux("send-keys -l " + quoted(report));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(wait_for([](const std::string& s) {
    return s.rfind("Line 10", 0) == 0;
  })) << screen();
  keys("Escape");
  ASSERT_TRUE(wait_for_text("TALL")) << screen();
  keys("Escape");
  expect_shell_back("0");
}

// Resizing the terminal while viewing sets the mode that fits at the next
// frame and keeps the view's top row.
TEST_F(TerminalEndToEnd, AResizeWhileViewingKeepsTheViewsRow) {
  std::string art;
  for (int row = 0; row < 300; ++row) {
    char line[16];
    std::snprintf(line, sizeof line, "ROW %03d\r\n", row);
    art += line;
  }
  std::ofstream(dir_ / "art" / "LONG.ANS", std::ios::binary) << art;
  tmux("resize-window -x 200 -y 60");
  ASSERT_TRUE(wait_for([](const std::string& s) {
    return std::count(s.begin(), s.end(), '\n') == 60;
  })) << screen();
  start_packview("", "--modern --decoder=standard LONG.ANS");
  auto first_line = [](const std::string& s) {
    return s.substr(0, s.find('\n'));
  };
  keys("Enter");
  ASSERT_TRUE(wait_for_text("ROW 059")) << screen();
  // PgDn pushes the view by the 60 rows the mode has.
  keys("PageDown");
  ASSERT_TRUE(wait_for([&](const std::string& s) {
    return first_line(s).find("ROW 060") != std::string::npos &&
           s.find("ROW 119") != std::string::npos;
  })) << screen();
  tmux("resize-window -x 100 -y 30");
  ASSERT_TRUE(wait_for([&](const std::string& s) {
    return std::count(s.begin(), s.end(), '\n') == 30 &&
           first_line(s).find("ROW 060") != std::string::npos &&
           s.find("ROW 089") != std::string::npos;
  })) << screen();
  // The mode is 100x30 now: PgDn pushes by its 30 rows.
  keys("PageDown");
  ASSERT_TRUE(wait_for([&](const std::string& s) {
    return first_line(s).find("ROW 090") != std::string::npos;
  })) << screen();
  // And back, for the terminal to end at the size it began with.
  tmux("resize-window -x 200 -y 60");
  ASSERT_TRUE(wait_for([&](const std::string& s) {
    return first_line(s).find("ROW 090") != std::string::npos &&
           s.find("ROW 149") != std::string::npos;
  })) << screen();
  keys("Escape");
  ASSERT_TRUE(wait_for_text("TALL")) << screen();
  keys("Escape");
  expect_shell_back("0");
}

TEST_F(TerminalEndToEnd, TerminatedInTheViewerGivesTheTerminalBack) {
  start_packview();
  keys("Enter");
  ASSERT_TRUE(wait_for_text("Line 00")) << screen();
  const std::string pid = read_file(dir_ / "pid.txt");
  ASSERT_FALSE(pid.empty());
  run("kill -TERM " + pid);
  expect_shell_back("143");
}

// A display that is named but answers no more leaves the terminal.
TEST_F(TerminalEndToEnd, AStaleDisplayFallsBackToTheTerminal) {
  // Once SDL has looked for a display the session bus keeps a block to the
  // end under AddressSanitizer: not packview's leak.
  start_packview("DISPLAY=:99 ASAN_OPTIONS=detect_leaks=0");
  keys("Escape");
  expect_shell_back("0");
}

// The start screen is read, and refused, before the terminal is taken over:
// the message stays on the shell's screen.
TEST_F(TerminalEndToEnd, AStartScreenThatIsNoScreenIsRefused) {
  std::ofstream(dir_ / "short.bin", std::ios::binary) << "abc";
  type_line(std::string(PACKVIEW_BINARY) + " --backend=terminal --screen " +
            quoted((dir_ / "short.bin").string()) + " " +
            quoted((dir_ / "art").string()) + "; echo EXIT=$?");
  ASSERT_TRUE(wait_for_text("EXIT=1")) << screen();
  EXPECT_NE(screen().find("short.bin holds 3 bytes, not 4000"),
            std::string::npos)
      << screen();
}

}  // namespace
