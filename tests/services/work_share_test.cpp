// A batch's threads sharing out tasks: how many an offer finds room for,
// that every task offered runs once, whoever runs it, and that pictures
// whose parts they compress are those of one thread.
#include "services/work_share.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <future>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "services/png_stream.h"

namespace {

// Tasks are taken while fewer wait than threads have retired (a share of
// no threads is one of one, which has no other to hand work to), and run
// on those threads, not on the caller; the first refused stays with the
// caller. Here the retired threads are each held by a task first, so that
// the tasks after them wait.
TEST(WorkShare, TakesTasksWhileFewerWaitThanThreadsRetired) {
  struct Case {
    size_t threads;
    size_t retired;  // threads other than the caller: all but it
  };
  const Case cases[] = {{0, 0}, {1, 0}, {2, 1}, {4, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.threads);
    pc::WorkShare share(c.threads);
    std::vector<std::thread> helpers;
    for (size_t t = 0; t < c.retired; ++t)
      helpers.emplace_back([&share] { share.retire(); });
    share.wait_for_idle(c.retired);
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::latch holding(static_cast<std::ptrdiff_t>(c.retired));
    std::atomic<size_t> ran{0};
    std::atomic<bool> ran_here{false};
    const std::thread::id here = std::this_thread::get_id();
    const auto task_of = [&](bool holds) -> std::function<void()> {
      return [&, holds, released] {
        if (holds) holding.count_down();
        released.wait();
        if (std::this_thread::get_id() == here) ran_here = true;
        ++ran;
      };
    };
    for (size_t i = 0; i < c.retired; ++i) {
      std::function<void()> task = task_of(true);
      EXPECT_TRUE(share.offer(task)) << "holding task " << i;
    }
    holding.wait();
    for (size_t i = 0; i <= c.retired; ++i) {
      std::function<void()> task = task_of(false);
      // The last one taken, then the first refused, which the caller keeps.
      EXPECT_EQ(share.offer(task), i < c.retired) << "waiting task " << i;
      EXPECT_EQ(static_cast<bool>(task), i == c.retired) << "task " << i;
    }
    release.set_value();
    share.wait_for_idle(c.retired);  // every task taken has run
    EXPECT_EQ(ran.load(), 2 * c.retired);
    share.retire();
    for (std::thread& thread : helpers) thread.join();
    EXPECT_FALSE(ran_here.load());
  }
}

// Threads offering tasks and waiting for their own, beside threads that
// retire at once and those that retire when done: every task runs exactly
// once, every wait ends, and retire returns on every thread only once all
// have retired.
TEST(WorkShare, EveryOfferedTaskRunsOnceAndEveryWaitEnds) {
  constexpr size_t kThreads = 6, kOffering = 3, kTasks = 200;
  pc::WorkShare share(kThreads);
  std::vector<std::atomic<int>> runs(kOffering * kTasks);
  std::atomic<size_t> retired{0};
  std::atomic<bool> early_return{false};
  auto offering = [&](size_t t) {
    for (size_t i = 0; i < kTasks; ++i) {
      std::atomic<int>& mine = runs[t * kTasks + i];
      std::function<void()> task = [&mine] { ++mine; };
      if (!share.offer(task)) task();
      share.wait_until([&mine] { return mine.load() > 0; });
    }
    ++retired;
    share.retire();
    if (retired.load() < kThreads) early_return = true;
  };
  auto idle = [&] {
    ++retired;
    share.retire();
    if (retired.load() < kThreads) early_return = true;
  };
  std::vector<std::thread> threads;
  for (size_t t = 0; t < kOffering; ++t) threads.emplace_back(offering, t);
  for (size_t t = kOffering; t < kThreads; ++t) threads.emplace_back(idle);
  for (std::thread& thread : threads) thread.join();
  for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].load(), 1) << i;
  EXPECT_FALSE(early_return.load());
}

// Pictures of many parts (large rows, black runs that cut short parts
// before them, a picture of one part) drawn at once on the threads of a
// share, each compressing the others' parts: every file is byte for byte
// the one of a single thread, in both forms.
TEST(WorkShare, PicturesCompressedOnSharedThreadsAreThoseOfOneThread) {
  struct Picture {
    int width, height;
    bool rgb;
    int black_every;  // a run of 120 black rows this often; 0: none
  };
  const Picture pictures[] = {{640, 6000, false, 0},
                              {640, 6000, false, 500},
                              {2040, 900, true, 300},
                              {640, 100, false, 0}};
  constexpr size_t kPictures = std::size(pictures);
  std::array<uint8_t, 16 * 3> colour_map{};
  for (int i = 0; i < 48; ++i) colour_map[i] = static_cast<uint8_t>(i * 5 + 3);
  const auto draw = [&](const Picture& p, pc::render::PartThreads threads) {
    auto png = p.rgb ? pc::render::PngStream::rgb(p.width, p.height, threads)
                     : pc::render::PngStream::palette16(p.width, p.height,
                                                        colour_map, threads);
    std::vector<uint8_t> row(png->row_bytes());
    for (int y = 0; y < p.height; ++y) {
      if (p.black_every > 0 && y % p.black_every < 120) {
        std::fill(row.begin(), row.end(), 0);
      } else if (y % 16 == 0) {  // a cell row's lines repeat in pairs
        for (size_t i = 0; i < row.size(); ++i)
          row[i] = static_cast<uint8_t>((i * 7 + y * 13) * 2654435761u >> 24);
      }
      png->add_row(row.data());
    }
    return png->finish();
  };
  std::vector<std::string> alone;
  for (const Picture& p : pictures) alone.push_back(draw(p, 1));

  pc::WorkShare share(kPictures + 1);
  std::vector<std::string> shared(kPictures);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < kPictures; ++i) {
    threads.emplace_back([&, i] {
      shared[i] = draw(pictures[i], &share);
      share.retire();
    });
  }
  share.retire();
  for (std::thread& thread : threads) thread.join();
  for (size_t i = 0; i < kPictures; ++i) {
    ASSERT_FALSE(alone[i].empty()) << i;
    EXPECT_TRUE(shared[i] == alone[i]) << "picture " << i;
  }
}

}  // namespace
