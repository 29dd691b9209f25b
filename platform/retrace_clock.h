// The beat of a live back-end's vertical retraces: 70 a second by default,
// each lasting the vertical sync pulse's share of its frame. All inline: the
// window module has its own copy, whatever the executable links.
#pragma once

#include <chrono>

#include "platform/vga.h"

namespace pc {

class RetraceClock {
 public:
  using Clock = std::chrono::steady_clock;

  // The text mode's refresh, and the vertical sync pulse's share of a
  // frame's lines: how long input status bit 3 stays set.
  static constexpr int kVgaRefreshHz = kRefreshHz;
  static constexpr double kRetraceShare =
      static_cast<double>(kRetraceLines) / kFrameLines;

  RetraceClock()
      : RetraceClock(std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(1.0 / kVgaRefreshHz))) {}
  explicit RetraceClock(Clock::duration period) : period_(period) {}

  Clock::duration period() const { return period_; }
  // The time from one retrace to the next; the next start keeps its time.
  void set_period(Clock::duration period) { period_ = period; }
  // Where the next retrace starts; without it, the first start asked for
  // comes at once and sets the beat.
  void set_next_start(Clock::time_point next) {
    next_ = next;
    beat_set_ = true;
  }

  // Begins the next retrace as seen at `now` and returns when it starts.
  // Retraces that went by unseen while the program worked are gone: the
  // next is the one in progress, or else the one to come, on the same beat.
  Clock::time_point begin_retrace(Clock::time_point now) {
    if (!beat_set_) set_next_start(now);
    if (next_ + length() < now)
      next_ += ((now - next_ - length()) / period_ + 1) * period_;
    start_ = next_;
    next_ += period_;
    return start_;
  }
  // When the retrace begun last ends.
  Clock::time_point retrace_end() const { return start_ + length(); }

 private:
  Clock::duration length() const {
    return std::chrono::duration_cast<Clock::duration>(period_ * kRetraceShare);
  }

  Clock::duration period_;
  Clock::time_point next_{};
  Clock::time_point start_{};
  bool beat_set_ = false;
};

}  // namespace pc
