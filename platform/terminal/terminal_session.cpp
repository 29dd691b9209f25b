#include "platform/terminal/private/terminal_session.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace pc::terminal {

Session session;

namespace {

// Signals that end the program: asked to end, or a fault.
constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kFatalSignals[] = {SIGQUIT, SIGSEGV, SIGBUS,
                                 SIGFPE,  SIGILL,  SIGABRT};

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
}

void on_end_signal(int sig) {
  const int saved_errno = errno;
  if (!session.end_deferred || session.end_signal != 0) {
    // Before the back-end runs, or asked twice: no waiting for the program.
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

void install(int sig, void (*handler)(int), int flags, struct sigaction* old) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART | flags;
  ::sigaction(sig, &sa, old);
}

void leave_at_exit() { leave_session(); }

}  // namespace

bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      struct pollfd p = {fd, POLLOUT, 0};
      if (::poll(&p, 1, 1000) <= 0) return false;
    } else {
      return false;
    }
  }
  return true;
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
  for (size_t i = 0; i < std::size(kEndSignals); ++i) {
    install(kEndSignals[i], on_end_signal, 0, &session.old_end[i]);
  }
  for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
    install(kFatalSignals[i], on_fatal_signal, SA_ONSTACK,
            &session.old_fatal[i]);
  }
  install(SIGTSTP, on_stop, 0, &session.old_stop);
  install(SIGCONT, on_continue, 0, &session.old_cont);
  install(SIGWINCH, on_resize, 0, &session.old_winch);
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
  write_all(session.out_fd, session.enter, session.enter_size);
  session.level = kSessionScreen;
}

void leave_session() {
  const int level = session.level;
  session.level = kSessionClosed;
  if (level >= kSessionScreen) {
    write_all(session.out_fd, session.leave, session.leave_size);
  }
  if (level >= kSessionRaw) {
    // Flushing drops what the terminal sent for us and nobody read: late
    // replies and key reports that would land at the shell prompt.
    ::tcsetattr(session.in_fd, TCSAFLUSH, &session.saved);
  }
}

void close_session() {
  leave_session();
  if (session.handlers_installed) {
    for (size_t i = 0; i < std::size(kEndSignals); ++i) {
      ::sigaction(kEndSignals[i], &session.old_end[i], nullptr);
    }
    for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
      ::sigaction(kFatalSignals[i], &session.old_fatal[i], nullptr);
    }
    ::sigaction(SIGTSTP, &session.old_stop, nullptr);
    ::sigaction(SIGCONT, &session.old_cont, nullptr);
    ::sigaction(SIGWINCH, &session.old_winch, nullptr);
    session.handlers_installed = false;
  }
  for (int& fd : session.wake) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  session.end_deferred = 0;
}

}  // namespace pc::terminal
