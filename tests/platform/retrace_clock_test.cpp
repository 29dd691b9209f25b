// The live back-ends' beat: where each retrace starts and ends, however late
// the program comes to wait for it.
#include "platform/retrace_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using pc::RetraceClock;
using std::chrono::microseconds;
using Clock = RetraceClock::Clock;

// A 10 ms beat: each retrace lasts 2/449 of it, about 44.5 us.
constexpr microseconds kPeriod{10'000};
constexpr microseconds kLength{44};

struct BeatCase {
  const char* name;
  std::vector<microseconds> asked;   // when each start is waited for
  std::vector<microseconds> starts;  // where each start falls
};

void PrintTo(const BeatCase& c, std::ostream* os) { *os << c.name; }

class Beat : public testing::TestWithParam<BeatCase> {};

TEST_P(Beat, StartsFallOnTheBeat) {
  const BeatCase& c = GetParam();
  const Clock::time_point origin{std::chrono::seconds(100)};
  RetraceClock clock(kPeriod);
  // A wait through several retraces finds each start as one wait for it.
  RetraceClock skipping(kPeriod);
  std::vector<microseconds> starts, skipped_to;
  for (const microseconds at : c.asked) {
    const Clock::time_point start = clock.begin_retrace(origin + at);
    starts.push_back(std::chrono::duration_cast<microseconds>(start - origin));
    const auto length = clock.retrace_end() - start;
    EXPECT_GE(length, kLength);
    EXPECT_LT(length, kLength + microseconds(1));
    const Clock::time_point upcoming = skipping.upcoming_start(origin + at);
    EXPECT_EQ(skipping.pass_retraces(std::max(upcoming, origin + at), 1), 1u);
    skipped_to.push_back(std::chrono::duration_cast<microseconds>(
        skipping.retrace_end() - length - origin));
  }
  EXPECT_EQ(starts, c.starts);
  EXPECT_EQ(skipped_to, c.starts);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, Beat,
    testing::Values(
        BeatCase{"FirstStartsAtOnceThenEveryPeriod",
                 {microseconds(0), microseconds(1), microseconds(2)},
                 {microseconds(0), microseconds(10'000), microseconds(20'000)}},
        BeatCase{"ARetraceInProgressIsCaught",
                 {microseconds(0), microseconds(10'030)},
                 {microseconds(0), microseconds(10'000)}},
        BeatCase{"MissedRetracesAreGone",
                 {microseconds(0), microseconds(10'050), microseconds(45'000)},
                 {microseconds(0), microseconds(20'000), microseconds(50'000)}},
        BeatCase{"ExactlyOnABeatAfterMissingSome",
                 {microseconds(0), microseconds(30'000)},
                 {microseconds(0), microseconds(30'000)}}),
    [](const testing::TestParamInfo<BeatCase>& info) {
      return std::string(info.param.name);
    });
// clang-format on

// The window moves the beat to where its display's vertical blank falls,
// and follows a display whose refresh rate changes.
TEST(RetraceClock, NextStartAndPeriodCanBeSet) {
  const Clock::time_point origin{std::chrono::seconds(100)};
  RetraceClock clock(kPeriod);
  clock.set_next_start(origin + microseconds(3'000));
  EXPECT_EQ(clock.begin_retrace(origin), origin + microseconds(3'000));
  clock.set_period(2 * kPeriod);
  EXPECT_EQ(clock.begin_retrace(origin), origin + microseconds(13'000));
  EXPECT_EQ(clock.begin_retrace(origin), origin + microseconds(33'000));
  EXPECT_EQ(RetraceClock().period(),
            std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(1.0 / 70)));
}

}  // namespace
