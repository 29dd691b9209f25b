// The threads of a batch sharing out the work of large pieces: a thread
// offers tasks (the parts of a picture it draws) and goes on drawing; the
// tasks are run by whichever thread is free first, one done with its piece
// or waiting for tasks of its own, and by the thread that offered them when
// none is. A large piece late in a batch is thus finished by every thread
// rather than by the one that began it.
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

  // Takes `task` (true) while fewer than threads() tasks wait for a thread,
  // which bounds the work in hand; false otherwise, the task left to the
  // caller. A task taken is run by the first thread to help, wait_until or
  // retire, the offering one included. Tasks neither wait here themselves
  // nor throw.
  bool offer(std::function<void()>& task);

  // Runs the tasks waiting for a thread until none is left.
  void help();

  // Waits until `done()` holds, running the tasks offered meanwhile.
  // `done` is called under the lock, and again each time a task ends.
  void wait_until(const std::function<bool()>& done);

  // The calling thread has nothing more of its own: it runs offered tasks
  // until every thread has retired.
  void retire();

 private:
  // Runs the first waiting task with `hold` released; false when none.
  bool run_one(std::unique_lock<std::mutex>& hold);

  const size_t threads_;
  std::mutex lock_;
  std::condition_variable changed_;  // a task offered or ended, a retirement
  std::deque<std::function<void()>> waiting_;  // offered, not yet taken
  size_t retired_ = 0;
};

}  // namespace pc
