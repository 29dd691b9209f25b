// Plain members of a zip unpacked on worker threads ahead of the one thread
// that uses them, in the order it will ask for them, with a cap on the bytes
// unpacked and not yet taken.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "services/zip_directory.h"

namespace pc {

class ZipReadAhead {
 public:
  // `records` in the order they will be taken; `read` (or `pack`, the whole
  // pack in memory) as for ZipMemberReader::unpack, both outliving this.
  // Members are unpacked ahead while those done and not taken hold less
  // than `window` bytes (one at least); `threads` workers at most, fewer
  // for few members.
  ZipReadAhead(std::vector<const ZipRecord*> records, ZipReadAt read,
               const std::vector<uint8_t>* pack, int64_t window, int threads);
  // Stops the workers, waiting for the members they are unpacking.
  ~ZipReadAhead();
  ZipReadAhead(const ZipReadAhead&) = delete;
  ZipReadAhead& operator=(const ZipReadAhead&) = delete;

  size_t size() const { return slots_.size(); }
  // The bytes of the member at place `k`, waiting until they are unpacked;
  // false when it did not unpack whole (ZipMemberReader::unpack). Places
  // are taken in rising order; those passed over are dropped.
  bool take(size_t k, std::vector<uint8_t>* bytes);

  // The most that members handed out and not taken held at once, for
  // tests: under the window and one member more.
  int64_t most_in_flight();
  // Waits until every worker has stopped, at a full window or past the last
  // member, for tests.
  void settle();

  // The workers a read-ahead would use on this machine.
  static int default_threads();

 private:
  struct Slot {
    const ZipRecord* record = nullptr;
    bool done = false;
    bool whole = false;
    std::vector<uint8_t> bytes;
  };
  void work();
  // Waits, under `hold`, until the member at place `k` is unpacked.
  void wait_for(std::unique_lock<std::mutex>& hold, size_t k);
  // Counts `bytes` taken off the window, waking the workers at its half.
  void taken(int64_t bytes);

  ZipReadAt read_;
  const std::vector<uint8_t>* pack_;
  const int64_t window_;
  std::mutex lock_;
  std::condition_variable ready_;  // the member take() waits for is done
  std::condition_variable room_;   // the window is open again, or stop
  std::condition_variable idle_;   // a worker stopped
  // Under lock_: the slots, the next one to hand to a worker, the first
  // not yet taken, and the bytes of the members handed out and not taken.
  std::vector<Slot> slots_;
  size_t next_ = 0;
  size_t taken_ = 0;
  int64_t in_flight_ = 0;
  int64_t most_in_flight_ = 0;
  bool paused_ = false;  // the window was full and is not half empty yet
  bool stopping_ = false;
  static constexpr size_t kNoSlot = static_cast<size_t>(-1);
  size_t waiting_for_ = kNoSlot;  // the place take() waits for
  size_t idle_workers_ = 0;       // paused, or done with every member
  ZipMemberReader own_;           // for a member taken before a worker had it
  std::vector<std::thread> workers_;
};

}  // namespace pc
