#include "platform/window/window_backend.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "platform/render/renderer.h"
#include "platform/render/snapshot.h"
#include "platform/retrace_clock.h"
#include "platform/shell_screen.h"
#include "platform/window/private/connection_wait.h"
#include "platform/window/private/key_map.h"
#include "platform/window/private/presentation.h"
#include "platform/window/private/presenter.h"
#include "platform/window/private/speaker_audio.h"
#include "platform/window/window_module.h"

namespace pc {
namespace {

using Clock = RetraceClock::Clock;
using Seconds = std::chrono::duration<double>;

// SDL is asked for events at least this often, whatever the connection
// shows.
constexpr auto kLookEvery = std::chrono::milliseconds(250);

class WindowBackend : public Backend {
 public:
  explicit WindowBackend(const BackendSettings& settings)
      : settings_(settings) {}
  ~WindowBackend() override { close(); }

  bool open(std::string* why_not);

  void attach(Machine& machine) override;
  void wait_retrace_start(std::vector<uint8_t>& bytes) override;
  void wait_retrace_end(std::vector<uint8_t>& bytes) override;
  void show(const Frame& frame) override;
  void poll(std::vector<uint8_t>& bytes) override;
  // The window's size in cells at the whole multiple it opened at, once the
  // user gave it a size of their own; else the mode it shows.
  ScreenSize fitting_screen() const override;
  bool screen_resizable() const override { return true; }
  // On X, where one look at the connection tells whether events came.
  bool skips_retraces() const override { return connection_.has_value(); }
  uint64_t skip_retraces(uint64_t first, uint64_t last,
                         std::vector<uint8_t>& bytes) override;
  KeySource key_source() const override { return KeySource::kLive; }
  // The graphics mode of the text mode that fits, at scale 1.
  PixelSize graphics_screen() const override;
  void wake() override;
  bool reports_mouse() const override { return settings_.modern; }
  // SDL's clipboard, the window system's.
  bool copy_to_clipboard(const std::string& utf8) override {
    return video_ && SDL_SetClipboardText(utf8.c_str()) == 0;
  }
  void finish(const FinalState& state) override;
  std::vector<std::string> output_failures() const override {
    return snap_failures_;
  }

 private:
  void close();
  void set_pace();
  // The refresh rate of the window's display, 0 when unknown.
  int display_refresh_hz() const;
  // Handles events until `deadline`, asleep between them; with `keys`,
  // only until host key bytes have been added to `bytes`.
  void pump_until(Clock::time_point deadline, std::vector<uint8_t>& bytes,
                  bool keys = false);
  void wait_through_sdl(Clock::time_point deadline,
                        std::vector<uint8_t>& bytes);
  // Whether events may be waiting that a look at the connection would not
  // show.
  bool pump_needed(Clock::time_point now) const;
  void pump_pending(std::vector<uint8_t>& bytes);
  void drain_events(std::vector<uint8_t>& bytes);
  void drain_if_any(std::vector<uint8_t>& bytes);
  void handle(const SDL_Event& event, std::vector<uint8_t>& bytes);
  void toggle_fullscreen();
  // The graphics mode's picture, in the shape of the text mode of its size
  // (cropped or padded with black to it).
  void draw_picture(const Frame& frame);
  // Modern mode: the pointer at window point (`x`, `y`) with SDL's
  // `buttons` held, to the mouse driver as the cell it is over.
  void report_pointer(int x, int y, uint32_t buttons);
  // Takes the cell width and shape that `frame` asks for, unless the user
  // chose them: another renderer, and the window resized to keep its scale.
  void follow_shape(const Frame& frame);
  // Shows the picture; `paced` when it is the frame of the retrace that
  // has just begun, whose present may tell where the vertical blank falls.
  void present(bool paced);
  void end_if_closed() const;

  BackendSettings settings_;
  // A byte written here by wake() ends a wait on the connection.
  int wake_pipe_[2] = {-1, -1};
  std::atomic<bool> woken_{false};
  std::vector<uint32_t> picture_pixels_;
  Machine* machine_ = nullptr;  // the one attached, whose mouse gets the wheel
  StartScreen screen_;
  std::unique_ptr<render::RendererPair> renderers_;
  const render::Renderer* renderer_ = nullptr;  // the one drawing now
  bool nine_dot_ = false;  // the cell width asked for (its font may lack)
  bool aspect_ = false;    // the shape shown now
  ScreenSize mode_;        // the text mode shown now
  int scale_ = 1;          // the whole multiple the window opened at
  int shown_scale_ = 1;    // the one it has now, which the desktop may limit

  bool video_ = false;
  window::SpeakerAudio audio_;  // the PC speaker's tone, once one sounds
  SDL_Window* window_ = nullptr;
  std::unique_ptr<window::Presenter> presenter_;
  bool vsync_ = false;
  std::optional<window::ConnectionWait> connection_;
  // Set when this process has talked to the window system (a present, a
  // change to full screen) or the connection woke: replies read then may
  // have brought events along.
  bool pump_due_ = true;

  RetraceClock clock_;
  Clock::duration refresh_{};
  Clock::time_point last_pump_{};
  Clock::time_point last_look_{};  // at the connection or through SDL

  Frame last_;
  bool drawn_ = false;
  bool stale_ = true;     // the window needs presenting again
  bool resized_ = false;  // its size changed during a wait for keys
  // The mouse reported during a wait for keys.
  bool mouse_came_ = false;
  uint32_t mouse_buttons_ = 0;  // held, in SDL's button mask
  bool closed_ = false;
  std::vector<std::string> snap_failures_;  // reported after the run

  window::HostKeyboard keyboard_;
};

std::string window_title(const BackendSettings& settings) {
  return settings.title.empty() ? std::string("packview")
                                : "packview - " + settings.title;
}

// Starts SDL's video. Without a usable XDG_RUNTIME_DIR the Wayland library
// that SDL tries prints a line of its own on stderr; the line tells a user
// of X nothing, so it is held back and everything else passed on.
bool init_video_quietly() {
  std::FILE* held = std::tmpfile();
  const int saved = held ? ::dup(STDERR_FILENO) : -1;
  if (saved < 0 || ::dup2(::fileno(held), STDERR_FILENO) < 0) {
    if (saved >= 0) ::close(saved);
    if (held) std::fclose(held);
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  }
  const bool ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  std::rewind(held);
  char line[1024];
  while (std::fgets(line, sizeof line, held) != nullptr) {
    if (std::strstr(line, "XDG_RUNTIME_DIR") == nullptr)
      std::fputs(line, stderr);
  }
  std::fclose(held);
  return ok;
}

// With no display SDL falls back to drawing nowhere: a window nobody can
// see, waiting for keys nobody can type. Only a user who asked for such a
// driver by name gets one.
bool display_driver() {
  const char* used = SDL_GetCurrentVideoDriver();
  if (!used || (std::strcmp(used, "offscreen") != 0 &&
                std::strcmp(used, "dummy") != 0)) {
    return true;
  }
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  return asked && std::strcmp(asked, used) == 0;
}

bool WindowBackend::open(std::string* why_not) {
  if (!load_start_screen(settings_, &screen_, why_not)) return false;
  window::PresentChoice choice = window::PresentChoice::kAuto;
  const char* present_env = std::getenv("PACKVIEW_PRESENT");
  if (present_env && !window::parse_present_choice(present_env, &choice)) {
    *why_not = std::string("PACKVIEW_PRESENT is '") + present_env +
               "', not surface, renderer or auto";
    return false;
  }
  renderers_ =
      render::RendererPair::create(render::render_settings(settings_), why_not);
  if (!renderers_) return false;
  nine_dot_ = settings_.nine_dot;
  renderer_ = renderers_->get(nine_dot_, why_not);
  aspect_ = settings_.aspect;

  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // A window among others, not a game: the desktop's compositor stays on.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  if (!init_video_quietly()) {
    *why_not = std::string("cannot open a window: ") + SDL_GetError();
    return false;
  }
  video_ = true;
  if (!display_driver()) {
    const std::string named = window_displays_named();
    *why_not = named.empty()
                   ? "cannot open a window: no display (DISPLAY "
                     "and WAYLAND_DISPLAY are not set)"
                   : "cannot open a window: no display answers at " + named;
    return false;
  }

  int width = renderer_->width();
  int height = window::shown_height(width, aspect_);
  SDL_Rect usable{0, 0, width, height};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
    usable = {0, 0, width, height};
  }
  int k = settings_.modern ? window::modern_initial_scale(
                                 usable.w, usable.h, width, settings_.aspect)
                           : window::initial_scale(usable.w, usable.h, width,
                                                   settings_.aspect);
  scale_ = shown_scale_ = k;
  // Modern mode's window takes the room the desktop gives: the size of the
  // mode that fits it at that scale, which fitting_screen then reports as
  // a size of the user's own (so the mode set for it never resizes it).
  int window_w = width * k, window_h = height * k;
  if (settings_.modern && !aspect_) {
    const ScreenSize opening = window::modern_initial_screen(
        usable.w, usable.h, width / kScreenColumns * k, kCellLines * k);
    window_w = renderer_->width(opening) * k;
    window_h = renderer_->height(opening) * k;
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (settings_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ =
      SDL_CreateWindow(window_title(settings_).c_str(), SDL_WINDOWPOS_CENTERED,
                       SDL_WINDOWPOS_CENTERED, window_w, window_h, flags);
  if (!window_) {
    *why_not = std::string("cannot open a window: ") + SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, width / 4, height / 4);
  presenter_ = window::open_presenter(window_, *renderer_, aspect_,
                                      display_refresh_hz(), choice, why_not);
  if (!presenter_) return false;
  vsync_ = presenter_->vsync();
  if (window::ConnectionWait wait(window_); wait.usable()) connection_ = wait;
  if (::pipe(wake_pipe_) == 0) {
    for (int fd : wake_pipe_) ::fcntl(fd, F_SETFL, O_NONBLOCK);
  } else {
    wake_pipe_[0] = wake_pipe_[1] = -1;
  }
  // The keys are read as scan codes; no text input, no input method.
  SDL_StopTextInput();
  set_pace();
  // The first retrace the program waits for starts at once and sets the
  // beat: the first frame waits for nothing once the window is there.
  return true;
}

void WindowBackend::close() {
  for (int& fd : wake_pipe_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  connection_.reset();
  presenter_.reset();
  if (window_) SDL_DestroyWindow(window_);
  window_ = nullptr;
  // The window is the process's only use of SDL: all of it goes, the
  // session bus connection it opened included, and the video that the look
  // for a display left started for a window that did not open.
  audio_.close();
  if (video_ || SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_Quit();
  video_ = false;
}

// Retraces follow the display's refresh when presents wait for it: one
// every k refreshes. Otherwise a steady 70 Hz clock.
void WindowBackend::set_pace() {
  int hz = display_refresh_hz();
  if (vsync_ && hz > 0) {
    refresh_ = std::chrono::duration_cast<Clock::duration>(Seconds(1.0 / hz));
    clock_.set_period(refresh_ * window::refreshes_per_retrace(hz));
  } else {
    refresh_ = RetraceClock().period();
    clock_.set_period(refresh_);
  }
}

int WindowBackend::display_refresh_hz() const {
  SDL_DisplayMode mode{};
  int display = window_ ? SDL_GetWindowDisplayIndex(window_) : 0;
  if (SDL_GetCurrentDisplayMode(std::max(display, 0), &mode) != 0) return 0;
  return mode.refresh_rate;
}

// The window opens on the screen that was showing: the --screen file, or a
// shell that has just started the program.
void WindowBackend::attach(Machine& machine) {
  put_start_screen(machine, screen_);
  machine_ = &machine;
}

void WindowBackend::end_if_closed() const {
  if (closed_) throw ProgramExit{0, ""};
}

void WindowBackend::wait_retrace_start(std::vector<uint8_t>& bytes) {
  end_if_closed();
  pump_until(clock_.begin_retrace(Clock::now()), bytes);
}

// The retrace is over in a few scan lines; the keys of that moment are
// gathered at the next start.
void WindowBackend::wait_retrace_end(std::vector<uint8_t>& bytes) {
  end_if_closed();
  std::this_thread::sleep_until(clock_.retrace_end());
  drain_if_any(bytes);
}

// The program waits for a key and the picture stays: one sleep to the
// start of `last`, or if keys come first, to the start after them; the
// connection is looked at whenever it is readable. Each look at the window
// system as pump_until makes it, four times a second at least.
uint64_t WindowBackend::skip_retraces(uint64_t first, uint64_t last,
                                      std::vector<uint8_t>& bytes) {
  end_if_closed();
  // A snapshot's frame is shown, not slept through.
  for (const auto& snap : settings_.snaps) {
    if (snap.first >= first && snap.first <= last) last = snap.first;
  }
  const uint64_t count = last - first + 1;
  const Clock::time_point upcoming = clock_.upcoming_start(Clock::now());
  const Clock::time_point until = clock_.start_after(upcoming, count - 1);
  resized_ = false;
  mouse_came_ = false;
  pump_until(until, bytes, true);
  Clock::time_point now = Clock::now();
  if (now < until) {
    // Keys came: they wait for the next retrace start, as ever.
    pump_until(clock_.start_following(now), bytes);
    now = Clock::now();
  }
  return clock_.pass_retraces(now, count);
}

// A program polls many times a frame; the window system is looked at most
// once a millisecond.
void WindowBackend::poll(std::vector<uint8_t>& bytes) {
  end_if_closed();
  Clock::time_point now = Clock::now();
  bool look = now - last_look_ >= std::chrono::milliseconds(1);
  if (look) last_look_ = now;
  if (look && (!connection_ || pump_needed(now) || connection_->readable())) {
    pump_pending(bytes);
  } else {
    drain_if_any(bytes);
  }
  end_if_closed();
}

// One look at the window system, then every event it had.
void WindowBackend::pump_pending(std::vector<uint8_t>& bytes) {
  SDL_PumpEvents();
  last_pump_ = Clock::now();
  pump_due_ = false;
  drain_events(bytes);
}

void WindowBackend::drain_events(std::vector<uint8_t>& bytes) {
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT,
                        SDL_LASTEVENT) > 0) {
    handle(event, bytes);
  }
  if (stale_ && drawn_) present(false);
}

// Where the connection is looked at here, SDL's queue fills only when SDL
// is asked for events or this process has talked to the window system.
void WindowBackend::drain_if_any(std::vector<uint8_t>& bytes) {
  if (!connection_ || pump_due_) drain_events(bytes);
}

// SDL is asked for events only when they may be there: the connection has
// something to read, or this process has just talked to the window system.
// A look four times a second besides catches anything else SDL sends from
// its own state (a signal that came while awake, say).
bool WindowBackend::pump_needed(Clock::time_point now) const {
  return pump_due_ || connection_->events_queued() ||
         now - last_pump_ >= kLookEvery;
}

void WindowBackend::pump_until(Clock::time_point deadline,
                               std::vector<uint8_t>& bytes, bool keys) {
  if (!connection_) {
    wait_through_sdl(deadline, bytes);
    return;
  }
  const size_t had = bytes.size();
  for (;;) {
    end_if_closed();
    Clock::time_point now = Clock::now();
    if (pump_needed(now)) {
      pump_pending(bytes);
    } else {
      drain_if_any(bytes);
    }
    end_if_closed();
    // A resize ends a wait for keys too: what fits has changed; so do the
    // mouse and a wake (pictures finished).
    if (keys && (bytes.size() > had || resized_ || mouse_came_ ||
                 woken_.exchange(false)))
      break;
    now = Clock::now();
    if (now >= deadline) break;
    // Keys are waited for: the connection wakes the sleep.
    if (keys ? connection_->wait_until(
                   std::min(deadline, last_pump_ + kLookEvery), wake_pipe_[0])
             : connection_->sleep_until(deadline)) {
      pump_due_ = true;
    }
    if (keys && wake_pipe_[0] >= 0) {
      char drain[64];
      while (::read(wake_pipe_[0], drain, sizeof drain) > 0) {
      }
    }
  }
}

void WindowBackend::wait_through_sdl(Clock::time_point deadline,
                                     std::vector<uint8_t>& bytes) {
  bool asked = false;
  for (;;) {
    end_if_closed();
    Clock::time_point now = Clock::now();
    if (now >= deadline) break;
    // Asleep until an event comes or the deadline has passed: the wait is
    // rounded up to whole milliseconds, so a retrace may start up to one
    // late, never early, and one wake-up does for each.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>(left.count()))) {
      handle(event, bytes);
    }
    asked = true;
    if (resized_) break;
  }
  // Each look at the window system costs a round of calls; a wait that has
  // just looked is enough.
  if (asked) {
    drain_events(bytes);
  } else {
    pump_pending(bytes);
  }
  end_if_closed();
}

void WindowBackend::handle(const SDL_Event& event,
                           std::vector<uint8_t>& bytes) {
  switch (event.type) {
    case SDL_QUIT:
      closed_ = true;
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (keyboard_.key(event.key.keysym.scancode,
                        event.key.state == SDL_PRESSED, event.key.repeat != 0,
                        (event.key.keysym.mod & KMOD_ALT) != 0, &bytes) ==
          window::HostKeyboard::Action::kToggleFullscreen) {
        toggle_fullscreen();
      }
      break;
    case SDL_MOUSEWHEEL:
      // The mouse driver counts notches toward the user; SDL's y counts
      // them away from the user unless the system flips the wheel.
      if (settings_.modern && machine_ != nullptr) {
        const int away = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED
                             ? -event.wheel.y
                             : event.wheel.y;
        machine_->mouse.wheel -= away;
        mouse_came_ = true;
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // The buttons as the events tell them: SDL's own state may already
      // hold the release queued behind a press.
      const uint32_t bit = SDL_BUTTON(event.button.button);
      mouse_buttons_ = event.type == SDL_MOUSEBUTTONDOWN
                           ? mouse_buttons_ | bit
                           : mouse_buttons_ & ~bit;
      report_pointer(event.button.x, event.button.y, mouse_buttons_);
      break;
    }
    case SDL_MOUSEMOTION:
      report_pointer(event.motion.x, event.motion.y, mouse_buttons_);
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          closed_ = true;
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          keyboard_.release_all(&bytes);
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          resized_ = true;
          stale_ = true;
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
          stale_ = true;
          break;
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
          set_pace();
          stale_ = true;
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
}

void WindowBackend::toggle_fullscreen() {
  bool full = (SDL_GetWindowFlags(window_) &
               (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  stale_ = true;
  pump_due_ = true;
}

void WindowBackend::follow_shape(const Frame& frame) {
  const bool nine_dot = cell_width_for(settings_, frame.dot_width) == 9;
  const bool aspect = stretched_for(settings_, frame.stretched);
  const ScreenSize screen = frame.screen();
  if (nine_dot == nine_dot_ && aspect == aspect_ && screen == mode_) return;
  nine_dot_ = nine_dot;
  std::string why_not;
  const render::Renderer* renderer = renderers_->get(nine_dot, &why_not);
  if (!renderer) renderer = renderer_;  // the font of that width is missing
  const int old_w = renderer_->width(mode_);
  const int old_h =
      window::shown_height(old_w, aspect_, renderer_->height(mode_));
  renderer_ = renderer;
  aspect_ = aspect;
  mode_ = screen;
  presenter_->reshape(*renderer_, aspect_, mode_);
  drawn_ = false;
  stale_ = true;
  // A window of the user's own size or the whole screen keeps it; one at
  // the whole multiple it opened at keeps that multiple, as far as the
  // desktop allows.
  if ((SDL_GetWindowFlags(window_) &
       (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP |
        SDL_WINDOW_MAXIMIZED)) != 0)
    return;
  int win_w = 0, win_h = 0;
  SDL_GetWindowSize(window_, &win_w, &win_h);
  if (win_w != old_w * shown_scale_ || win_h != old_h * shown_scale_) return;
  const int new_w = renderer_->width(mode_);
  const int new_h =
      window::shown_height(new_w, aspect_, renderer_->height(mode_));
  SDL_Rect usable{0, 0, new_w * scale_, new_h * scale_};
  SDL_GetDisplayUsableBounds(std::max(SDL_GetWindowDisplayIndex(window_), 0),
                             &usable);
  shown_scale_ = scale_;
  while (shown_scale_ > 1 &&
         (new_w * shown_scale_ > usable.w || new_h * shown_scale_ > usable.h))
    --shown_scale_;
  SDL_SetWindowSize(window_, new_w * shown_scale_, new_h * shown_scale_);
  pump_due_ = true;
}

ScreenSize WindowBackend::fitting_screen() const {
  if (window_ == nullptr || renderer_ == nullptr) return mode_;
  int win_w = 0, win_h = 0;
  SDL_GetWindowSize(window_, &win_w, &win_h);
  // A window at the size the program gave it fits the mode it shows; only
  // one of the user's own size (resized, maximised, full screen) asks for
  // another, so a window that follows the mode never chases itself.
  const int picture_w = renderer_->width(mode_);
  const int picture_h =
      window::shown_height(picture_w, aspect_, renderer_->height(mode_));
  if (win_w == picture_w * shown_scale_ && win_h == picture_h * shown_scale_)
    return mode_;
  const int scale = std::max(scale_, 1);
  const int cell_w = renderer_->width() / kScreenColumns * scale;
  // A stretched picture's rows are taller by the 4:3 it is stretched to.
  const int cell_h = aspect_ ? kCellLines * scale * 6 / 5 : kCellLines * scale;
  return {win_w / cell_w, win_h / cell_h};
}

PixelSize WindowBackend::graphics_screen() const {
  if (renderer_ == nullptr) return {};
  const ScreenSize fit = fitting_screen();
  const ScreenSize cells = {
      std::clamp(fit.columns, kScreenColumns, kMostTextColumns),
      std::clamp(fit.rows, kScreenRows, kMostTextRows)};
  return {renderer_->width(cells), renderer_->height(cells)};
}

void WindowBackend::wake() {
  woken_.store(true);
  if (wake_pipe_[1] >= 0) {
    const char byte = 0;
    [[maybe_unused]] ssize_t n = ::write(wake_pipe_[1], &byte, 1);
  }
}

void WindowBackend::draw_picture(const Frame& frame) {
  const GraphicsPicture& p = *frame.graphics;
  const int w = renderer_->width(mode_), h = renderer_->height(mode_);
  picture_pixels_.assign(static_cast<size_t>(w) * h, 0xFF000000u);
  for (int y = 0; y < std::min(h, p.height); ++y) {
    const uint32_t* from = p.pixels.data() + static_cast<size_t>(y) * p.width;
    uint32_t* to = picture_pixels_.data() + static_cast<size_t>(y) * w;
    for (int x = 0; x < std::min(w, p.width); ++x)
      to[x] = 0xFF000000u | from[x];
  }
  presenter_->draw_pixels(picture_pixels_.data());
}

void WindowBackend::show(const Frame& frame) {
  audio_.set_tone(frame.tone);
  if (frame.graphics) {
    // The shape of the text mode whose cells the picture fills.
    Frame shape = frame;
    const int cell = renderer_->width() / kScreenColumns;
    shape.columns = static_cast<uint16_t>(std::clamp(
        frame.graphics->width / cell, kScreenColumns, kMostTextColumns));
    shape.scan_lines =
        static_cast<uint16_t>(std::clamp(frame.graphics->height / kCellLines,
                                         kScreenRows, kMostTextRows) *
                              kCellLines);
    follow_shape(shape);
  } else {
    follow_shape(frame);
  }
  // Drawing only what changed keeps an idle menu asleep.
  if (!drawn_ || !render::same_picture(last_, frame)) {
    if (frame.graphics) {
      draw_picture(frame);
    } else {
      presenter_->draw(frame);
    }
    last_ = frame;
    drawn_ = true;
    present(true);
  }
  // The frame is on the screen before its snapshot is encoded.
  for (const auto& [number, path] : settings_.snaps) {
    std::string why_not;
    if (number == frame.number &&
        !render::write_snapshot(*settings_.files, frame, *renderer_, path,
                                &why_not)) {
      snap_failures_.push_back(why_not);
    }
  }
}

void WindowBackend::present(bool paced) {
  Clock::time_point called = Clock::now();
  presenter_->present(stale_);
  Clock::time_point returned = Clock::now();
  stale_ = false;
  pump_due_ = true;
  // A present that waited for the vertical blank returned just after it:
  // the next retrace is due k refreshes later, and its wait ends half a
  // refresh early so that its present catches that blank. (A wait of more
  // than a refresh was no vsync wait and teaches nothing.)
  auto blocked = returned - called;
  if (paced && vsync_ && blocked > refresh_ / 4 && blocked < refresh_ * 5 / 4) {
    clock_.set_next_start(returned + clock_.period() - refresh_ / 2);
  }
}

void WindowBackend::report_pointer(int x, int y, uint32_t buttons) {
  if (!settings_.modern || machine_ == nullptr || window_ == nullptr ||
      renderer_ == nullptr)
    return;
  int win_w = 0, win_h = 0;
  SDL_GetWindowSize(window_, &win_w, &win_h);
  const int picture_w = renderer_->width(mode_);
  const int lines = renderer_->height(mode_);
  const window::Rect r =
      window::picture_rect(win_w, win_h, picture_w, aspect_, lines);
  const int cell_lines =
      drawn_ ? std::max<int>(last_.cell_height, 1) : kCellLines;
  const int columns = std::max(mode_.columns, 1);
  const int rows = std::max(lines / cell_lines, 1);
  if (r.w <= 0 || r.h <= 0) return;
  const int column = std::clamp((x - r.x) * columns / r.w, 0, columns - 1);
  const int row = std::clamp((y - r.y) * lines / r.h / cell_lines, 0, rows - 1);
  int held = 0;
  if ((buttons & SDL_BUTTON_LMASK) != 0) held |= 1;
  if ((buttons & SDL_BUTTON_RMASK) != 0) held |= 2;
  if ((buttons & SDL_BUTTON_MMASK) != 0) held |= 4;
  machine_->mouse_report(column, row, held);
  mouse_came_ = true;
}

void WindowBackend::finish(const FinalState& /*state*/) { close(); }

}  // namespace

bool window_display_reachable() {
  if (!window_display_named()) return false;
  if (!init_video_quietly()) return false;
  const bool reached = display_driver();
  // A display that answers gets the window next: its video stays started
  // (SDL counts the starts), so that the window does not connect and open
  // the input method a second time. The window's end quits it all.
  if (!reached) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return reached;
}

std::unique_ptr<Backend> make_window_backend(const BackendSettings& settings,
                                             std::string* why_not) {
  auto backend = std::make_unique<WindowBackend>(settings);
  if (!backend->open(why_not)) return nullptr;
  return backend;
}

}  // namespace pc
