#include "services/byte_budget.h"

#include <algorithm>

namespace pc {

ByteBudget::ByteBudget(int64_t shared, int64_t reading)
    : shared_(std::max<int64_t>(shared, 0)),
      reading_(std::max<int64_t>(reading, 0)),
      shared_free_(shared_) {}

int64_t ByteBudget::most_held() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return most_held_;
}

bool ByteBudget::take(BudgetShare& share, int64_t bytes) {
  if (bytes <= 0) return true;
  if (bytes > reading_ - share.held_) return false;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (shared_free_ >= bytes) {
      shared_free_ -= bytes;
      break;
    }
    // The reserve's holder never waits: what it takes from the reserve is
    // part of what it holds, which is never more than the reserve.
    if (reserve_holder_ == &share) {
      share.from_reserve_ += bytes;
      break;
    }
    // A reading that holds nothing keeps no one waiting, and waits for the
    // shared room; one that holds bytes waits only for the reserve, whose
    // holder never waits.
    if (share.held_ > 0 || bytes > shared_) {
      if (reserve_holder_ == nullptr) {
        reserve_holder_ = &share;
        continue;
      }
    }
    changed_.wait(lock);
  }
  share.held_ += bytes;
  held_ += bytes;
  most_held_ = std::max(most_held_, held_);
  return true;
}

bool ByteBudget::try_take(BudgetShare& share, int64_t bytes) {
  if (bytes <= 0) return true;
  if (bytes > reading_ - share.held_) return false;
  const std::lock_guard<std::mutex> lock(mutex_);
  if (shared_free_ < bytes) return false;
  shared_free_ -= bytes;
  share.held_ += bytes;
  held_ += bytes;
  most_held_ = std::max(most_held_, held_);
  return true;
}

void ByteBudget::give_back(BudgetShare& share, int64_t bytes) {
  bytes = std::min(bytes, share.held_);
  if (bytes <= 0) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    const int64_t reserved = std::min(bytes, share.from_reserve_);
    share.from_reserve_ -= reserved;
    shared_free_ += bytes - reserved;
    share.held_ -= bytes;
    held_ -= bytes;
    if (reserve_holder_ == &share && share.from_reserve_ == 0)
      reserve_holder_ = nullptr;
  }
  changed_.notify_all();
}

}  // namespace pc
