#include "platform/headless/headless_backend.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>

#include "platform/headless/frame_log.h"
#include "platform/headless/key_script.h"
#include "platform/shell_screen.h"
#ifdef PACKVIEW_HAVE_RENDER
#include "platform/render/snapshot.h"
#endif

namespace pc {

namespace {

// Ten virtual seconds at 70 retraces a second.
constexpr uint64_t kRetracesAfterScript = 700;
constexpr size_t kMaxScriptBytes = 16 << 20;

// Reads a whole file of at most `limit` bytes; false and the reason if not.
// A key script may come down a pipe (--keys <(...)), so any file that can
// be read as a stream will do.
bool read_file(const std::string& path, size_t limit, std::string* contents,
               std::string* why) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    *why = "is a folder";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *why = std::strerror(errno);
    return false;
  }
  contents->clear();
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    contents->append(buffer, static_cast<size_t>(in.gcount()));
    if (contents->size() > limit) {
      *why = "too large";
      return false;
    }
  }
  if (in.bad()) {
    *why = "read error";
    return false;
  }
  return true;
}

class HeadlessBackend : public Backend {
 public:
  HeadlessBackend(const BackendSettings& settings, headless::KeyScript script,
                  StartScreen screen, std::FILE* log)
      : settings_(settings),
        script_(std::move(script)),
        screen_(std::move(screen)),
        log_(log) {
    for (const auto& [frame, path] : settings_.snaps) snaps_[frame] = path;
    if (log_ != nullptr) std::setvbuf(log_, nullptr, _IOFBF, 1 << 20);
  }
  ~HeadlessBackend() override {
    if (log_ != nullptr) std::fclose(log_);
  }
  HeadlessBackend(const HeadlessBackend&) = delete;
  HeadlessBackend& operator=(const HeadlessBackend&) = delete;

  void attach(Machine& machine) override { put_start_screen(machine, screen_); }

  void wait_retrace_start(std::vector<uint8_t>& bytes) override {
    // A run left going without input cannot hang a test.
    if (retrace_ + 1 > script_.exhausted_at() + kRetracesAfterScript)
      throw ProgramExit{3, "key script exhausted " +
                               std::to_string(kRetracesAfterScript) +
                               " retraces ago"};
    ++retrace_;
    emit_due(bytes);
  }

  void wait_retrace_end(std::vector<uint8_t>& bytes) override {
    emit_due(bytes);
  }

  void show(const Frame& frame) override {
    if (log_ != nullptr) {
      const std::string line = headless::frame_log_line(frame);
      std::fwrite(line.data(), 1, line.size(), log_);
      std::fputc('\n', log_);
    }
    const auto snap = snaps_.find(frame.number);
    if (snap != snaps_.end()) {
      write_snap(frame, snap->second);
      snaps_.erase(snap);
    }
  }

  void poll(std::vector<uint8_t>& bytes) override { emit_due(bytes); }

  bool input_exhausted() const override {
    return next_event_ == script_.events.size() &&
           retrace_ >= script_.end_retrace;
  }

  void finish(const FinalState& state) override {
    for (const auto& [frame, path] : snaps_)
      std::cerr << "packview: frame " << frame
                << " was never displayed; no snapshot " << path << '\n';
    snaps_.clear();
    if (log_ == nullptr) return;
    const std::string line = headless::final_log_line(state);
    std::fwrite(line.data(), 1, line.size(), log_);
    std::fputc('\n', log_);
    std::fflush(log_);
  }

 private:
  void emit_due(std::vector<uint8_t>& bytes) {
    while (next_event_ < script_.events.size() &&
           script_.events[next_event_].retrace <= retrace_) {
      const std::vector<uint8_t>& due = script_.events[next_event_++].bytes;
      bytes.insert(bytes.end(), due.begin(), due.end());
    }
  }

  void write_snap(const Frame& frame, const std::string& path) {
#ifdef PACKVIEW_HAVE_RENDER
    std::string why;
    if (!render::write_snapshot(frame, render::render_settings(settings_), path,
                                &why))
      std::cerr << "packview: snapshot " << path << ": " << why << '\n';
#else
    (void)frame;
    (void)path;
#endif
  }

  BackendSettings settings_;
  headless::KeyScript script_;
  StartScreen screen_;
  std::FILE* log_;
  std::map<uint64_t, std::string> snaps_;  // frame -> PNG still to write
  uint64_t retrace_ = 0;                   // retraces begun so far
  size_t next_event_ = 0;
};

}  // namespace

std::unique_ptr<Backend> make_headless_backend(const BackendSettings& settings,
                                               std::string* why_not) {
  headless::KeyScript script;
  if (!settings.keys_file.empty()) {
    std::string text, why;
    if (!read_file(settings.keys_file, kMaxScriptBytes, &text, &why)) {
      *why_not = "cannot read key script " + settings.keys_file + ": " + why;
      return nullptr;
    }
    if (!headless::parse_key_script(text, &script, &why)) {
      *why_not = "key script " + settings.keys_file + ", " + why;
      return nullptr;
    }
  }
  StartScreen screen;
  if (!load_start_screen(settings, &screen, why_not)) return nullptr;
#ifndef PACKVIEW_HAVE_RENDER
  if (!settings.snaps.empty()) {
    *why_not = "this build cannot write snapshots";
    return nullptr;
  }
#endif
  std::FILE* log = nullptr;
  if (!settings.frame_log.empty()) {
    log = std::fopen(settings.frame_log.c_str(), "w");
    if (log == nullptr) {
      *why_not = "cannot write frame log " + settings.frame_log + ": " +
                 std::strerror(errno);
      return nullptr;
    }
  }
  return std::make_unique<HeadlessBackend>(settings, std::move(script),
                                           std::move(screen), log);
}

}  // namespace pc
