// The budget of bytes that readings on several threads hold at once: a
// reading's most, the reserve that keeps a reading holding bytes from
// waiting on one that waits on it, and the whole bound under load.
#include "services/byte_budget.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <random>
#include <thread>
#include <vector>

namespace pc {
namespace {

using namespace std::chrono_literals;

// A reading takes up to its most, in one piece or several; one byte more
// is refused and leaves what it holds as it was.
TEST(ByteBudget, AReadingTakesUpToItsMostAndNotAByteMore) {
  ByteBudget budget(100, 60);
  struct Case {
    std::vector<int64_t> takes;  // the last is the one looked at
    bool taken;
  };
  const Case cases[] = {
      {{60}, true},     {{61}, false},   {{59, 1}, true},
      {{59, 2}, false}, {{60, 0}, true}, {{30, 30, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.takes));
    BudgetShare share(budget);
    for (size_t i = 0; i + 1 < c.takes.size(); ++i)
      ASSERT_TRUE(share.take(c.takes[i]));
    const int64_t before = share.held();
    EXPECT_EQ(share.take(c.takes.back()), c.taken);
    EXPECT_EQ(share.held(), before + (c.taken ? c.takes.back() : 0));
  }
  // Each share gave back all it held as it ended.
  BudgetShare whole(budget);
  EXPECT_TRUE(whole.take(60));
}

// Two readings that each hold bytes and need more than the shared room
// left: the first takes the reserve without waiting, the second waits for
// the reserve, not for the first, and goes on once the first gives back.
TEST(ByteBudget, AReadingHoldingBytesTakesTheReserveAndNeverWaitsOnAnother) {
  ByteBudget budget(100, 60);
  BudgetShare first(budget), second(budget);
  ASSERT_TRUE(first.take(50));
  ASSERT_TRUE(second.take(50));
  // No shared room is left: the first takes the reserve at once.
  auto first_more =
      std::async(std::launch::async, [&] { return first.take(10); });
  ASSERT_EQ(first_more.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(first_more.get());
  auto second_more =
      std::async(std::launch::async, [&] { return second.take(10); });
  // The reserve is the first's until it gives back what it took from it.
  first.give_back(60);
  ASSERT_EQ(second_more.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(second_more.get());
  EXPECT_EQ(budget.most_held(), 110);
}

// Readings on many threads, each holding a few pieces at once as a zip in
// a zip does, all end, and together never hold more than the shared bytes
// and one reading's most.
TEST(ByteBudget, ManyReadingsAllEndWithinTheBound) {
  ByteBudget budget(1000, 600);
  std::vector<std::thread> readers;
  for (int t = 0; t < 12; ++t) {
    readers.emplace_back([&budget, t] {
      std::mt19937 random(static_cast<unsigned>(t));
      for (int reading = 0; reading < 300; ++reading) {
        BudgetShare share(budget);
        const int pieces = 1 + static_cast<int>(random() % 4);
        for (int p = 0; p < pieces; ++p)
          if (!share.take(static_cast<int64_t>(random() % 300))) break;
      }
    });
  }
  for (std::thread& t : readers) t.join();
  EXPECT_LE(budget.most_held(), 1600);
  EXPECT_GT(budget.most_held(), 0);
}

}  // namespace
}  // namespace pc
