// The bytes that readings on several threads hold at once: each reading
// takes what it is about to hold (a member's bytes as they unpack, a pack
// within a pack while it is walked) from one budget, waits while the others
// hold the room, and gives it back when done, so that memory stays bounded
// whatever the sizes of the packs and the number of threads.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace pc {

class BudgetShare;

// Bytes `shared` among all readings at once, and beyond them a reserve for
// one reading at a time: a reading that already holds bytes and needs more
// than the shared room left takes them from the reserve (after waiting for
// it to be free, never for the shared room), so that no two readings each
// hold what the other waits for. No reading holds more than `reading`
// bytes; the reserve is as big. All the readings together hold at most
// shared + reading bytes.
class ByteBudget {
 public:
  ByteBudget(int64_t shared, int64_t reading);
  ByteBudget(const ByteBudget&) = delete;
  ByteBudget& operator=(const ByteBudget&) = delete;

  int64_t reading_bytes() const { return reading_; }
  // The most that the readings held together at any moment, for tests and
  // benchmarks.
  int64_t most_held() const;

 private:
  friend class BudgetShare;
  bool take(BudgetShare& share, int64_t bytes);
  bool try_take(BudgetShare& share, int64_t bytes);
  void give_back(BudgetShare& share, int64_t bytes);

  const int64_t shared_;
  const int64_t reading_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int64_t shared_free_;
  const BudgetShare* reserve_holder_ = nullptr;
  int64_t held_ = 0;
  int64_t most_held_ = 0;
};

// One reading's part of a budget, used on one thread. What it still holds
// goes back when it ends.
class BudgetShare {
 public:
  explicit BudgetShare(ByteBudget& budget) : budget_(budget) {}
  ~BudgetShare() { give_back(held_); }
  BudgetShare(const BudgetShare&) = delete;
  BudgetShare& operator=(const BudgetShare&) = delete;

  // Takes `bytes` more, waiting as long as others hold the room. False,
  // with nothing taken, when the reading would then hold more than the
  // budget's reading_bytes: it never could.
  bool take(int64_t bytes) { return budget_.take(*this, bytes); }
  // Takes `bytes` more only when the shared room holds them now, never
  // waiting: for a reading on one thread, which nothing else would free.
  bool try_take(int64_t bytes) { return budget_.try_take(*this, bytes); }
  // Gives back `bytes` of what it holds.
  void give_back(int64_t bytes) { budget_.give_back(*this, bytes); }
  int64_t held() const { return held_; }
  int64_t reading_bytes() const { return budget_.reading_bytes(); }

 private:
  friend class ByteBudget;
  ByteBudget& budget_;
  int64_t held_ = 0;
  int64_t from_reserve_ = 0;  // of held_
};

}  // namespace pc
