/*
 * Drives packview over awkward folders and checks what it leaves behind. One route runs the binary
 * as a child under a hang guard and reads all or part of its log. The other runs the program
 * inside the test process, where a wrapper around the back-end reports each shown frame to a hook;
 * its hook and counters travel through file-level variables, so such runs must not overlap. The
 * remaining helpers read menu rows from raw cells, give up file-reading capabilities and create
 * unusual files.
 */
#include "tests/support/hostile_support.h"

namespace hostile {

// ---------------------------------------------------------------------------
// Screens and what a run must leave behind.

std::string busy_screen() {
  std::string s(4000, '\0');
  // Both multipliers are odd, so characters and attributes each pass through all 256 values in
  // every 256 cells. Cell 0 holds 3 and 1, cell 1 holds 10 and 14.
  for (int i = 0; i < 2000; ++i) {
    s[2 * i] = static_cast<char>((i * 7 + 3) % 256);
    s[2 * i + 1] = static_cast<char>((i * 13 + 1) % 256);
  }
  return s;
}

void expect_clean_end(const RunResult& run, const std::string& screen,
                      std::pair<int, int> cursor) {
  EXPECT_EQ(run.status, 0) << run.stderr_text;
  EXPECT_EQ(run.stderr_text, "");
  // Must stop the function on failure, since the checks below dereference the optional.
  ASSERT_TRUE(run.final.has_value()) << "no final line";
  EXPECT_EQ(run.final->status, 0);
  EXPECT_EQ(run.final->cursor, cursor);
  EXPECT_TRUE(run.final->cursor_visible);
  EXPECT_TRUE(run.final->cells ==
              std::vector<uint8_t>(screen.begin(), screen.end()))
      << "the saved screen is not back";
}

// ---------------------------------------------------------------------------
// The menu read off a frame, with no catalogue to compare against.

bool is_menu(const Frame& f) {
  return f.start == 0 && f.scan == 0 && f.ch(12, 37) == '1' &&
         f.ch(13, 4) == 'n' && f.ch(13, 5) == 'a' && f.ch(13, 6) == 'm' &&
         f.ch(13, 7) == 'e';
}

Menu read_rows(const Frame& f) {
  Menu m;
  for (int i = 0; i < 8; ++i) {
    const int r = 15 + i;
    Row row;
    for (int c = 4; c <= 11; ++c) row.name += static_cast<char>(f.ch(r, c));
    while (!row.name.empty() && row.name.back() == ' ') row.name.pop_back();
    for (int c = 29; c <= 60; ++c) row.title += static_cast<char>(f.ch(r, c));
    row.mark = f.ch(r, 63);
    // The first name cell's attribute alone decides the highlight. With no match it stays -1; with
    // several, the last row wins.
    if (f.attr(r, 4) == 0x30) m.highlighted = i;
    m.rows.push_back(row);
  }
  return m;
}

std::string row_text(const Frame& f, int row) {
  std::string s;
  for (int c = 0; c < 80; ++c) s += static_cast<char>(f.ch(row, c));
  return s;
}

bool is_blank(const Frame& f) {
  for (uint8_t b : f.cells)
    if (b != 0) return false;
  return true;
}

// ---------------------------------------------------------------------------
// packview as a child process.

void read_some_lines(const fs::path& path, const std::vector<int>& pick,
                     RunResult& run) {
  const std::string text = read_text(path);
  // These views point into `text`, which must stay unchanged until the last line is parsed.
  std::vector<std::string_view> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) lines.emplace_back(text.data() + at, end - at);
    at = end + 1;
  }
  std::vector<int> wanted = pick;
  std::sort(wanted.begin(), wanted.end());
  // Picks are positions among the non-empty lines, counted from 1: 3 takes the third. Positions
  // outside the log are skipped silently, and one listed twice gives its frame twice.
  for (int n : wanted) {
    if (n < 1 || static_cast<size_t>(n) > lines.size()) continue;
    const Json j = parse_json(std::string(lines[n - 1]));
    if (j.has("exit")) continue;
    // Only these four fields are filled; the cursor, colours and other fields keep their defaults.
    Frame f;
    f.number = j["frame"].as_int();
    f.start = j["start"].as_int();
    f.scan = j["scan"].as_int();
    f.cells = hex_rows(j["cells"]);
    run.frames.push_back(std::move(f));
  }
  if (lines.empty()) return;
  // When the last line is a frame, as in a run that never reached its end, `final` stays empty.
  const Json j = parse_json(std::string(lines.back()));
  if (j.has("exit")) run.final = final_of(j);
}

ChildRun with_screen(const fs::path& screen_file, const std::string& cursor) {
  ChildRun how;
  how.extra = {"--screen", screen_file.string()};
  if (!cursor.empty()) {
    how.extra.push_back("--cursor");
    how.extra.push_back(cursor);
  }
  return how;
}

RunResult run_child(const fs::path& pack, const std::string& keys,
                    const ChildRun& how) {
  // Capturing `how` by reference works because the reader is called before run_packview_reading
  // returns.
  return run_packview_reading(pack, keys, how.extra, how.guard_seconds,
                              [&how](const fs::path& log_file, RunResult& run) {
                                if (how.whole_log) {
                                  read_log(log_file, run);
                                } else {
                                  read_some_lines(log_file, how.pick, run);
                                }
                              });
}

// ---------------------------------------------------------------------------
// packview inside the test, through the program runner and the real program,
// with a hook called after every displayed frame.

namespace {

// Passes everything on to the back-end that the runner made, and calls the
// hook once each frame has been shown.
class HookBackend : public pc::Backend {
 public:
  HookBackend(pc::Backend* inner, pc::Machine& machine, FrameHook hook,
              std::vector<uint64_t>* bytes)
      : inner_(inner),
        machine_(machine),
        hook_(std::move(hook)),
        bytes_(bytes) {}
  void attach(pc::Machine& m) override { inner_->attach(m); }
  void wait_retrace_start(std::vector<uint8_t>& b) override {
    inner_->wait_retrace_start(b);
  }
  void wait_retrace_end(std::vector<uint8_t>& b) override {
    inner_->wait_retrace_end(b);
  }
  void show(const pc::Frame& frame) override {
    inner_->show(frame);
    // Recorded whether or not a hook is set, which keeps one entry per shown frame.
    bytes_->push_back(machine_.files.bytes_read());
    if (hook_) hook_(frame.number, machine_);
  }
  void poll(std::vector<uint8_t>& b) override { inner_->poll(b); }
  pc::KeySource key_source() const override { return inner_->key_source(); }
  bool input_exhausted() const override { return inner_->input_exhausted(); }
  void finish(const pc::FinalState& s) override { inner_->finish(s); }

 private:
  pc::Backend* inner_;
  pc::Machine& machine_;
  FrameHook hook_;
  std::vector<uint64_t>* bytes_;
};

// hooked_program takes no arguments, so run_in_process leaves the hook and the places for its
// results here.
FrameHook current_hook;
std::vector<uint64_t>* current_bytes = nullptr;
uint64_t* current_total = nullptr;

// The real program with the hook in place. A program started afresh has
// colour mode 0 and the decoder's first state; the buffers the program
// keeps to its end are given back here, as the end of a process would.
int hooked_program() {
  pc::Machine& machine = pc::Machine::current();
  palette::color = 0;
  art::ansi_state = art::AnsiState{};
  HookBackend hook(machine.backend(), machine, current_hook, current_bytes);
  pc::Backend* inner = machine.backend();
  machine.set_backend(&hook);
  // Declared after `hook`, so it is destroyed first: the machine has its own back-end again before
  // the wrapper dies, also when an exception leaves program::main.
  struct Restore {
    pc::Machine& machine;
    pc::Backend* inner;
    ~Restore() {
      *current_total = machine.files.bytes_read();
      machine.set_backend(inner);
      pc::farfree(program::state.tmp);
      pc::farfree(program::state.slide_scr);
      // Cleared so that a later run in this process does not meet pointers to freed blocks.
      program::state.tmp = nullptr;
      program::state.slide_scr = nullptr;
      pc::farfree(art::bin);
      art::bin = nullptr;
    }
  } restore{machine, inner};
  return program::main();
}

}  // namespace

InProcessRun run_in_process(const fs::path& pack, const std::string& keys,
                            FrameHook hook,
                            const std::vector<std::string>& extra) {
  TempDir work;
  const fs::path keys_file = work / "keys.txt";
  const fs::path log_file = work / "frames.jsonl";
  write_bytes(keys_file, keys);
  std::vector<std::string> args = {"packview",    "--backend=headless",
                                   "--keys",      keys_file.string(),
                                   "--frame-log", log_file.string()};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(pack.string());
  std::vector<char*> argv = test_support::argv_of(args);

  InProcessRun run;
  current_hook = std::move(hook);
  current_bytes = &run.bytes_read;
  current_total = &run.total_bytes_read;
  // The time covers the runner call alone, not the parsing of the log.
  const auto begin = std::chrono::steady_clock::now();
  run.status = host::run_packview(static_cast<int>(args.size()), argv.data(),
                                  &hooked_program);
  run.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin)
          .count();
  current_hook = nullptr;
  current_bytes = nullptr;
  current_total = nullptr;
  read_log(log_file, run);
  return run;
}

WithoutReadOverride::WithoutReadOverride() {
  if (syscall(SYS_capget, &header_, saved_) != 0) return;
  __user_cap_data_struct reduced[2];
  std::memcpy(reduced, saved_, sizeof reduced);
  // Only the effective set shrinks; the permitted set keeps both capabilities, which lets the
  // destructor raise them again. They are numbers 1 and 2, so the mask clears bits 1 and 2 of the
  // first 32-bit word.
  reduced[0].effective &=
      ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
  // The system call acts on the calling thread, so the object must be destroyed on the thread that
  // made it.
  changed_ = syscall(SYS_capset, &header_, reduced) == 0;
}

WithoutReadOverride::~WithoutReadOverride() {
  if (changed_) syscall(SYS_capset, &header_, saved_);
}

bool WithoutReadOverride::unreadable(const fs::path& path) {
  // A real open takes capabilities into account, which the mode bits would not show. Any failure
  // counts, even a path that does not exist.
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd >= 0) ::close(fd);
  return fd < 0;
}

// ---------------------------------------------------------------------------
// Odd things in a folder.

bool make_socket(const fs::path& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string p = path.string();
  // The copy includes the ending zero, so the path must be shorter than the array: at most 107
  // characters for Linux's 108 bytes.
  if (p.size() >= sizeof addr.sun_path) {
    ::close(fd);
    return false;
  }
  std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
  // bind creates the name in the file system, and fails when `path` already exists.
  const bool ok =
      bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

bool make_sparse(const fs::path& path, int64_t size, const std::string& head,
                 const std::string& tail) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  // Extending the file without writing leaves a hole that reads as zeros. Each later step runs
  // only if the previous one succeeded, and a short write counts as failure.
  bool ok = ftruncate(fd, size) == 0;
  ok = ok && pwrite(fd, head.data(), head.size(), 0) ==
                 static_cast<ssize_t>(head.size());
  // For size 1000 and a tail of 128 bytes the offset is 872. A tail longer than the file makes it
  // negative, which pwrite refuses.
  ok = ok && pwrite(fd, tail.data(), tail.size(),
                    size - static_cast<int64_t>(tail.size())) ==
                 static_cast<ssize_t>(tail.size());
  ::close(fd);
  return ok;
}

std::string shown_title(const std::string& title) {
  // Padding comes before the cut, so a short title still fills 25 cells: "Cat" gets 22 spaces,
  // then seven zero bytes.
  std::string t = (title + std::string(35, ' ')).substr(0, 25);
  t.resize(32, '\0');
  return t;
}

std::string placeholder_title() {
  std::string t(25, '\xFA');
  t.resize(32, '\0');
  return t;
}

}  // namespace hostile
