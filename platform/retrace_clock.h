// The beat of a live back-end's vertical retraces: 70 a second by default,
// each lasting the vertical sync pulse's share of its frame. All inline: the
// window module has its own copy, whatever the executable links.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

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
    catch_up(now);
    start_ = next_;
    next_ += period_;
    return start_;
  }
  // When the retrace begun last ends.
  Clock::time_point retrace_end() const { return start_ + length(); }

  // For one wait through several retraces: where the next one starts, as
  // begin_retrace at `now` would find it, and where the `n`th after it does.
  Clock::time_point upcoming_start(Clock::time_point now) {
    catch_up(now);
    return next_;
  }
  Clock::time_point start_after(Clock::time_point upcoming, uint64_t n) const {
    return upcoming + static_cast<Clock::rep>(n) * period_;
  }
  // The first retrace start after `t`, the upcoming one at the earliest.
  Clock::time_point start_following(Clock::time_point t) const {
    if (t < next_) return next_;
    return next_ + ((t - next_) / period_ + 1) * period_;
  }
  // Begins, all at once, the retraces from the upcoming one on that have
  // started by `now`, `most` at most, and returns how many: the last of
  // them is then the retrace begun last, as if each had been waited for.
  uint64_t pass_retraces(Clock::time_point now, uint64_t most) {
    if (now < next_ || most == 0) return 0;
    const uint64_t n = std::min<uint64_t>(
        most, static_cast<uint64_t>((now - next_) / period_) + 1);
    start_ = start_after(next_, n - 1);
    next_ = start_ + period_;
    return n;
  }

 private:
  Clock::duration length() const {
    return std::chrono::duration_cast<Clock::duration>(period_ * kRetraceShare);
  }
  void catch_up(Clock::time_point now) {
    if (!beat_set_) set_next_start(now);
    if (next_ + length() < now)
      next_ += ((now - next_ - length()) / period_ + 1) * period_;
  }

  Clock::duration period_;
  Clock::time_point next_{};
  Clock::time_point start_{};
  bool beat_set_ = false;
};

}  // namespace pc
