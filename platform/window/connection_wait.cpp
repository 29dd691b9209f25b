#include "platform/window/private/connection_wait.h"

#include <SDL_syswm.h>
#include <poll.h>

#include <cerrno>
#include <ctime>

namespace pc::window {

ConnectionWait::ConnectionWait(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 &&
      info.info.x11.display != nullptr) {
    display_ = info.info.x11.display;
    fd_ = ConnectionNumber(info.info.x11.display);
  }
#else
  (void)window;
#endif
}

bool ConnectionWait::events_queued() const {
#if defined(SDL_VIDEO_DRIVER_X11)
  return display_ != nullptr && QLength(static_cast<Display*>(display_)) > 0;
#else
  return false;
#endif
}

// The keys gathered while waiting for a retrace reach the program only as
// it begins, so nothing is gained by waking for them earlier: a plain sleep
// to the deadline, then one look.
bool ConnectionWait::sleep_until(Clock::time_point deadline) const {
  auto since_boot = std::chrono::duration_cast<std::chrono::nanoseconds>(
      deadline.time_since_epoch());
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_boot);
  timespec until{static_cast<std::time_t>(seconds.count()),
                 static_cast<long>((since_boot - seconds).count())};
  // The steady clock is CLOCK_MONOTONIC. A signal may be one that SDL turns
  // into a quit event, sent when it is asked for events.
  if (since_boot.count() > 0 &&
      ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != 0) {
    return true;
  }
  return readable();
}

bool ConnectionWait::wait_until(Clock::time_point deadline, int wake_fd) const {
  const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
      deadline - Clock::now());
  if (left.count() <= 0) return readable();
  const timespec wait{static_cast<std::time_t>(left.count() / 1'000'000'000),
                      static_cast<long>(left.count() % 1'000'000'000)};
  pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_fd, POLLIN, 0}};
  // As in readable(): a failed wait, a signal included, sends SDL to look.
  const int ready = ::ppoll(fds, wake_fd >= 0 ? 2 : 1, &wait, nullptr);
  return ready != 0 && (ready < 0 || fds[0].revents != 0);
}

bool ConnectionWait::readable() const {
  pollfd connection{fd_, POLLIN, 0};
  int ready = ::poll(&connection, 1, 0);
  // A broken connection or a failed look sends SDL to find the fault.
  return ready != 0;
}

}  // namespace pc::window
