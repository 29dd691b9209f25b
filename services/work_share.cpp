#include "services/work_share.h"

#include <algorithm>
#include <utility>

namespace pc {

WorkShare::WorkShare(size_t threads) : threads_(std::max<size_t>(threads, 1)) {}

bool WorkShare::offer(std::function<void()>& task) {
  const std::lock_guard<std::mutex> hold(lock_);
  // Each task waiting has a retired thread of its own: idle and woken for
  // it, or busy with another task, so that each has the next one at hand.
  if (waiting_.size() >= retired_) return false;
  waiting_.push_back(std::move(task));
  offered_.notify_one();
  return true;
}

bool WorkShare::run_one(std::unique_lock<std::mutex>& hold) {
  if (waiting_.empty()) return false;
  const std::function<void()> task = std::move(waiting_.front());
  waiting_.pop_front();
  hold.unlock();
  task();
  hold.lock();
  // Whoever waits for what the task made looks again.
  changed_.notify_all();
  return true;
}

void WorkShare::wait_until(const std::function<bool()>& done) {
  std::unique_lock<std::mutex> hold(lock_);
  while (!done()) {
    if (!run_one(hold)) changed_.wait(hold);
  }
}

void WorkShare::retire() {
  std::unique_lock<std::mutex> hold(lock_);
  if (++retired_ >= threads_) offered_.notify_all();
  for (;;) {
    if (run_one(hold)) continue;
    if (retired_ >= threads_) return;
    ++idle_;
    changed_.notify_all();
    offered_.wait(hold);
    --idle_;
  }
}

void WorkShare::wait_for_idle(size_t count) {
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [&] { return idle_ >= count && waiting_.empty(); });
}

}  // namespace pc
