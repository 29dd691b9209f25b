// --baud on the command line: the rates of a modem line taken, every other
// value refused, and whether the command line asks for playback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "art/ansi_screen.h"
#include "host/command_line.h"
#include "host/settings_file.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(BaudOption, TheModemRatesAndNoOther) {
  struct Case {
    const char* value;
    bool taken;
  };
  const Case cases[] = {
      {"0", true},  // unlimited
      {"299", false},    {"300", true},   {"1200", true},  {"2400", true},
      {"2401", false},   {"9600", true},  {"14400", true}, {"19200", true},
      {"28800", true},   {"38400", true}, {"57600", true}, {"115200", true},
      {"115201", false}, {"-300", false}, {"", false},     {"2400bps", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    host::CommandLine cl;
    std::string error;
    EXPECT_EQ(host::parse_command_line({"--baud", c.value}, &cl, &error),
              c.taken)
        << error;
    if (c.taken) {
      EXPECT_EQ(cl.baud, std::stoi(c.value));
    }
  }
  host::CommandLine cl;
  std::string error;
  EXPECT_TRUE(host::parse_command_line({"--baud=9600"}, &cl, &error));
  EXPECT_EQ(cl.baud, 9600);
}

TEST(BaudOption, TheCommandLineAsksForPlayback) {
  EXPECT_TRUE(host::asks_for_playback({"--modern", "--baud", "2400", "a.ans"}));
  EXPECT_TRUE(host::asks_for_playback({"--baud=0"}));
  EXPECT_FALSE(host::asks_for_playback({"--modern", "a.ans"}));
  EXPECT_FALSE(host::asks_for_playback({"--", "--baud=0"}));
}

// In the settings file --baud is the rate only: the command line without
// it asks for no playback.
TEST(BaudOption, TheSettingsFileGivesTheRate) {
  test_support::TempDir dir("baud");
  test_support::write_bytes(dir / "packview.conf", "--modern\n--baud 9600\n");
  host::CommandLine cl;
  std::string error;
  ASSERT_TRUE(
      host::read_settings((dir / "packview.conf").string(), &cl, &error))
      << error;
  EXPECT_EQ(cl.baud, 9600);
  const std::vector<std::string> args = {"a.ans"};
  ASSERT_TRUE(host::parse_command_line(args, &cl, &error)) << error;
  EXPECT_EQ(cl.baud, 9600);
  EXPECT_FALSE(host::asks_for_playback(args));
}

TEST(BaudRates, FasterAndSlowerStopAtTheEnds) {
  struct Case {
    int baud, faster, slower;
  };
  const Case cases[] = {
      {300, 1200, 300},
      {2400, 9600, 1200},
      {115200, art::kUnlimitedBaud, 57600},
      {art::kUnlimitedBaud, art::kUnlimitedBaud, 115200},
      {2000, 2400, 1200},  // between two rates
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.baud);
    EXPECT_EQ(art::faster_baud(c.baud), c.faster);
    EXPECT_EQ(art::slower_baud(c.baud), c.slower);
  }
  // Ten bits a byte, 70 frames a second, rounded down.
  EXPECT_EQ(art::bytes_due(350, 2400, 70), 1200);
  EXPECT_EQ(art::bytes_due(1, 2400, 70), 3);
  EXPECT_EQ(art::bytes_due(2, 300, 70), 0);
  EXPECT_EQ(art::bytes_due(3, 300, 70), 1);
  EXPECT_EQ(art::bytes_due(0, art::kUnlimitedBaud, 70), INT64_MAX);
}

}  // namespace
