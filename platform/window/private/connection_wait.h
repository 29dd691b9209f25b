// Waiting between retraces on a window on X. SDL's own timed wait looks at
// the connection over and over each time it wakes (a dozen failed reads);
// here one look at its descriptor tells whether SDL has anything to read.
#pragma once

#include <SDL.h>

#include <chrono>

namespace pc::window {

class ConnectionWait {
 public:
  using Clock = std::chrono::steady_clock;

  // For a window on X; elsewhere (Wayland, say) `usable()` is false and the
  // caller waits through SDL.
  explicit ConnectionWait(SDL_Window* window);

  bool usable() const { return fd_ >= 0; }
  // Whether Xlib holds events it has read already: a look at the
  // descriptor would not show them.
  bool events_queued() const;
  // Asleep until `deadline`; true when SDL should then be asked for events:
  // the connection has something to read, or a signal came.
  bool sleep_until(Clock::time_point deadline) const;
  // Asleep until `deadline` or until the connection has something to read;
  // true in the second case, or when a signal came. With `wake_fd`, also
  // until that descriptor is readable (a byte another thread wrote).
  bool wait_until(Clock::time_point deadline, int wake_fd = -1) const;
  bool readable() const;

 private:
  void* display_ = nullptr;  // Xlib's Display, kept opaque here
  int fd_ = -1;
};

}  // namespace pc::window
