// Runs the built packview on the headless back-end and reads its frame log:
// the helpers of the end-to-end tests.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos_files.h"
#include "platform/pc.h"

namespace headless_run {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// A small JSON reader, enough for the frame log's lines.
struct Json {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool boolean = false;
  double number = 0;
  std::string string;
  std::vector<Json> array;
  std::map<std::string, Json> object;

  bool has(const std::string& key) const { return object.count(key) > 0; }
  const Json& operator[](const std::string& key) const {
    auto it = object.find(key);
    if (it == object.end()) throw std::runtime_error("no key " + key);
    return it->second;
  }
  const Json& operator[](size_t i) const { return array.at(i); }
  int as_int() const { return static_cast<int>(number); }
};

class JsonReader {
 public:
  explicit JsonReader(const std::string& text) : s_(text) {}

  Json parse() {
    Json v = value();
    space();
    if (at_ != s_.size()) fail("trailing characters");
    return v;
  }

 private:
  [[noreturn]] void fail(const std::string& why) {
    throw std::runtime_error("JSON: " + why + " at " + std::to_string(at_));
  }
  void space() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' ||
                               s_[at_] == '\n' || s_[at_] == '\r')) {
      ++at_;
    }
  }
  char peek() {
    space();
    if (at_ >= s_.size()) fail("unexpected end");
    return s_[at_];
  }
  void expect(char c) {
    if (peek() != c) fail(std::string("expected ") + c);
    ++at_;
  }
  bool word(const char* w) {
    const size_t n = std::char_traits<char>::length(w);
    if (s_.compare(at_, n, w) != 0) return false;
    at_ += n;
    return true;
  }

  Json value() {
    Json v;
    const char c = peek();
    if (c == '{') {
      v.kind = Json::Kind::kObject;
      ++at_;
      if (peek() == '}') {
        ++at_;
        return v;
      }
      for (;;) {
        if (peek() != '"') fail("expected a key");
        std::string key = string_body();
        expect(':');
        v.object[key] = value();
        if (peek() == ',') {
          ++at_;
          continue;
        }
        expect('}');
        return v;
      }
    }
    if (c == '[') {
      v.kind = Json::Kind::kArray;
      ++at_;
      if (peek() == ']') {
        ++at_;
        return v;
      }
      for (;;) {
        v.array.push_back(value());
        if (peek() == ',') {
          ++at_;
          continue;
        }
        expect(']');
        return v;
      }
    }
    if (c == '"') {
      v.kind = Json::Kind::kString;
      v.string = string_body();
      return v;
    }
    if (word("null")) return v;
    if (word("true")) {
      v.kind = Json::Kind::kBool;
      v.boolean = true;
      return v;
    }
    if (word("false")) {
      v.kind = Json::Kind::kBool;
      return v;
    }
    v.kind = Json::Kind::kNumber;
    const size_t start = at_;
    while (at_ < s_.size() &&
           std::string_view("+-0123456789.eE").find(s_[at_]) !=
               std::string_view::npos) {
      ++at_;
    }
    if (at_ == start) fail("unexpected character");
    v.number = std::stod(s_.substr(start, at_ - start));
    return v;
  }

  void put_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | cp >> 6);
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | cp >> 12);
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | cp >> 18);
      out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  uint32_t hex4() {
    if (at_ + 4 > s_.size()) fail("short \\u escape");
    const uint32_t v = std::stoul(s_.substr(at_, 4), nullptr, 16);
    at_ += 4;
    return v;
  }
  std::string string_body() {
    expect('"');
    std::string out;
    for (;;) {
      if (at_ >= s_.size()) fail("unterminated string");
      const char c = s_[at_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= s_.size()) fail("unterminated escape");
      const char e = s_[at_++];
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          uint32_t cp = hex4();
          if (cp >= 0xD800 && cp < 0xDC00 && word("\\u")) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (hex4() - 0xDC00);
          }
          put_utf8(out, cp);
          break;
        }
        default:
          fail("bad escape");
      }
    }
  }

  const std::string& s_;
  size_t at_ = 0;
};

inline Json parse_json(const std::string& line) {
  return JsonReader(line).parse();
}

// ---------------------------------------------------------------------------
// The frame log.

constexpr int kRowBytes = 160;

inline std::vector<uint8_t> hex_rows(const Json& rows) {
  std::vector<uint8_t> bytes;
  for (const Json& row : rows.array) {
    const std::string& h = row.string;
    if (h.size() != 2 * kRowBytes) throw std::runtime_error("bad cells row");
    for (size_t i = 0; i < h.size(); i += 2) {
      bytes.push_back(
          static_cast<uint8_t>(std::stoul(h.substr(i, 2), nullptr, 16)));
    }
  }
  return bytes;
}

struct Frame {
  int number = 0;
  int start = 0;
  int scan = 0;
  std::optional<std::pair<int, int>> cursor;  // column, row from 1
  std::vector<std::string> dac;               // "rrggbb" of colours 0-15
  std::vector<uint8_t> cells;                 // 26 rows of 160 bytes
  bool blink = true;  // attribute bit 7 blinks (false: bright background)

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

inline std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The log's final line, the one with "exit".
inline Final final_of(const Json& j) {
  Final f;
  f.status = j["exit"].as_int();
  f.cursor = {j["cursor"][0].as_int(), j["cursor"][1].as_int()};
  f.cursor_visible = j["cursor_visible"].boolean;
  f.cells = hex_rows(j["cells"]);
  return f;
}

inline void read_log(const fs::path& path, RunResult& run) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    const Json j = parse_json(line);
    if (j.has("exit")) {
      run.final = final_of(j);
      continue;
    }
    Frame f;
    f.number = j["frame"].as_int();
    f.start = j["start"].as_int();
    f.scan = j["scan"].as_int();
    if (j["cursor"].kind == Json::Kind::kArray) {
      f.cursor =
          std::make_pair(j["cursor"][0].as_int(), j["cursor"][1].as_int());
    }
    for (const Json& d : j["dac"].array) f.dac.push_back(d.string);
    f.cells = hex_rows(j["cells"]);
    f.blink = j["blink"].boolean;
    if (f.number != static_cast<int>(run.frames.size()) + 1) {
      throw std::runtime_error("frame numbers out of order");
    }
    run.frames.push_back(std::move(f));
  }
}

// A scratch folder for one test, removed with the object.
class TempDir {
 public:
  TempDir() {
    std::string pattern =
        (fs::temp_directory_path() / "packview-run-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// Runs packview --backend=headless over `pack` with the key script `keys`
// and the extra options `extra`, and hands its frame log to
// `read(path, run)`. With `guard_seconds` other than 0 a child that hangs
// dies of SIGALRM after that long: a hang guard, not a speed check.
template <typename ReadLog>
RunResult run_packview_reading(const fs::path& pack, const std::string& keys,
                               const std::vector<std::string>& extra,
                               unsigned guard_seconds, ReadLog read) {
  TempDir work;
  const fs::path keys_file = work / "keys.txt";
  const fs::path log_file = work / "frames.jsonl";
  const fs::path err_file = work / "stderr.txt";
  write_bytes(keys_file, keys);

  std::vector<std::string> args = {PACKVIEW_BINARY, "--backend=headless",
                                   "--keys",        keys_file.string(),
                                   "--frame-log",   log_file.string()};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(pack.string());

  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int devnull = ::open("/dev/null", O_RDWR);
    const int err =
        ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (devnull >= 0) {
      dup2(devnull, 0);
      dup2(devnull, 1);
    }
    if (err >= 0) dup2(err, 2);
    // The alarm outlives exec.
    if (guard_seconds > 0) alarm(guard_seconds);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  RunResult run;
  run.status =
      WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  run.stderr_text = read_text(err_file);
  read(log_file, run);
  return run;
}

// The same with no guard, reading the whole log.
inline RunResult run_packview(const fs::path& pack, const std::string& keys,
                              const std::vector<std::string>& extra = {}) {
  return run_packview_reading(pack, keys, extra, 0, read_log);
}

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

inline std::vector<Listed> expected_catalogue(const fs::path& pack) {
  pc::DosFiles files;
  files.set_root(pack.string());
  std::vector<Listed> list;
  const char* patterns[] = {"*.ANS", "*.BIN"};
  for (int kind = 0; kind < 2; ++kind) {
    pc::ffblk blk{};
    for (int done = files.findfirst(patterns[kind], &blk, pc::FA_NORMAL);
         done == 0; done = files.findnext(&blk)) {
      list.push_back({std::string(blk.ff_name), kind});
    }
  }
  return list;
}

// What a menu list row shows for an entry's name: up to the first point, at
// most eight characters.
inline std::string base_name(const std::string& name) {
  return name.substr(0, std::min(name.find('.'), size_t{8}));
}

}  // namespace headless_run
