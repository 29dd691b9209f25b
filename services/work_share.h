// The threads of a batch sharing out the work of large pieces: a thread
// drawing a picture offers its parts, and those of the batch's threads that
// have nothing left of their own compress them. A large piece late in a
// batch is thus finished by every thread rather than by the one that began
// it, and while every thread has pieces of its own, none is handed others'.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace pc {

class WorkShare {
 public:
  // For `threads` threads (1 at least), each of which ends its part in the
  // batch with retire().
  explicit WorkShare(size_t threads);
  WorkShare(const WorkShare&) = delete;
  WorkShare& operator=(const WorkShare&) = delete;

  size_t threads() const { return threads_; }

  // Takes `task` (true) while fewer tasks wait than threads have retired:
  // the task then runs on one of them (or on a thread in wait_until that
  // finds it first), each retired thread with the next task at hand. False
  // before any thread has retired, or when that many wait: the task is left
  // to the caller, so that no task waits for a thread that has work of its
  // own. Tasks neither wait here themselves nor throw.
  bool offer(std::function<void()>& task);

  // Waits until `done()` holds, running the tasks offered meanwhile.
  // `done` is called under the lock, and again each time a task ends.
  void wait_until(const std::function<bool()>& done);

  // The calling thread has nothing more of its own: it runs offered tasks
  // until every thread has retired.
  void retire();

  // Waits until `count` retired threads are idle with no task waiting, for
  // a caller that must know its next offers will be taken.
  void wait_for_idle(size_t count);

 private:
  // Runs the first waiting task with `hold` released; false when none.
  bool run_one(std::unique_lock<std::mutex>& hold);

  const size_t threads_;
  std::mutex lock_;
  std::condition_variable offered_;  // for the idle: a task, or all retired
  std::condition_variable changed_;  // a task ended, a thread became idle
  std::deque<std::function<void()>> waiting_;  // offered, not yet taken
  size_t idle_ = 0;  // retired threads waiting for a task
  size_t retired_ = 0;
};

}  // namespace pc
