#include "platform/headless/headless_backend.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>

#include "platform/headless/frame_log.h"
#include "platform/headless/key_script.h"
#include "platform/printable.h"
#include "platform/shell_screen.h"
#ifdef PACKVIEW_HAVE_RENDER
#include "platform/render/snapshot.h"
#endif

namespace pc {

namespace {

// Ten virtual seconds at 70 retraces a second.
constexpr uint64_t kRetracesAfterScript = 10 * kRefreshHz;

class HeadlessBackend : public Backend {
 public:
  HeadlessBackend(const BackendSettings& settings, headless::KeyScript script,
                  StartScreen screen, std::unique_ptr<OutputSink> log)
      : settings_(settings),
        script_(std::move(script)),
        screen_(std::move(screen)),
        log_(std::move(log)),
        fitting_{settings.screen_columns, settings.screen_rows} {
    for (const auto& [frame, path] : settings_.snaps) snaps_[frame] = path;
  }
  HeadlessBackend(const HeadlessBackend&) = delete;
  HeadlessBackend& operator=(const HeadlessBackend&) = delete;

  void attach(Machine& machine) override {
    put_start_screen(machine, screen_);
    // Kept as a plain pointer, so the machine must outlive its use here; emit_due writes wheel
    // notches into it.
    machine_ = &machine;
  }

  // With an empty script the time is exhausted at 0: retrace 700 still begins, and the next call
  // ends the run with status 3.
  void wait_retrace_start(std::vector<uint8_t>& bytes) override {
    // A run left going without input cannot hang a test.
    if (retrace_ + 1 > script_.exhausted_at() + kRetracesAfterScript)
      throw ProgramExit{3, "key script exhausted " +
                               std::to_string(kRetracesAfterScript) +
                               " retraces ago"};
    // Counted before emitting, so an event due at retrace N goes out as N begins.
    ++retrace_;
    emit_due(bytes);
  }

  void wait_retrace_end(std::vector<uint8_t>& bytes) override {
    emit_due(bytes);
  }

  void show(const Frame& frame) override {
    // A log that cannot be written ends the run: its frames are lost.
    if (log_ != nullptr &&
        !write_log_line(with_clipboard(headless::frame_log_line(frame)) + '\n'))
      throw ProgramExit{1, failures_.back()};
    const auto snap = snaps_.find(frame.number);
    if (snap != snaps_.end()) {
      write_snap(frame, snap->second);
      snaps_.erase(snap);
    }
  }

  void poll(std::vector<uint8_t>& bytes) override { emit_due(bytes); }

  // A key script's mouse.
  bool reports_mouse() const override { return true; }

  // The text goes in the frame log, with the next frame.
  bool copy_to_clipboard(const std::string& utf8) override {
    clipboard_ = utf8;
    return true;
  }

  // --screen-size, until the key script resizes it.
  ScreenSize fitting_screen() const override { return fitting_; }
  bool screen_resizable() const override { return script_.resizes; }

  PixelSize graphics_screen() const override {
    if (settings_.pixel_width > 0)
      return {settings_.pixel_width, settings_.pixel_height};
    return {settings_.screen_columns * 8, settings_.screen_rows * kCellLines};
  }
  // The log is the same in every run: pictures of pieces come all at once.
  bool waits_for_pictures() const override { return true; }

  // Both tests matter: after "tap q" and "wait 100" the last byte goes out at retrace 1, but the
  // input lasts until 100.
  bool input_exhausted() const override {
    return next_event_ == script_.events.size() &&
           retrace_ >= script_.end_retrace;
  }

  void finish(const FinalState& state) override {
    for (const auto& [frame, path] : snaps_)
      failures_.push_back("frame " + std::to_string(frame) +
                          " was never displayed; no snapshot " +
                          printable(path));
    snaps_.clear();
    if (log_ == nullptr) return;
    std::string why;
    // A failed write has already reset log_, and the && then keeps commit from being called
    // through null.
    if (write_log_line(headless::final_log_line(state) + '\n') &&
        !log_->commit(&why))
      failures_.push_back(why);
    log_.reset();
  }

  std::vector<std::string> output_failures() const override {
    return failures_;
  }

 private:
  void emit_due(std::vector<uint8_t>& bytes) {
    while (next_event_ < script_.events.size() &&
           script_.events[next_event_].retrace <= retrace_) {
      const headless::KeyEvent& due = script_.events[next_event_++];
      bytes.insert(bytes.end(), due.bytes.begin(), due.bytes.end());
      if (due.resize_columns != 0)
        fitting_ = {due.resize_columns, due.resize_rows};
      if (machine_ == nullptr) continue;
      machine_->mouse.wheel += due.wheel;
      for (const headless::KeyEvent::Mouse& m : due.mouse)
        machine_->mouse_report(m.column, m.row, m.buttons);
    }
  }

  // The frame's line with ,"clipboard":TEXT last when text was copied since
  // the frame before.
  std::string with_clipboard(std::string line) {
    if (!clipboard_) return line;
    std::string field = ",\"clipboard\":\"";
    for (const char c : *clipboard_) {
      if (c == '"' || c == '\\') {
        field += '\\';
        field += c;
      } else if (c == '\n') {
        field += "\\n";
      } else if (static_cast<unsigned char>(c) < 0x20) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04x", c);
        field += escape;
      } else {
        field += c;
      }
    }
    field += '"';
    clipboard_.reset();
    line.insert(line.size() - 1, field);
    return line;
  }

  // Each line goes out whole as it comes, so that a run that dies keeps the
  // frames it showed. False when the log is lost, the reason kept.
  bool write_log_line(const std::string& line) {
    std::string why;
    const bool written = log_->write(line, &why);
    if (!written) {
      failures_.push_back(why);
      log_.reset();
    }
    return written;
  }

  // A failed snapshot is noted and the run goes on, unlike a lost log, which ends it.
  void write_snap(const Frame& frame, const std::string& path) {
#ifdef PACKVIEW_HAVE_RENDER
    std::string why;
    if (!render::write_snapshot(
            frame, render::render_settings(settings_, frame), path, &why))
      failures_.push_back("snapshot of frame " + std::to_string(frame.number) +
                          ": " + why);
#else
    (void)frame;
    (void)path;
#endif
  }

  BackendSettings settings_;
  Machine* machine_ = nullptr;  // the one attached, whose mouse gets the wheel
  headless::KeyScript script_;
  StartScreen screen_;
  std::unique_ptr<OutputSink> log_;  // null: no log, or a lost one
  std::vector<std::string> failures_;
  std::map<uint64_t, std::string> snaps_;  // frame -> PNG still to write
  uint64_t retrace_ = 0;                   // retraces begun so far
  ScreenSize fitting_;                     // what fits now
  std::optional<std::string> clipboard_;   // copied, for the next frame
  size_t next_event_ = 0;
};

}  // namespace

std::unique_ptr<Backend> make_headless_backend(const BackendSettings& settings,
                                               std::string* why_not) {
  headless::KeyScript script;
  if (!settings.keys_file.empty() &&
      !headless::read_key_script(settings.files, settings.keys_file, &script,
                                 why_not))
    return nullptr;
  StartScreen screen;
  if (!load_start_screen(settings, &screen, why_not)) return nullptr;
#ifndef PACKVIEW_HAVE_RENDER
  if (!settings.snaps.empty()) {
    *why_not = "this build cannot write snapshots";
    return nullptr;
  }
#endif
  std::unique_ptr<OutputSink> log;
  if (!settings.frame_log.empty()) {
    if (settings.files == nullptr) {
      *why_not = "no frame log: the host gave no files to write";
      return nullptr;
    }
    // Read as it grows, kept when a run dies.
    log = settings.files->open_log(settings.frame_log, "frame log", why_not);
    if (!log) return nullptr;
  }
  return std::make_unique<HeadlessBackend>(settings, std::move(script),
                                           std::move(screen), std::move(log));
}

}  // namespace pc
