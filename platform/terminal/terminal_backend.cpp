#include "platform/terminal/terminal_backend.h"

#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <utility>

#include "platform/retrace_clock.h"
#include "platform/shell_screen.h"
#include "platform/terminal/private/clipboard.h"
#include "platform/terminal/private/key_input.h"
#include "platform/terminal/private/pixel_writer.h"
#include "platform/terminal/private/screen_writer.h"
#include "platform/terminal/private/terminal_session.h"

namespace pc {

namespace {

using terminal::session;

constexpr int64_t kSecondNs = 1'000'000'000;
// How long the terminal may take to answer the start-up queries.
constexpr int kReplyTimeoutMs = 1000;
// Keyboard protocol flags: disambiguate, event types, all keys as escapes.
constexpr int kKeyboardFlags = 1 | 2 | 8;

// Nanoseconds on the retrace clock's time line.
int64_t nanoseconds(RetraceClock::Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             t.time_since_epoch())
      .count();
}

int64_t monotonic_ns() { return nanoseconds(RetraceClock::Clock::now()); }

std::pair<int, int> terminal_size() {
  winsize ws{};
  if (::ioctl(session.out_fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 ||
      ws.ws_row == 0) {
    return {kScreenColumns, kScreenRows};  // a line without a size
  }
  return {ws.ws_col, ws.ws_row};
}

// The terminal's size in pixels, where it tells it; {0, 0} where not.
PixelSize terminal_pixels() {
  winsize ws{};
  if (::ioctl(session.out_fd, TIOCGWINSZ, &ws) != 0 || ws.ws_xpixel == 0 ||
      ws.ws_ypixel == 0)
    return {0, 0};
  return {ws.ws_xpixel, ws.ws_ypixel};
}

std::string cursor_position(int row, int col) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

// Sends `queries` followed by a request for the primary device attributes,
// which every terminal answers after the others, and gathers the answers.
terminal::TerminalReplies query_terminal(const std::string& queries) {
  const std::string all = queries + "\x1b[c";
  terminal::write_all(session.out_fd, all.data(), all.size());
  std::string input;
  terminal::TerminalReplies replies;
  const int64_t give_up = monotonic_ns() + kReplyTimeoutMs * 1'000'000LL;
  for (;;) {
    const int64_t left_ms = (give_up - monotonic_ns()) / 1'000'000;
    if (left_ms <= 0 || session.end_signal != 0) break;
    pollfd p = {session.in_fd, POLLIN, 0};
    const int n = ::poll(&p, 1, static_cast<int>(left_ms));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    char buf[256];
    const ssize_t got = ::read(session.in_fd, buf, sizeof buf);
    if (got <= 0) break;
    input.append(buf, static_cast<size_t>(got));
    replies = terminal::scan_replies(input);
    if (replies.attributes) break;
  }
  return replies;
}

class TerminalBackend final : public Backend {
 public:
  // In modern mode a 24-row terminal shows the screen with its 25th row
  // cropped, and the mouse wheel is read from the terminal's reports.
  TerminalBackend(terminal::ColourDepth depth, bool event_types, bool modern,
                  StartScreen screen, std::optional<std::pair<int, int>> cursor,
                  terminal::PixelProtocol pixels = {})
      : pixels_(pixels),
        writer_(depth, modern ? kScreenRows - 1 : kScreenRows),
        screen_(std::move(screen)),
        cursor_found_(cursor),
        modern_(modern) {
    parser_.set_event_types(event_types);
    const auto [cols, rows] = terminal_size();
    writer_.set_size(cols, rows);
    session.end_deferred = 1;
  }

  ~TerminalBackend() override { terminal::close_session(); }

  void attach(Machine& machine) override {
    machine_ = &machine;
    // What the terminal showed cannot be read back: unless the command line
    // says what was showing, the program finds a shell's screen with the
    // cursor where the terminal had it, and the prompt that started packview
    // on the line above.
    if (screen_.cells.empty() && !screen_.cursor_given && cursor_found_) {
      shell_screen_at(machine, cursor_found_->second, cursor_found_->first);
      return;
    }
    put_start_screen(machine, screen_);
  }

  void wait_retrace_start(std::vector<uint8_t>& bytes) override {
    sleep_until(nanoseconds(clock_.begin_retrace(RetraceClock::Clock::now())),
                bytes);
  }

  void wait_retrace_end(std::vector<uint8_t>& bytes) override {
    sleep_until(nanoseconds(clock_.retrace_end()), bytes);
  }

  bool skips_retraces() const override { return true; }

  // The terminal draws each character in its own font.
  bool shows_loaded_fonts() const override { return false; }

  // One sleep to the start of `last`; keys that come first, and a screen
  // to be drawn again, wait for the retrace start after them, as ever.
  uint64_t skip_retraces(uint64_t first, uint64_t last,
                         std::vector<uint8_t>& bytes) override {
    using Clock = RetraceClock::Clock;
    const uint64_t count = last - first + 1;
    const Clock::time_point upcoming = clock_.upcoming_start(Clock::now());
    const Clock::time_point until = clock_.start_after(upcoming, count - 1);
    const size_t had = bytes.size();
    sleep_until(nanoseconds(until), bytes, &had);
    Clock::time_point now = Clock::now();
    if (now < until) {
      sleep_until(nanoseconds(clock_.start_following(now)), bytes);
      now = Clock::now();
    }
    return clock_.pass_retraces(now, count);
  }

  void show(const Frame& frame) override {
    if (session.level < terminal::kSessionScreen) return;
    take_screen_events();
    if (frame.graphics) {
      show_picture(*frame.graphics);
      return;
    }
    if (picture_shown_) {
      // Back to text: the image goes, every cell is drawn again.
      picture_shown_ = false;
      picture_.reset();
      if (pixels_ == terminal::PixelProtocol::kKitty)
        output("\x1b_Ga=d,q=2\x1b\\");
      writer_.invalidate();
    }
    output(writer_.update(terminal::compose(frame, writer_.cols())));
  }

  // The graphics mode: the terminal's pixels where it tells them and draws
  // images, else its cells of 8x16 (shown as half-blocks).
  PixelSize graphics_screen() const override {
    PixelSize pixels = terminal_pixels();
    // A sixel image down to the last row would scroll the screen: it
    // leaves that row out.
    if (pixels_ == terminal::PixelProtocol::kSixel && writer_.rows() > 1)
      pixels.height -= pixels.height / writer_.rows();
    if (pixels_ != terminal::PixelProtocol::kHalfBlocks && pixels.width > 0)
      return pixels;
    return {writer_.cols() * 8, writer_.rows() * kCellLines};
  }

  void wake() override {
    woken_.store(true);
    // The byte a signal writes ends the input wait likewise.
    if (session.wake[1] >= 0) {
      const char byte = 0;
      [[maybe_unused]] ssize_t n = ::write(session.wake[1], &byte, 1);
    }
  }

  // The terminal's size in cells, as last reported.
  ScreenSize fitting_screen() const override {
    return {writer_.cols(), writer_.rows()};
  }
  bool screen_resizable() const override { return true; }

  void poll(std::vector<uint8_t>& bytes) override {
    check_signals(bytes);
    pollfd p = {session.in_fd, POLLIN, 0};
    if (::poll(&p, 1, 0) > 0) read_input(bytes);
    settle_input(monotonic_ns(), bytes);
  }

  KeySource key_source() const override { return KeySource::kLive; }
  bool reports_mouse() const override { return modern_; }

  // The OSC 52 report, where the terminal's type allows it.
  bool copy_to_clipboard(const std::string& utf8) override {
    if (session.level < terminal::kSessionScreen) return false;
    const std::optional<std::string> report =
        terminal::clipboard_report(std::getenv("TERM"), utf8);
    if (report) output(*report);
    return report.has_value();
  }

  void finish(const FinalState& /*state*/) override {
    // The program has put the cursor back where it found it; the main
    // screen comes back with the terminal's own cursor there.
    terminal::leave_session();
  }

 private:
  // Sleeps until `deadline_ns`, taking keys as they come and settling
  // escape timeouts and held keys on time; with `had`, only until `bytes`
  // has grown beyond that many or the screen is to be drawn again.
  void sleep_until(int64_t deadline_ns, std::vector<uint8_t>& bytes,
                   const size_t* had = nullptr) {
    mouse_came_ = false;
    for (;;) {
      check_signals(bytes);
      const int64_t now = monotonic_ns();
      settle_input(now, bytes);
      if (now >= deadline_ns ||
          (had != nullptr &&
           (bytes.size() > *had || redraw_ || session.resized != 0 ||
            woken_.exchange(false) || mouse_came_)))
        return;
      int64_t wake_ns = deadline_ns;
      for (int64_t us : {parser_.deadline_us(), translator_.deadline_us()}) {
        if (us != terminal::kNever) wake_ns = std::min(wake_ns, us * 1000);
      }
      const int64_t wait = std::max<int64_t>(wake_ns - now, 0);
      const timespec ts = {static_cast<time_t>(wait / kSecondNs),
                           static_cast<long>(wait % kSecondNs)};
      pollfd fds[2] = {{session.in_fd, POLLIN, 0},
                       {session.wake[0], POLLIN, 0}};
      const int n = ppoll(fds, session.wake[0] >= 0 ? 2 : 1, &ts, nullptr);
      if (n < 0 && errno != EINTR) {
        terminal::leave_session();
        throw ProgramExit{1, "the terminal cannot be read"};
      }
      if (n <= 0) continue;
      if (fds[1].revents != 0) {
        char drain[64];
        while (::read(session.wake[0], drain, sizeof drain) > 0) {
        }
      }
      if (fds[0].revents != 0) read_input(bytes);
    }
  }

  void read_input(std::vector<uint8_t>& bytes) {
    uint8_t buf[4096];
    const ssize_t n = ::read(session.in_fd, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
      gone_ = true;  // the terminal hung up
      check_signals(bytes);
      return;
    }
    const int64_t now_us = monotonic_ns() / 1000;
    events_.clear();
    parser_.feed(buf, static_cast<size_t>(n), now_us, events_);
    if (machine_ != nullptr) {
      const int notches = parser_.take_wheel();
      machine_->mouse.wheel += notches;
      const auto reports = parser_.take_mouse();
      for (const auto& r : reports)
        machine_->mouse_report(r.column, r.row, r.buttons);
      mouse_came_ = mouse_came_ || notches != 0 || !reports.empty();
    }
    take_events(now_us, bytes);
  }

  void settle_input(int64_t now_ns, std::vector<uint8_t>& bytes) {
    const int64_t now_us = now_ns / 1000;
    events_.clear();
    parser_.expire(now_us, events_);
    take_events(now_us, bytes);
    translator_.expire(now_us, bytes);
  }

  void take_events(int64_t now_us, std::vector<uint8_t>& bytes) {
    for (const terminal::KeyEvent& e : events_) {
      const bool ctrl_z = e.key == terminal::PcKey{0x2C} &&
                          e.mods == terminal::kCtrl &&
                          e.action != terminal::KeyAction::kRelease &&
                          e.action != terminal::KeyAction::kRepeat;
      if (ctrl_z) {
        // The terminal sends no signal in raw mode: Ctrl-Z suspends here,
        // with no key left down in the machine.
        translator_.release_all(bytes);
        ::raise(SIGTSTP);
        continue;
      }
      translator_.take(e, now_us, bytes);
    }
  }

  void take_screen_events() {
    if (session.resized != 0) {
      session.resized = 0;
      redraw_ = true;
    }
    if (redraw_) {
      redraw_ = false;
      redraw_pending_ = true;
      const auto [cols, rows] = terminal_size();
      writer_.set_size(cols, rows);
    }
  }

  void check_signals(std::vector<uint8_t>& bytes) {
    if (session.resumed != 0) {
      session.resumed = 0;
      // Keys released while stopped were never seen; the screen may have
      // been written over meanwhile.
      translator_.release_all(bytes);
      redraw_ = true;
    }
    const int sig = session.end_signal;
    if ((sig != 0 || gone_) && std::uncaught_exceptions() == 0) {
      terminal::leave_session();
      throw ProgramExit{128 + (sig != 0 ? sig : SIGHUP), ""};
    }
  }

  void output(const std::string& s) {
    if (s.empty()) return;
    if (!terminal::write_all(session.out_fd, s.data(), s.size())) gone_ = true;
  }

  void show_picture(const GraphicsPicture& picture) {
    if (pixels_ == terminal::PixelProtocol::kHalfBlocks) {
      if (!picture_shown_) writer_.invalidate();
      picture_shown_ = true;
      output(writer_.update(terminal::half_block_screen(picture, writer_.cols(),
                                                        writer_.rows())));
      return;
    }
    // An image is sent again only when it changed or the screen was
    // cleared.
    if (picture_shown_ && picture_ && *picture_ == picture && !redraw_pending_)
      return;
    redraw_pending_ = false;
    if (!picture_shown_) output("\x1b[0m\x1b[2J");
    picture_shown_ = true;
    picture_ = std::make_shared<GraphicsPicture>(picture);
    output(pixels_ == terminal::PixelProtocol::kKitty
               ? terminal::kitty_image(picture, writer_.cols(), writer_.rows())
               : terminal::sixel_image(picture));
  }

  terminal::PixelProtocol pixels_;
  bool picture_shown_ = false;   // the graphics mode is what shows
  bool redraw_pending_ = false;  // the image is to be sent again
  std::shared_ptr<const GraphicsPicture> picture_;  // the one sent last
  std::atomic<bool> woken_{false};
  terminal::KeySequenceParser parser_;
  terminal::KeyTranslator translator_;
  terminal::ScreenWriter writer_;
  Machine* machine_ = nullptr;  // the one attached, whose mouse gets the wheel
  std::vector<terminal::KeyEvent> events_;
  StartScreen screen_;
  std::optional<std::pair<int, int>> cursor_found_;  // row, column from 1
  RetraceClock clock_;
  bool gone_ = false;
  bool redraw_ = false;  // the terminal's size is to be read again
  // The mouse reported something during the sleep under way: a wait for
  // keys ends, for the program to ask the mouse driver.
  bool mouse_came_ = false;
  bool modern_ = false;  // the terminal sends mouse reports
};

}  // namespace

bool terminal_reachable(std::string* why_not) {
  if (::isatty(0) == 1 && ::isatty(1) == 1) return true;
  *why_not = "standard input and output are not a terminal";
  return false;
}

std::unique_ptr<Backend> make_terminal_backend(const BackendSettings& settings,
                                               std::string* why_not) {
  std::string ignored;
  if (why_not == nullptr) why_not = &ignored;
  if (!terminal_reachable(why_not)) return nullptr;
  StartScreen screen;
  if (!load_start_screen(settings, &screen, why_not)) return nullptr;
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::strcmp(term, "dumb") == 0) {
    *why_not = "the terminal (TERM=dumb) cannot place the cursor";
    return nullptr;
  }
  if (!terminal::open_session(why_not)) return nullptr;
  // The cursor position and whether the keyboard protocol is there.
  const terminal::TerminalReplies replies = query_terminal("\x1b[6n\x1b[?u");
  if (session.end_signal != 0) {
    const int sig = session.end_signal;
    terminal::close_session();
    ::raise(sig);
    *why_not = "interrupted";
    return nullptr;
  }
  const bool protocol = replies.keyboard_flags.has_value();
  const char* colorterm = std::getenv("COLORTERM");
  const bool true_colour =
      colorterm != nullptr && (std::strcmp(colorterm, "truecolor") == 0 ||
                               std::strcmp(colorterm, "24bit") == 0);

  // Taking over: the alternate screen first, so that the keyboard protocol
  // lands on its own stack and the main screen's stays untouched; line wrap
  // off, so a glyph the terminal draws wide cannot scroll the picture.
  std::string enter = "\x1b[?1049h";
  if (protocol) enter += "\x1b[>" + std::to_string(kKeyboardFlags) + "u";
  enter += "\x1b[?7l\x1b[?25l\x1b[0m\x1b[2J";
  // Modern mode: button reports in the SGR form, for clicks and the wheel,
  // and motion while a button is held, for dragging.
  if (settings.modern) enter += "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
  // Giving back: CAN first ends any sequence a signal may have cut short.
  // The cursor goes back where it was found, in case the terminal keeps no
  // cursor with the alternate screen.
  std::string leave = "\x18";
  if (settings.modern) leave += "\x1b[?1006l\x1b[?1002l\x1b[?1000l";
  if (protocol) leave += "\x1b[<u";
  leave += "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
  const size_t leave_without_cursor = leave.size();
  if (replies.cursor) {
    leave += cursor_position(replies.cursor->first, replies.cursor->second);
  }
  terminal::prepare_screen_strings(enter, leave, leave_without_cursor);
  terminal::enter_screen();
  // Event types are used only if the terminal took them on.
  bool event_types = false;
  if (protocol) {
    const terminal::TerminalReplies taken = query_terminal("\x1b[?u");
    event_types = taken.keyboard_flags.value_or(0) & 2;
  }
  return std::make_unique<TerminalBackend>(
      true_colour ? terminal::ColourDepth::kTrueColour
                  : terminal::ColourDepth::k256,
      event_types, settings.modern, std::move(screen), replies.cursor,
      terminal::choose_pixel_protocol(
          replies, terminal_pixels().width > 0,
          [](const char* name) { return std::getenv(name); }));
}

}  // namespace pc
