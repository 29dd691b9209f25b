/*
 * Keeps a steady beat of retrace starts, which begin_retrace steps through one period at a time.
 */
#include "platform/retrace_clock.h"

namespace pc {

RetraceClock::RetraceClock()
    : RetraceClock(std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(1.0 / kVgaRefreshHz))) {}

RetraceClock::RetraceClock(Clock::duration period) : period_(period) {}

void RetraceClock::set_next_start(Clock::time_point next) {
  next_ = next;
  beat_set_ = true;
}

RetraceClock::Clock::time_point RetraceClock::begin_retrace(
    Clock::time_point now) {
  if (!beat_set_) set_next_start(now);
  if (next_ + length() < now) {
    // With period 100, length 3 and next_ 0, now 202 gives 199 / 100 + 1 = 2: start 200, still in
    // progress. Now 250 gives 3: start 300.
    const auto missed = (now - next_ - length()) / period_ + 1;
    next_ += missed * period_;
  }
  start_ = next_;
  next_ += period_;
  return start_;
}

RetraceClock::Clock::duration RetraceClock::length() const {
  return std::chrono::duration_cast<Clock::duration>(period_ * kRetraceShare);
}

}  // namespace pc
