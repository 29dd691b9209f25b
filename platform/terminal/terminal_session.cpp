#include "platform/terminal/private/terminal_session.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace pc::terminal {

Session session;

namespace {

// How long the terminal may take the bytes that give it back before it is
// left as it is: a terminal that has stopped reading cannot hold the end up.
constexpr int kLeaveTimeoutMs = 500;

// Asked to end: the program ends at its next platform call, as it would.
bool asks_to_end(int sig) {
  return sig == SIGINT || sig == SIGTERM || sig == SIGHUP;
}

// Whether the default action of `sig` ends the process; for all of these the
// terminal is given back first.
bool ends_by_default(int sig) {
  switch (sig) {
    case SIGHUP:
    case SIGINT:
    case SIGQUIT:
    case SIGILL:
    case SIGTRAP:
    case SIGABRT:
    case SIGBUS:
    case SIGFPE:
    case SIGSEGV:
    case SIGUSR1:
    case SIGUSR2:
    case SIGPIPE:
    case SIGALRM:
    case SIGTERM:
#ifdef SIGSTKFLT
    case SIGSTKFLT:
#endif
    case SIGXCPU:
    case SIGXFSZ:
    case SIGVTALRM:
    case SIGPROF:
#ifdef SIGPOLL
    case SIGPOLL:
#endif
#ifdef SIGPWR
    case SIGPWR:
#endif
    case SIGSYS:
      return true;
    default:
      return sig >= SIGRTMIN && sig <= SIGRTMAX;
  }
}

int elapsed_ms(const timespec& since) {
  timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int>((now.tv_sec - since.tv_sec) * 1000 +
                          (now.tv_nsec - since.tv_nsec) / 1'000'000);
}

void wake_up() {
  if (session.wake[1] >= 0) {
    const char byte = 0;
    [[maybe_unused]] ssize_t n = ::write(session.wake[1], &byte, 1);
  }
}

void die_by(int sig) {
  leave_session();
  ::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
  _exit(128 + sig);  // should the default action not have ended it
}

void on_end_signal(int sig) {
  const int saved_errno = errno;
  if (!session.end_deferred || session.end_signal != 0 || session.writing) {
    // Before the back-end runs, asked twice, or while a write may never
    // return: no waiting for the program.
    die_by(sig);
  }
  session.end_signal = sig;
  wake_up();
  errno = saved_errno;
}

void on_fatal_signal(int sig) { die_by(sig); }

void on_stop(int) {
  const int saved_errno = errno;
  const int level = session.level;
  leave_session();
  // Stop for real, with the default action, and carry on from here.
  struct sigaction ours;
  ::sigaction(SIGTSTP, nullptr, &ours);
  ::signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(SIGTSTP);
  ::sigprocmask(SIG_BLOCK, &set, nullptr);
  ::sigaction(SIGTSTP, &ours, nullptr);
  if (level >= kSessionRaw) {
    ::tcsetattr(session.in_fd, TCSANOW, &session.raw);
    session.level = kSessionRaw;
  }
  if (level >= kSessionScreen) enter_screen();
  // The shell has written below the place the cursor was found; the
  // alternate screen has kept where the cursor is now instead.
  session.leave_size = session.leave_without_cursor;
  session.resumed = 1;
  wake_up();
  errno = saved_errno;
}

void on_continue(int) {
  const int saved_errno = errno;
  // Stopped by a signal that could not be caught, the shell may have put
  // its own modes back meanwhile.
  if (session.level >= kSessionRaw) {
    ::tcsetattr(session.in_fd, TCSANOW, &session.raw);
  }
  session.resumed = 1;
  wake_up();
  errno = saved_errno;
}

void on_resize(int) {
  const int saved_errno = errno;
  session.resized = 1;
  wake_up();
  errno = saved_errno;
}

// Each handler runs with every other signal held back, so that one cannot
// cut short another that is giving the terminal back.
void install(int sig, void (*handler)(int), int flags) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  sigfillset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART | flags;
  if (::sigaction(sig, &sa, &session.old_actions[sig]) == 0)
    session.replaced[sig] = true;
}

void install_handlers() {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig == SIGTSTP) {
      install(sig, on_stop, 0);
    } else if (sig == SIGCONT) {
      install(sig, on_continue, 0);
    } else if (sig == SIGWINCH) {
      install(sig, on_resize, 0);
    } else if (ends_by_default(sig)) {
      // A signal ignored by whoever started packview stays ignored.
      struct sigaction found;
      if (::sigaction(sig, nullptr, &found) != 0 || found.sa_handler == SIG_IGN)
        continue;
      install(sig, asks_to_end(sig) ? on_end_signal : on_fatal_signal,
              SA_ONSTACK);
    }
  }
}

void leave_at_exit() { leave_session(); }

}  // namespace

bool write_all(int fd, const char* data, size_t size) {
  session.writing = 1;
  bool ok = true;
  while (size > 0) {
    if (session.end_signal != 0) {
      ok = false;
      break;
    }
    const ssize_t n = ::write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      struct pollfd p = {fd, POLLOUT, 0};
      if (::poll(&p, 1, 1000) <= 0) ok = false;
      if (!ok) break;
    } else {
      ok = false;
      break;
    }
  }
  session.writing = 0;
  return ok;
}

bool write_bounded(int fd, const char* data, size_t size, int timeout_ms) {
  // The terminal's open file is shared with the shell: it is made
  // non-blocking only for these writes.
  const int flags = ::fcntl(fd, F_GETFL);
  const bool switched = flags >= 0 && (flags & O_NONBLOCK) == 0 &&
                        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
  timespec start;
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  bool ok = true;
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
      continue;
    }
    const int left = timeout_ms - elapsed_ms(start);
    if (n < 0 && (errno == EINTR || errno == EAGAIN) && left > 0) {
      struct pollfd p = {fd, POLLOUT, 0};
      ::poll(&p, 1, left);
      continue;
    }
    ok = false;
    break;
  }
  if (switched) ::fcntl(fd, F_SETFL, flags);
  return ok;
}

bool open_session(std::string* why_not) {
  if (session.level != kSessionClosed || session.handlers_installed) {
    *why_not = "the terminal is already in use by this program";
    return false;
  }
  if (::tcgetattr(session.in_fd, &session.saved) != 0) {
    *why_not = std::string("cannot read the terminal's modes: ") +
               std::strerror(errno);
    return false;
  }
  termios raw = session.saved;
  // Keys arrive byte by byte and unseen; Ctrl-C, Ctrl-S and the rest are
  // keys like any other. Output processing stays as it was.
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                   IXON | IXOFF);
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  session.raw = raw;
  if (::pipe(session.wake) != 0) {
    *why_not = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  for (int fd : session.wake) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  session.end_signal = 0;
  session.resized = 0;
  session.resumed = 0;
  session.end_deferred = 0;
  session.enter_size = session.leave_size = 0;

  stack_t ss;
  ss.ss_sp = session.alternate_stack;
  ss.ss_size = sizeof session.alternate_stack;
  ss.ss_flags = 0;
  ::sigaltstack(&ss, nullptr);
  install_handlers();
  session.handlers_installed = true;
  if (!session.leave_at_exit) {
    session.leave_at_exit = std::atexit(leave_at_exit) == 0;
  }

  if (::tcsetattr(session.in_fd, TCSANOW, &session.raw) != 0) {
    *why_not =
        std::string("cannot set the terminal's modes: ") + std::strerror(errno);
    close_session();
    return false;
  }
  session.level = kSessionRaw;
  return true;
}

void prepare_screen_strings(const std::string& enter, const std::string& leave,
                            size_t leave_without_cursor) {
  session.enter_size = std::min(enter.size(), sizeof session.enter);
  std::memcpy(session.enter, enter.data(), session.enter_size);
  session.leave_size = std::min(leave.size(), sizeof session.leave);
  std::memcpy(session.leave, leave.data(), session.leave_size);
  session.leave_without_cursor =
      std::min(leave_without_cursor, session.leave_size);
}

void enter_screen() {
  if (session.level < kSessionRaw) return;
  write_bounded(session.out_fd, session.enter, session.enter_size,
                kLeaveTimeoutMs);
  session.level = kSessionScreen;
}

void leave_session() {
  const int level = session.level;
  session.level = kSessionClosed;
  bool taken = true;
  if (level >= kSessionScreen) {
    taken = write_bounded(session.out_fd, session.leave, session.leave_size,
                          kLeaveTimeoutMs);
  }
  if (level >= kSessionRaw) {
    // Flushing drops what the terminal sent for us and nobody read: late
    // replies and key reports that would land at the shell prompt. Waiting
    // for the output to go first is for a terminal that still reads.
    if (taken) {
      ::tcsetattr(session.in_fd, TCSAFLUSH, &session.saved);
    } else {
      ::tcsetattr(session.in_fd, TCSANOW, &session.saved);
      ::tcflush(session.in_fd, TCIFLUSH);
    }
  }
}

void close_session() {
  leave_session();
  if (session.handlers_installed) {
    for (int sig = 1; sig < NSIG; ++sig) {
      if (!session.replaced[sig]) continue;
      ::sigaction(sig, &session.old_actions[sig], nullptr);
      session.replaced[sig] = false;
    }
    session.handlers_installed = false;
  }
  for (int& fd : session.wake) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  session.end_deferred = 0;
}

}  // namespace pc::terminal
