#include "services/zip_read_ahead.h"

#include <algorithm>

namespace pc {
namespace {

// Members a worker is given at the least: fewer threads for a small pack.
constexpr size_t kMembersPerWorker = 32;
// Workers at most, so that a big machine does not hold more in flight.
constexpr int kMostThreads = 8;

}  // namespace

int ZipReadAhead::default_threads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp<int>(static_cast<int>(cores), 1, kMostThreads);
}

ZipReadAhead::ZipReadAhead(std::vector<const ZipRecord*> records,
                           ZipReadAt read, const std::vector<uint8_t>* pack,
                           int64_t window, int threads)
    : read_(std::move(read)), pack_(pack), window_(window) {
  slots_.resize(records.size());
  for (size_t i = 0; i < records.size(); ++i) slots_[i].record = records[i];
  const size_t wanted = std::min<size_t>(
      static_cast<size_t>(std::max(threads, 0)),
      (records.size() + kMembersPerWorker - 1) / kMembersPerWorker);
  for (size_t t = 0; t < wanted; ++t) workers_.emplace_back([this] { work(); });
}

ZipReadAhead::~ZipReadAhead() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  room_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void ZipReadAhead::work() {
  ZipMemberReader reader;
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    // A full window pauses every worker until half of it has been taken,
    // so that they wake in turns, not once a member.
    for (;;) {
      if (stopping_) return;
      if (in_flight_ > 0 && in_flight_ >= window_) paused_ = true;
      if (!paused_ && next_ < slots_.size()) break;
      ++idle_workers_;
      idle_.notify_all();
      room_.wait(hold);
      --idle_workers_;
    }
    const size_t k = next_++;
    Slot& slot = slots_[k];
    in_flight_ += slot.record->size;
    most_in_flight_ = std::max(most_in_flight_, in_flight_);
    hold.unlock();
    std::vector<uint8_t> bytes;
    const bool whole = reader.unpack(*slot.record, read_, pack_, &bytes);
    hold.lock();
    slot.whole = whole;
    slot.bytes = std::move(bytes);
    slot.done = true;
    if (waiting_for_ == k) ready_.notify_one();
  }
}

void ZipReadAhead::settle() {
  std::unique_lock<std::mutex> hold(lock_);
  idle_.wait(hold, [this] { return idle_workers_ == workers_.size(); });
}

int64_t ZipReadAhead::most_in_flight() {
  std::lock_guard<std::mutex> hold(lock_);
  return most_in_flight_;
}

void ZipReadAhead::wait_for(std::unique_lock<std::mutex>& hold, size_t k) {
  waiting_for_ = k;
  ready_.wait(hold, [&] { return slots_[k].done; });
  waiting_for_ = kNoSlot;
}

void ZipReadAhead::taken(int64_t bytes) {
  in_flight_ -= bytes;
  if (paused_ && in_flight_ <= window_ / 2) {
    paused_ = false;
    room_.notify_all();
  }
}

bool ZipReadAhead::take(size_t k, std::vector<uint8_t>* bytes) {
  bytes->clear();
  std::unique_lock<std::mutex> hold(lock_);
  if (k >= slots_.size() || k < taken_) return false;
  // The members passed over are dropped once their workers are done.
  for (; taken_ < k; ++taken_) {
    if (taken_ >= next_) continue;
    Slot& passed = slots_[taken_];
    wait_for(hold, taken_);
    std::vector<uint8_t>().swap(passed.bytes);  // its memory too
    taken(passed.record->size);
  }
  Slot& slot = slots_[k];
  taken_ = k + 1;
  if (k >= next_) {
    // No worker has it yet: unpacked here, and the workers go on after it.
    next_ = k + 1;
    const ZipRecord* record = slot.record;
    hold.unlock();
    return own_.unpack(*record, read_, pack_, bytes);
  }
  wait_for(hold, k);
  *bytes = std::move(slot.bytes);
  taken(slot.record->size);
  return slot.whole;
}

}  // namespace pc
