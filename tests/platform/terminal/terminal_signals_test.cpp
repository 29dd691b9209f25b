// packview on a pseudo-terminal of its own, ended by signals: the terminal
// it took over is given back whatever the signal, and a terminal that no
// longer reads cannot keep it from ending.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// What the terminal must get back: the main screen, line wrap, the cursor
// and the keyboard protocol's flags popped.
constexpr const char* kGivenBack[] = {"\x1b[<u", "\x1b[?7h", "\x1b[?25h",
                                      "\x1b[?1049l"};

// packview --backend=terminal on the slave side of a new pseudo-terminal,
// as the leader of its own session with that terminal as its own.
class PtyRun {
 public:
  PtyRun(const fs::path& art, const fs::path& err) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
      return;
    slave_name_ = ::ptsname(master_);
    winsize ws{};
    ws.ws_col = 100;
    ws.ws_row = 30;
    ::ioctl(master_, TIOCSWINSZ, &ws);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      const int tty = ::open(slave_name_.c_str(), O_RDWR);
      const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (tty < 0 || e < 0) _exit(126);
      ::dup2(tty, 0);
      ::dup2(tty, 1);
      ::dup2(e, 2);
      ::setenv("TERM", "xterm-256color", 1);
      ::alarm(60);  // a hang guard for the child alone
      ::execl(PACKVIEW_BINARY, PACKVIEW_BINARY, "--backend=terminal",
              art.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Held open so that the terminal's modes can be read after the end.
    slave_ = ::open(slave_name_.c_str(), O_RDWR | O_NOCTTY);
  }
  ~PtyRun() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }

  bool started() const { return pid_ > 0 && slave_ >= 0; }
  pid_t pid() const { return pid_; }
  const std::string& output() const { return output_; }

  // Reads what packview writes, answering its queries as a terminal with
  // the keyboard protocol does, until `done` holds or `ms` have passed.
  template <typename Done>
  bool read_until(Done done, int ms) {
    const auto give_up = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            give_up - Clock::now())
                            .count();
      if (left <= 0) return false;
      pollfd p = {master_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(std::min<long>(left, 50))) <= 0)
        continue;
      char buf[4096];
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) {
        // Nobody holds the terminal any more.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      output_.append(buf, static_cast<size_t>(n));
      answer_queries();
    }
    return true;
  }

  // Whether packview has ended, within `ms`; its raw wait status.
  bool wait_end(int ms, int* wstatus) {
    const auto give_up = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      if (::waitpid(pid_, wstatus, WNOHANG) == pid_) {
        ended_ = true;
        return true;
      }
      if (Clock::now() >= give_up) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // The terminal's line modes now, as the shell would find them.
  bool modes_restored() const {
    termios t{};
    if (::tcgetattr(slave_, &t) != 0) return false;
    return (t.c_lflag & (ICANON | ECHO | ISIG)) == (ICANON | ECHO | ISIG);
  }

  // Whether packview is blocked in a write() now.
  bool writing() const {
    const std::string syscall =
        test_support::read_text("/proc/" + std::to_string(pid_) + "/syscall");
    return syscall.rfind(std::to_string(SYS_write) + " ", 0) == 0;
  }

 private:
  void answer_queries() {
    // The queries come once each, in this order; each is answered once.
    static constexpr const char* kQueries[] = {"\x1b[6n", "\x1b[?u", "\x1b[c"};
    static constexpr const char* kReplies[] = {"\x1b[3;1R", "\x1b[?0u",
                                               "\x1b[?62c"};
    for (int i = 0; i < 3; ++i) {
      size_t at = output_.find(kQueries[i], answered_[i]);
      while (at != std::string::npos) {
        answered_[i] = at + 1;
        [[maybe_unused]] ssize_t n =
            ::write(master_, kReplies[i], std::strlen(kReplies[i]));
        at = output_.find(kQueries[i], answered_[i]);
      }
    }
  }

  int master_ = -1;
  int slave_ = -1;
  std::string slave_name_;
  pid_t pid_ = -1;
  bool ended_ = false;
  std::string output_;
  size_t answered_[3] = {0, 0, 0};
};

class TerminalSignals : public testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(PACKVIEW_BINARY)) GTEST_SKIP() << "packview is not built";
    // A tall, colourful piece: the viewer writes a lot to the terminal.
    std::string ans;
    for (int i = 0; i < 300; ++i) {
      for (int c = 0; c < 79; ++c)
        ans += "\x1b[" + std::to_string(30 + (i + c) % 8) + ";" +
               std::to_string(40 + (i * 3 + c) % 8) + "m\xb1";
      ans += "\r\n";
    }
    std::ofstream(dir_ / "TALL.ANS", std::ios::binary) << ans;
  }

  // The run's own ending as a shell reports it: 128 + the signal.
  static int shell_status(int wstatus) {
    if (WIFSIGNALED(wstatus)) return 128 + WTERMSIG(wstatus);
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  }

  bool on_screen(const PtyRun& run) const {
    return run.output().find("TALL") != std::string::npos;
  }

  test_support::TempDir dir_{"signals"};
};

// Every signal whose default action ends the process: the terminal gets
// its screen, wrap, cursor, keyboard flags and modes back, and the process
// ends by that signal (or, asked to end, with 128 + it as its status).
TEST_F(TerminalSignals, EveryEndingSignalGivesTheTerminalBack) {
  const int signals[] = {SIGTERM, SIGINT,  SIGHUP,    SIGQUIT,
                         SIGUSR1, SIGUSR2, SIGALRM,   SIGXCPU,
                         SIGXFSZ, SIGPROF, SIGVTALRM, SIGRTMIN + 1};
  for (const int sig : signals) {
    SCOPED_TRACE(strsignal(sig));
    PtyRun run(dir_.path(), dir_ / "err.txt");
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.read_until([&] { return on_screen(run); }, 10000))
        << run.output();
    ::kill(run.pid(), sig);
    int wstatus = 0;
    ASSERT_TRUE(
        run.read_until([&] { return run.wait_end(0, &wstatus); }, 5000));
    run.read_until([] { return false; }, 100);  // what is left to read
    EXPECT_EQ(shell_status(wstatus), 128 + sig);
    const std::string& out = run.output();
    const size_t taken = out.rfind("\x1b[?1049h");
    ASSERT_NE(taken, std::string::npos);
    for (const char* back : kGivenBack)
      EXPECT_NE(out.find(back, taken), std::string::npos)
          << "not given back: " << back + 1;
    EXPECT_TRUE(run.modes_restored());
  }
}

// A terminal that has stopped reading: packview is blocked writing to it,
// and an ending signal, once or twice, still ends it at once with the
// terminal's modes back.
TEST_F(TerminalSignals, AStalledTerminalCannotHoldTheEndBack) {
  for (const int times : {1, 2}) {
    SCOPED_TRACE(times);
    PtyRun run(dir_.path(), dir_ / "err.txt");
    ASSERT_TRUE(run.started());
    // Nothing is ever read: the queries go unanswered, and the frames of
    // the menu sliding in fill what the terminal buffers.
    int wstatus = 0;
    const auto give_up = Clock::now() + std::chrono::seconds(10);
    while (!run.writing() && Clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!run.writing()) GTEST_SKIP() << "packview never blocked writing";
    const auto sent = Clock::now();
    for (int i = 0; i < times; ++i) {
      ::kill(run.pid(), SIGTERM);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(run.wait_end(3000, &wstatus)) << "still running";
    EXPECT_LT(Clock::now() - sent, std::chrono::seconds(3));
    EXPECT_EQ(shell_status(wstatus), 128 + SIGTERM);
    EXPECT_TRUE(run.modes_restored());
  }
}

}  // namespace
