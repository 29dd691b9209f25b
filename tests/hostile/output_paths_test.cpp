// What packview writes, run as a user would run it: exports, snapshots and
// frame logs onto devices, links, FIFOs and full disks, messages naming
// hostile files, and the ./run script's arguments.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const fs::path kDemo = fs::path(PACKVIEW_SOURCE_DIR) / "examples" / "demo";
const std::string kPngSignature = "\x89PNG\r\n\x1a\n";

using test_support::mode_of;
using test_support::read_text;
using test_support::write_bytes;

struct Ran {
  int status = -1;
  std::string out, err;
};

// Starts `args` (the program first) with standard input from /dev/null and
// its output in files of `dir`; with `wait` false returns the pid for
// wait_for(). A child that hangs dies of SIGALRM: a hang guard.
pid_t start(const std::vector<std::string>& args, const fs::path& dir,
            const std::string& tag, const std::string& stdout_path = {}) {
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string out =
      stdout_path.empty() ? (dir / (tag + ".out")).string() : stdout_path;
  const std::string err = (dir / (tag + ".err")).string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || o < 0 || e < 0) _exit(126);
    ::dup2(in, 0);
    ::dup2(o, 1);
    ::dup2(e, 2);
    ::alarm(60);
    ::execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

Ran wait_for(pid_t pid, const fs::path& dir, const std::string& tag) {
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  Ran ran;
  ran.status =
      WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  ran.out = read_text(dir / (tag + ".out"));
  ran.err = read_text(dir / (tag + ".err"));
  return ran;
}

Ran run(const std::vector<std::string>& args, const fs::path& dir) {
  return wait_for(start(args, dir, "run"), dir, "run");
}

// A message may hold no byte a terminal would act on but its line ends.
void expect_printable(const std::string& text) {
  for (const char ch : text) {
    const auto byte = static_cast<uint8_t>(ch);
    EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte != 0x7F && byte != 0x9B))
        << "raw byte " << int{byte} << " in: " << text;
  }
}

class Outputs : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (fs::temp_directory_path() / "pv-outputs-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    art_ = dir_ / "NFO.ANS";
    fs::copy_file(kDemo / "NFO.ANS", art_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  Ran export_to(const std::string& out) {
    return run({PACKVIEW_BINARY, "--export", art_.string(), out}, dir_);
  }
  // A headless run of the demo that shows a few frames and ends.
  Ran headless(const std::vector<std::string>& extra) {
    write_bytes(dir_ / "keys.txt", "wait 5\ntap esc\nwait 150\n");
    std::vector<std::string> args = {PACKVIEW_BINARY, "--backend=headless",
                                     "--keys", (dir_ / "keys.txt").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(kDemo.string());
    return run(args, dir_);
  }
  // A character device at `name`, or empty without the right to make one.
  fs::path device(const std::string& name, int minor) {
    const fs::path node = dir_ / name;
    if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, minor)) != 0)
      return {};
    return node;
  }

  fs::path dir_, art_;
};

TEST_F(Outputs, ExportGoesWhereThePathLeads) {
  const Ran plain = export_to((dir_ / "plain.png").string());
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::string picture = read_text(dir_ / "plain.png");
  ASSERT_EQ(picture.rfind(kPngSignature, 0), 0u);

  // "-": standard output, the same bytes.
  const Ran to_stdout = export_to("-");
  EXPECT_EQ(to_stdout.status, 0) << to_stdout.err;
  EXPECT_TRUE(to_stdout.out == picture);

  // A link is written through; the link stays.
  fs::create_symlink("plain.png", dir_ / "link.png");
  write_bytes(dir_ / "plain.png", "old");
  const Ran through = export_to((dir_ / "link.png").string());
  EXPECT_EQ(through.status, 0) << through.err;
  EXPECT_TRUE(S_ISLNK(mode_of(dir_ / "link.png")));
  EXPECT_TRUE(read_text(dir_ / "plain.png") == picture);

  // The input itself, by its name or through a link, is refused as every
  // output that names an input is, before anything is read.
  fs::create_symlink("NFO.ANS", dir_ / "input.png");
  for (const fs::path& onto : {art_, dir_ / "input.png"}) {
    const Ran onto_input = export_to(onto.string());
    EXPECT_EQ(onto_input.status, 2) << onto.filename();
    EXPECT_NE(onto_input.err.find("an output never replaces an input"),
              std::string::npos)
        << onto_input.err;
  }
  EXPECT_TRUE(read_text(art_) == read_text(kDemo / "NFO.ANS"));

  // A full disk: the device stays, the run fails and says why.
  const fs::path full = device("full", 7);
  if (full.empty()) GTEST_SKIP() << "needs root for a device node";
  const Ran on_full = export_to(full.string());
  EXPECT_EQ(on_full.status, 1);
  EXPECT_NE(on_full.err.find("no space left on device"), std::string::npos)
      << on_full.err;
  EXPECT_TRUE(S_ISCHR(mode_of(full)));
}

TEST_F(Outputs, HelpOnAFullDiskFails) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (const char* option : {"--help", "--version"}) {
    const Ran ran =
        wait_for(start({PACKVIEW_BINARY, option}, dir_, "help", "/dev/full"),
                 dir_, "help");
    EXPECT_EQ(ran.status, 1) << option;
    EXPECT_NE(ran.err.find("cannot write standard output"), std::string::npos)
        << ran.err;
  }
}

TEST_F(Outputs, ConcurrentExportsLeaveOneWholePicture) {
  ASSERT_EQ(export_to((dir_ / "alone.png").string()).status, 0);
  const std::string picture = read_text(dir_ / "alone.png");
  const std::string out = (dir_ / "out.png").string();
  std::vector<pid_t> pids;
  for (int i = 0; i < 8; ++i) {
    pids.push_back(start({PACKVIEW_BINARY, "--export", art_.string(), out},
                         dir_, "writer" + std::to_string(i)));
  }
  for (int i = 0; i < 8; ++i) {
    const Ran ran = wait_for(pids[i], dir_, "writer" + std::to_string(i));
    EXPECT_EQ(ran.status, 0) << ran.err;
  }
  EXPECT_TRUE(read_text(out) == picture);
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_EQ(e.path().filename().string().find(".packview-"),
              std::string::npos);
}

TEST_F(Outputs, AFailedSnapshotFailsTheRun) {
  fs::create_directory(dir_ / "folder.png");
  const fs::path full = device("full", 7);
  struct Case {
    std::string snap;
    const char* reason;
  };
  std::vector<Case> cases = {
      {"5:/nonexistent/x.png", "no such file or directory"},
      {"5:" + (dir_ / "folder.png").string(), "is a folder"},
      {"100000:" + (dir_ / "late.png").string(), "never displayed"},
  };
  if (!full.empty()) cases.push_back({"5:" + full.string(), "no space left"});
  for (const Case& c : cases) {
    const Ran ran = headless({"--snap", c.snap});
    EXPECT_EQ(ran.status, 1) << c.snap;
    EXPECT_NE(ran.err.find(c.reason), std::string::npos) << ran.err;
  }
  const Ran good = headless({"--snap", "5:" + (dir_ / "good.png").string()});
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_EQ(read_text(dir_ / "good.png").rfind(kPngSignature, 0), 0u);
}

TEST_F(Outputs, AFrameLogThatCannotBeWrittenFailsTheRun) {
  const fs::path full = device("full", 7);
  if (!full.empty()) {
    const Ran ran = headless({"--frame-log", full.string()});
    EXPECT_EQ(ran.status, 1);
    EXPECT_NE(ran.err.find("cannot write frame log"), std::string::npos);
    EXPECT_NE(ran.err.find("no space left on device"), std::string::npos)
        << ran.err;
  }
  // Neither a FIFO for the log nor one for the keys can make a run wait.
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  const Ran log_fifo = headless({"--frame-log", (dir_ / "fifo").string()});
  EXPECT_EQ(log_fifo.status, 1);
  EXPECT_NE(log_fifo.err.find("no process is reading"), std::string::npos)
      << log_fifo.err;
  const Ran keys_fifo = run({PACKVIEW_BINARY, "--backend=headless", "--keys",
                             (dir_ / "fifo").string(), kDemo.string()},
                            dir_);
  EXPECT_EQ(keys_fifo.status, 1);
  EXPECT_NE(keys_fifo.err.find("is a FIFO"), std::string::npos)
      << keys_fifo.err;
}

// A zip of one member packed by `method`, its packed bytes `data` and its
// unpacked size claimed as `size`.
std::string zip_of(const std::string& name, const std::string& data,
                   uint16_t method, uint32_t size) {
  auto le = [](std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += static_cast<char>(v >> (8 * i));
  };
  std::string local = "PK\x03\x04";
  le(local, 20, 2);
  le(local, 0, 2);
  le(local, method, 2);
  le(local, 0, 4);  // time and date
  le(local, 0, 4);  // CRC
  le(local, static_cast<uint32_t>(data.size()), 4);
  le(local, size, 4);
  le(local, static_cast<uint32_t>(name.size()), 2);
  le(local, 0, 2);
  local += name + data;
  std::string central = "PK\x01\x02";
  le(central, 20, 2);
  le(central, 20, 2);
  le(central, 0, 2);
  le(central, method, 2);
  le(central, 0, 4);
  le(central, 0, 4);
  le(central, static_cast<uint32_t>(data.size()), 4);
  le(central, size, 4);
  le(central, static_cast<uint32_t>(name.size()), 2);
  le(central, 0, 2);
  le(central, 0, 2);
  le(central, 0, 2);
  le(central, 0, 2);
  le(central, 0, 4);
  le(central, 0, 4);  // the local header's offset
  central += name;
  std::string end = "PK\x05\x06";
  le(end, 0, 4);
  le(end, 1, 2);
  le(end, 1, 2);
  le(end, static_cast<uint32_t>(central.size()), 4);
  le(end, static_cast<uint32_t>(local.size()), 4);
  le(end, 0, 2);
  return local + central + end;
}

TEST_F(Outputs, MessagesShowHostileNamesEscaped) {
  const std::string hostile =
      "\x1b[2J\x1b]0;title\x07\x9b"
      "8m";
  // A pack whose member is garbage where deflated data should be.
  const fs::path pack = dir_ / ("PACK" + hostile + ".ZIP");
  write_bytes(
      pack, zip_of("ART" + hostile + ".ANS", std::string(64, '\xff'), 8, 1000));
  write_bytes(dir_ / "keys.txt", "tap \x1b]0;title\x07\nwait 150\n");
  struct Case {
    std::vector<std::string> args;
    std::string shown;  // what the message must show of the name
  };
  const Case cases[] = {
      {{PACKVIEW_BINARY, "--backend=headless",
        (dir_ / ("missing" + hostile)).string()},
       "missing\\x1b[2J\\x1b]0;title\\x07\\x9b8m"},
      {{PACKVIEW_BINARY, "--backend=headless", "--keys",
        (dir_ / "keys.txt").string(), kDemo.string()},
       "unknown key '\\x1b]0;title\\x07'"},
      {{PACKVIEW_BINARY, "--font", (dir_ / ("font" + hostile)).string(),
        "--export", art_.string(), (dir_ / "x.png").string()},
       "font\\x1b[2J\\x1b]0;title\\x07\\x9b8m: no such file"},
      {{PACKVIEW_BINARY, "--export", art_.string(),
        (dir_ / ("none" + hostile) / "x.png").string()},
       "none\\x1b[2J"},
      {{PACKVIEW_BINARY, "--export", (dir_ / ("gone" + hostile)).string(),
        (dir_ / "x.png").string()},
       "cannot read " + (dir_ / "gone").string() +
           "\\x1b[2J\\x1b]0;title\\x07\\x9b8m"},
  };
  for (const Case& c : cases) {
    const Ran ran = run(c.args, dir_);
    expect_printable(ran.err);
    EXPECT_NE(ran.err.find(c.shown), std::string::npos) << ran.err;
  }
  // The damaged pack, with keys that leave at once: whether it is refused
  // or opened, nothing of the member's name reaches the terminal raw.
  write_bytes(dir_ / "keys.txt", "tap esc\nwait 150\n");
  const Ran ran = run({PACKVIEW_BINARY, "--backend=headless", "--keys",
                       (dir_ / "keys.txt").string(), pack.string()},
                      dir_);
  expect_printable(ran.err);
  if (ran.status != 0) {
    EXPECT_NE(ran.err.find("ART\\x1b[2J\\x1b]0;title\\x07\\x9b8m.ANS"),
              std::string::npos)
        << ran.err;
  }
}

// ./run adds the demo pack only when nothing to show is named.
TEST(RunScript, AddsTheDemoOnlyWhenNothingIsNamed) {
  struct Case {
    const char* args;
    bool names;
  };
  const Case cases[] = {
      {"", false},
      {"--backend=terminal", false},
      {"--backend terminal --9dot", false},
      {"--keys k.txt --frame-log f.jsonl", false},
      {"--snap 5:x.png --font f.psf --decoder standard", false},
      {"examples/demo", true},
      {"--backend=terminal PACK.ZIP", true},
      {"--keys k.txt ART.ANS", true},
      {"-- --odd-name", true},
      {"-", true},
      {"--help", true},
      {"--export A.ANS a.png", true},
      // The options that take a value take it, whichever they are.
      {"--jobs 4", false},
      {"--thumbnail 100 --force", false},
      {"--jobs 4 ART.ANS", true},
      {"--search dragon", true},
      {"--index examples/demo", true},
      {"--report", true},
  };
  const std::string script = std::string(PACKVIEW_SOURCE_DIR) + "/run";
  for (const Case& c : cases) {
    const std::string command =
        "bash -c 'source \"" + script + "\" && packview=\"" +
        std::string(PACKVIEW_BINARY) + "\" names_what_to_show " +
        std::string(c.args) + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << c.args;
    EXPECT_EQ(WEXITSTATUS(status) == 0, c.names) << "./run " << c.args;
  }
}

}  // namespace
