/*
 * Shares a job between waiting helper threads and the caller. run() publishes the job under lock_
 * and raises the generation; each helper in serve() wakes, draws its band and counts itself off,
 * and the last one wakes run().
 */
#include "platform/render/band_pool.h"

namespace pc::render {

BandPool::BandPool(int helpers) {
  for (int i = 0; i < helpers; ++i) {
    helpers_.emplace_back([this, i] { serve(i + 1); });
  }
}

BandPool::~BandPool() {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    work_.stopping = true;
  }
  start_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

int BandPool::bands() const { return static_cast<int>(helpers_.size()) + 1; }

void BandPool::run(const std::function<void(int)>& job) {
  std::unique_lock<std::mutex> mine(busy_, std::try_to_lock);
  if (!mine.owns_lock() || helpers_.empty()) {
    for (int band = 0; band < bands(); ++band) job(band);
    return;
  }
  {
    const std::lock_guard<std::mutex> hold(lock_);
    work_.job = &job;
    work_.running = static_cast<int>(helpers_.size());
    ++work_.generation;
  }
  start_.notify_all();
  job(0);
  std::unique_lock<std::mutex> hold(lock_);
  // The helpers use a pointer to the caller's `job`, so run() must not return before they finish.
  done_.wait(hold, [&] { return work_.running == 0; });
  work_.job = nullptr;
}

void BandPool::serve(int band) {
  unsigned long seen = 0;
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    start_.wait(hold,
                [&] { return work_.stopping || work_.generation != seen; });
    if (work_.stopping) return;
    // Remembering the generation keeps a helper from drawing the same run twice.
    seen = work_.generation;
    const std::function<void(int)>* job = work_.job;
    hold.unlock();
    (*job)(band);
    hold.lock();
    if (--work_.running == 0) done_.notify_one();
  }
}

}  // namespace pc::render
