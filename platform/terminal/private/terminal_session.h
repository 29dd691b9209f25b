// The one terminal this process drives, kept where the signal handlers can
// reach it: the modes found at start, ours, and the byte strings that take
// the terminal over and give it back, all prepared beforehand so that a
// handler only has to write() and tcsetattr().
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <string>

namespace pc::terminal {

enum SessionLevel : int {
  kSessionClosed = 0,
  kSessionRaw = 1,     // our termios modes are in force
  kSessionScreen = 2,  // and the alternate screen with our settings
};

struct Session {
  int in_fd = 0;
  int out_fd = 1;
  termios saved{};      // as found at start
  termios raw{};        // no echo, no line editing, no signals from keys
  char enter[64] = {};  // alternate screen, keyboard protocol, cursor off
  size_t enter_size = 0;
  char leave[128] = {};  // everything back, cursor where it was found
  size_t leave_size = 0;
  size_t leave_without_cursor = 0;
  int wake[2] = {-1, -1};  // a signal writes a byte to wake the input wait

  // The handlers found at start, by signal number, given back at the end;
  // `replaced` says which signals have one of ours.
  struct sigaction old_actions[NSIG];
  bool replaced[NSIG] = {};
  bool handlers_installed = false;
  bool leave_at_exit = false;  // registered with atexit
  // A stack of its own, so that a stack overflow still restores the terminal.
  alignas(16) char alternate_stack[64 * 1024];

  volatile sig_atomic_t level = kSessionClosed;
  // Set once the back-end runs: an ending signal then only asks for the
  // end, which the next platform call carries out.
  volatile sig_atomic_t end_deferred = 0;
  volatile sig_atomic_t end_signal = 0;
  // Set while the program writes to the terminal: a write that the terminal
  // does not take could wait for ever, so an ending signal ends at once.
  volatile sig_atomic_t writing = 0;
  volatile sig_atomic_t resized = 0;
  volatile sig_atomic_t resumed = 0;
};

// The terminal of this process.
extern Session session;

// Our modes, the wake pipe and the signal handlers; false with the reason.
bool open_session(std::string* why_not);
// Sets the strings that take the screen over and give it back; the first
// `leave_without_cursor` bytes of `leave` are all but the cursor's return,
// which a suspend makes out of date.
void prepare_screen_strings(const std::string& enter, const std::string& leave,
                            size_t leave_without_cursor);
// Takes the screen over (the alternate screen and the rest of `enter`).
void enter_screen();
// Gives everything back: screen, keyboard protocol, cursor, modes. Safe in
// a signal handler and on any path, as often as it comes; a terminal that
// does not take the bytes within a moment is given its modes back anyway.
void leave_session();
// Leaves, then puts the signal handlers back as they were.
void close_session();
// Writes all of `data` for the program, riding out interruptions; false when
// the terminal is gone or the program is asked to end.
bool write_all(int fd, const char* data, size_t size);
// Writes as much of `data` as the terminal takes within `timeout_ms`, never
// blocking longer; true when all of it went. Safe in a signal handler.
bool write_bounded(int fd, const char* data, size_t size, int timeout_ms);

}  // namespace pc::terminal
