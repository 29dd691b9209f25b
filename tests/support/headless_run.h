// Runs the built packview on the headless back-end and reads its frame log:
// the helpers of the end-to-end tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/json.h"
#include "tests/support/temp_dir.h"

namespace headless_run {

namespace fs = std::filesystem;

using test_support::Json;
using test_support::parse_json;
using test_support::read_text;
using test_support::TempDir;
using test_support::write_bytes;

// ---------------------------------------------------------------------------
// The frame log.

constexpr int kRowBytes = 160;

// The bytes of a "cells" array of hex rows, 160 bytes a row.
std::vector<uint8_t> hex_rows(const Json& rows);

struct Frame {
  int number = 0;
  int start = 0;
  int scan = 0;
  std::optional<std::pair<int, int>> cursor;  // column, row from 1
  std::vector<std::string> dac;               // "rrggbb" of colours 0-15
  std::vector<uint8_t> cells;  // 26 rows of 160 bytes, then more_rows more
  int more_rows = 0;           // rows past 26, which cells under 16 lines add
  bool blink = true;  // attribute bit 7 blinks (false: bright background)
  // Beyond a mode set's display: the font's name or digest ("" for the ROM
  // 8x16 font), the cell height, and the colour plane's rows (empty when off).
  std::string font;
  int cell_height = 16;
  std::vector<std::string> rgb;
  // The cell width and the monitor's stretch to 4:3, beyond a mode set's
  // 8 dots and square picture.
  int dot_width = 8;
  bool stretched = false;
  // In the graphics mode, its size and the digest of its pixels.
  std::optional<std::pair<int, int>> graphics;
  std::string pixels;
  int tone = 0;  // the PC speaker's pitch in hertz, 0 while silent

  uint8_t ch(int row, int col) const {
    return cells[row * kRowBytes + 2 * col];
  }
  uint8_t attr(int row, int col) const {
    return cells[row * kRowBytes + 2 * col + 1];
  }
  // The 25 rows of the screen.
  std::vector<uint8_t> screen() const {
    return {cells.begin(), cells.begin() + 25 * kRowBytes};
  }
};

struct Final {
  int status = -1;
  std::pair<int, int> cursor{0, 0};
  bool cursor_visible = false;
  std::vector<uint8_t> cells;  // 25 rows of 160 bytes
};

struct RunResult {
  int status = -1;  // the process's exit status
  std::string stderr_text;
  std::vector<Frame> frames;  // frames[i] is frame i + 1
  std::optional<Final> final;

  // Frame n, counted from 1 as the log counts them.
  const Frame& frame(int n) const { return frames.at(n - 1); }
};

// The log's final line, the one with "exit".
Final final_of(const Json& j);

// Every line of the log at `path` into `run`.
void read_log(const fs::path& path, RunResult& run);

// Runs packview --backend=headless over `pack` with the key script `keys`
// and the extra options `extra`, and hands its frame log to
// `read(path, run)`. With `guard_seconds` other than 0 a child that hangs
// dies of SIGALRM after that long: a hang guard, not a speed check.
RunResult run_packview_reading(
    const fs::path& pack, const std::string& keys,
    const std::vector<std::string>& extra, unsigned guard_seconds,
    const std::function<void(const fs::path&, RunResult&)>& read);

// The same with no guard, reading the whole log.
RunResult run_packview(const fs::path& pack, const std::string& keys,
                       const std::vector<std::string>& extra = {});

// ---------------------------------------------------------------------------
// Key scripts, with the retrace at which each key takes effect.
class Script {
 public:
  // Lets n retraces pass.
  Script& wait(int n) {
    text_ += "wait " + std::to_string(n) + "\n";
    now_ += n;
    return *this;
  }
  // Taps KEY now; the script goes on at this retrace.
  Script& tap(const std::string& key) {
    text_ += "tap " + key + "\n";
    return *this;
  }
  Script& press(const std::string& key) {
    text_ += "press " + key + "\n";
    return *this;
  }
  Script& release(const std::string& key) {
    text_ += "release " + key + "\n";
    return *this;
  }
  // Rolls the mouse wheel n notches now, positive toward the user.
  Script& wheel(int n) {
    text_ += "wheel " + std::to_string(n) + "\n";
    return *this;
  }
  // Resizes the screen that fits to `size` ("132x50") now.
  Script& resize(const std::string& size) {
    text_ += "resize " + size + "\n";
    return *this;
  }
  // Types text: one retrace per character.
  Script& type(const std::string& text) {
    text_ += "type " + text + "\n";
    now_ += static_cast<int>(text.size());
    return *this;
  }
  int now() const { return now_; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  int now_ = 0;
};

// ---------------------------------------------------------------------------
// The catalogue as the program will build it: the names that the DOS view
// gives for "*.ANS", then those for "*.BIN", each in search order.
struct Listed {
  std::string name;
  int kind;  // 0 ANSI, 1 BIN
};

std::vector<Listed> expected_catalogue(const fs::path& pack);

// What a menu list row shows for an entry's name: up to the first point, at
// most eight characters.
std::string base_name(const std::string& name);

}  // namespace headless_run
