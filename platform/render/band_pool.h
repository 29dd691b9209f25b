// A few threads, made once, that draw the bands of a large picture beside
// the thread that asks for it.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pc::render {

class BandPool {
 public:
  // `helpers` threads beside the caller's (none where the build has no
  // threads).
  explicit BandPool(int helpers);
  ~BandPool();
  BandPool(const BandPool&) = delete;
  BandPool& operator=(const BandPool&) = delete;

  // The bands run() splits a job into: the helpers and the caller.
  int bands() const;

  // Calls `job(band)` for every band, band 0 on the calling thread, and
  // returns when all have returned. A call made while another is running
  // (two threads drawing with one renderer) runs every band itself.
  void run(const std::function<void(int)>& job);

 private:
  void serve(int band);

  std::vector<std::thread> helpers_;
  std::mutex busy_;  // held by the run() that has the helpers
  std::mutex lock_;
  std::condition_variable start_;
  std::condition_variable done_;
  // Under lock_: the job of the run under way, and its bands not done.
  struct Work {
    const std::function<void(int)>* job = nullptr;
    unsigned long generation = 0;  // one more every run
    int running = 0;               // helpers still drawing
    bool stopping = false;
  } work_;
};

}  // namespace pc::render
