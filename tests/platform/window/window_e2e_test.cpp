// The real window under a virtual X server (Xvfb), driven by real key
// events (xdotool): its picture must be the headless back-end's snapshot of
// the same moment, pixel for pixel, and it must end cleanly. Skipped where
// Xvfb, xdotool or ImageMagick's import are not installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/render/font.h"
#include "program/gallery_sheet.h"
#include "services/png_image.h"
#include "tests/support/child_process.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty() && ::access((fs::path(dir) / program).c_str(), X_OK) == 0)
      return true;
  }
  return false;
}

// A child process with extra environment variables.
pid_t spawn(std::vector<std::string> args,
            const std::map<std::string, std::string>& env,
            const std::string& out_file = "/dev/null") {
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    if (!env.count(entry.substr(0, entry.find('='))))
      environment.push_back(entry);
  }
  for (const auto& [name, value] : env)
    environment.push_back(name + "=" + value);
  std::vector<char*> argv = test_support::argv_of(args);
  std::vector<char*> envp = test_support::argv_of(environment);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, out_file.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(),
                   envp.data()) != 0) {
    pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The exit status, -1 when the child has not ended within `limit`, or -2
// when it is no child to wait for (already collected).
int wait_exit(pid_t pid, std::chrono::milliseconds limit) {
  auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) {
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (ended == -1 && errno == ECHILD) return -2;
    if (std::chrono::steady_clock::now() >= until) return -1;
    std::this_thread::sleep_for(20ms);
  }
}

// Ends a child that is still running; one already collected is left alone
// (its number may be another process's by now).
void stop(pid_t pid) {
  if (pid <= 0) return;
  if (wait_exit(pid, 0ms) != -1) return;
  kill(pid, SIGTERM);
  if (wait_exit(pid, 2000ms) == -1) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

// Asks `ready` again every 30 ms until it holds or `limit` has passed, and
// tells whether it held. The limit is generous: it only decides how long a
// failing test takes to fail.
template <typename Ready>
bool poll_until(Ready ready, std::chrono::milliseconds limit = 20000ms) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (ready()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(30ms);
  }
}

// How many pixels of the window whose top left corner is at (x0, y0) on
// `screen` differ from `expected` drawn k times over; -1 when the window is
// not wholly on the screen or `expected` is empty.
long differing_pixels(const pc::render::Image& screen, int x0, int y0,
                      const pc::render::Image& expected, int k) {
  const int w = expected.width * k, h = expected.height * k;
  if (w == 0 || x0 < 0 || y0 < 0 || x0 + w > screen.width ||
      y0 + h > screen.height)
    return -1;
  long differing = 0;
  for (int y = 0; y < h; ++y) {
    const uint32_t* row =
        screen.pixels.data() + static_cast<size_t>(y0 + y) * screen.width + x0;
    for (int col = 0; col < w; ++col)
      differing +=
          row[col] !=
          expected
              .pixels[static_cast<size_t>(y / k) * expected.width + col / k];
  }
  return differing;
}

// Runs a command line through the shell and returns its standard output.
std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
      out.append(buffer, n);
    pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
    out.pop_back();
  return out;
}

// A virtual X server with one screen of the given size ("800x600"), started
// at first use and kept for the rest of the tests.
struct VirtualDisplay {
  pid_t pid = -1;
  std::string name;  // ":N", empty when it did not start
};

const VirtualDisplay& virtual_display(const std::string& screen) {
  static std::map<std::string, VirtualDisplay> displays;
  auto [it, started] = displays.try_emplace(screen);
  if (!started) return it->second;
  // Xvfb picks a free display and tells its number through a pipe.
  int fds[2];
  if (pipe(fds) != 0) return it->second;
  pid_t pid = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen",
                     "0", screen + "x24", "-nolisten", "tcp", "-noreset"},
                    {});
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  while (poll(&p, 1, 10000) == 1) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (pid <= 0 || number.empty()) {
    stop(pid);
    return it->second;
  }
  it->second = {pid, ":" + number};
  std::atexit([] {
    for (auto& [size, display] : displays) stop(display.pid);
  });
  return it->second;
}

// How the window presents, and the screen that gives it its scale: the
// largest whole multiple of 640x400 within nine tenths of the screen.
struct Presentation {
  const char* path;
  const char* screen;
  int scale;
};

void PrintTo(const Presentation& p, std::ostream* os) {
  *os << p.path << " at scale " << p.scale;
}

class WindowEndToEnd : public testing::TestWithParam<Presentation> {
 protected:
  static void SetUpTestSuite() {
    for (const char* tool : {"Xvfb", "xdotool", "import", "timeout"}) {
      if (!on_path(tool)) {
        skip_reason_ = std::string(tool) + " is not installed";
        return;
      }
    }
    if (pc::render::find_vga_font(false).empty()) {
      skip_reason_ = "the VGA font (fonts-pc) is not installed";
      return;
    }
  }

  void SetUp() override {
    if (!skip_reason_.empty()) GTEST_SKIP() << skip_reason_;
    display_ = virtual_display(GetParam().screen).name;
    if (display_.empty()) GTEST_SKIP() << "Xvfb did not start";
    // Under the system's temporary folder, never the folder the tests run
    // in: a failed run keeps it for a look.
    work_ = fs::temp_directory_path() /
            ("packview-window-e2e-" + std::to_string(getpid()));
    fs::remove_all(work_);
    art_ = work_ / "artpack";
    fs::create_directories(art_);
    // Three small pieces, so that Down moves the highlight.
    for (int i = 0; i < 3; ++i) {
      std::ofstream file(art_ / ("PIECE" + std::to_string(i) + ".ANS"),
                         std::ios::binary);
      for (int row = 0; row < 30; ++row) {
        file << "\x1b[" << 31 + (row + i) % 7 << "m row " << row << " of " << i
             << " \xDB\xB2\xB1\xB0\r\n";
      }
    }
  }

  void TearDown() override {
    if (!HasFailure()) fs::remove_all(work_);
  }

  std::map<std::string, std::string> x_env() const {
    // The gallery's pictures are kept in the work folder, never the user's
    // cache; the headless references keep theirs apart, so that the
    // window's are drawn afresh.
    return {{"DISPLAY", display_},
            {"PACKVIEW_PRESENT", GetParam().path},
            {"XDG_CACHE_HOME", (work_ / "cache").string()}};
  }
  std::string x(const std::string& command) const {
    return output_of("DISPLAY=" + display_ + " timeout 10 " + command +
                     " 2>/dev/null");
  }
  pid_t start_window(const std::vector<std::string>& options = {},
                     const std::string& target = "") {
    auto env = x_env();
    // Under AddressSanitizer the system's own libraries (the session bus,
    // Mesa) keep a few blocks to the end; they are not packview's leaks.
    const char* asan = std::getenv("ASAN_OPTIONS");
    env["ASAN_OPTIONS"] =
        std::string(asan && *asan ? std::string(asan) + ":" : "") +
        "detect_leaks=0";
    std::vector<std::string> args = {PACKVIEW_BINARY, "--backend=window"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(target.empty() ? art_.string() : target);
    return spawn(args, env, (work_ / "window.log").string());
  }
  // The window's position and size, from xdotool.
  std::map<std::string, int> geometry_of(const std::string& id) const {
    std::map<std::string, int> geometry;
    std::stringstream lines(x("xdotool getwindowgeometry --shell " + id));
    std::string line;
    while (std::getline(lines, line)) {
      auto eq = line.find('=');
      if (eq != std::string::npos)
        geometry[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
    }
    return geometry;
  }
  // The id of the program's window once it is mapped, or empty.
  std::string find_window() const {
    return x("xdotool search --sync --onlyvisible --name '^packview'");
  }
  // The whole X screen now, kept in the work folder as `name`; empty when
  // it could not be taken.
  pc::render::Image screenshot(const std::string& name) const {
    const std::string path = (work_ / name).string();
    x("import -window root " + path);
    pc::render::Image image;
    std::string why_not;
    if (!pc::render::read_png(path, &image, &why_not)) image = {};
    return image;
  }
  // Takes screenshots (as `name`) until window `id` shows `expected` k
  // times over, or the time is up: the waits on what each step must show.
  void wait_for_picture(const std::string& id,
                        const pc::render::Image& expected, int k,
                        const std::string& name) const {
    poll_until([&] {
      std::map<std::string, int> geometry = geometry_of(id);
      return differing_pixels(screenshot(name), geometry["X"], geometry["Y"],
                              expected, k) == 0;
    });
  }
  // The frames of a headless run of the same options and target as
  // start_window's under `script`, snapped at `frames`: the pictures the
  // window waits for. Expects the script to run out (status 3).
  std::vector<pc::render::Image> headless_pictures(
      const std::string& script, const std::vector<int>& frames,
      const std::vector<std::string>& options = {},
      const std::string& target = "") const {
    const fs::path keys = work_ / "reference-keys.txt";
    std::ofstream(keys) << script;
    std::vector<std::string> args = {PACKVIEW_BINARY, "--backend=headless",
                                     "--keys", keys.string()};
    for (int frame : frames) {
      args.push_back("--snap");
      args.push_back(
          std::to_string(frame) + ":" +
          (work_ / ("reference-" + std::to_string(frame) + ".png")).string());
    }
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(target.empty() ? art_.string() : target);
    const pid_t headless =
        spawn(args, {{"XDG_CACHE_HOME", (work_ / "reference-cache").string()}},
              (work_ / "reference.log").string());
    EXPECT_EQ(wait_exit(headless, 30000ms), 3);
    stop(headless);
    std::vector<pc::render::Image> pictures;
    for (int frame : frames) {
      pc::render::Image image;
      std::string why_not;
      EXPECT_TRUE(pc::render::read_png(
          (work_ / ("reference-" + std::to_string(frame) + ".png")).string(),
          &image, &why_not))
          << why_not;
      pictures.push_back(image);
    }
    return pictures;
  }

  static std::string skip_reason_;
  std::string display_;
  fs::path work_, art_;
};

std::string WindowEndToEnd::skip_reason_;

TEST_P(WindowEndToEnd, ShowsWhatTheHeadlessSnapshotShowsAndEndsOnEsc) {
  const int k = GetParam().scale;
  // The same keys through the headless back-end, snapped with the menu
  // settled and once the keys have moved it.
  fs::path keys = work_ / "keys.txt";
  std::ofstream(keys) << "wait 250\ntap down\nwait 10\ntap down\nwait 60\n";
  std::string snap = (work_ / "headless.png").string();
  std::string settled = (work_ / "settled.png").string();
  pid_t headless = spawn(
      {PACKVIEW_BINARY, "--backend=headless", "--keys", keys.string(), "--snap",
       "240:" + settled, "--snap", "320:" + snap, art_.string()},
      {}, (work_ / "headless.log").string());
  ASSERT_GT(headless, 0);
  EXPECT_EQ(wait_exit(headless, 30000ms), 3);  // the script runs out

  pc::render::Image screen, expected, settled_menu;
  std::string why_not;
  ASSERT_TRUE(pc::render::read_png(snap, &expected, &why_not)) << why_not;
  ASSERT_TRUE(pc::render::read_png(settled, &settled_menu, &why_not))
      << why_not;
  ASSERT_EQ(expected.width, 640);
  ASSERT_EQ(expected.height, 400);

  pid_t window = start_window();
  ASSERT_GT(window, 0);
  std::string id = find_window();
  ASSERT_FALSE(id.empty()) << "no window appeared";
  EXPECT_EQ(x("xdotool getwindowname " + id), "packview - artpack");

  // Let the menu slide in and settle, then move the highlight two entries
  // down with real key presses.
  wait_for_picture(id, settled_menu, k, "settled-window.png");
  x("xdotool windowfocus --sync " + id);
  x("xdotool key --delay 200 Down Down");
  wait_for_picture(id, expected, k, "screen.png");
  std::string shot = (work_ / "screen.png").string();
  std::map<std::string, int> geometry = geometry_of(id);
  // The picture fills the window, k times over.
  ASSERT_EQ(geometry["WIDTH"], 640 * k);
  ASSERT_EQ(geometry["HEIGHT"], 400 * k);

  // Esc slides the menu away; the program ends and its window closes.
  x("xdotool key Escape");
  EXPECT_EQ(wait_exit(window, 10000ms), 0);
  stop(window);
  EXPECT_EQ(x("xdotool search --onlyvisible --name '^packview'"), "");

  ASSERT_TRUE(pc::render::read_png(shot, &screen, &why_not)) << why_not;
  int x0 = geometry["X"], y0 = geometry["Y"];
  ASSERT_LE(x0 + 640 * k, screen.width);
  ASSERT_LE(y0 + 400 * k, screen.height);
  // Each pixel of the snapshot must be a k x k block of the same pixel.
  pc::render::Image window_picture{640 * k, 400 * k, {}};
  int differing = 0;
  for (int y = 0; y < 400 * k; ++y) {
    const uint32_t* row = screen.pixels.data() + (y0 + y) * screen.width + x0;
    window_picture.pixels.insert(window_picture.pixels.end(), row,
                                 row + 640 * k);
    for (int x = 0; x < 640 * k; ++x) {
      differing += row[x] != expected.pixels[y / k * 640 + x / k];
    }
  }
  if (differing != 0) {
    pc::render::write_png((work_ / "window.png").string(), window_picture,
                          &why_not);
  }
  EXPECT_EQ(differing, 0) << "pixels differ; compare " << work_ / "window.png"
                          << " with " << snap;
}

TEST_P(WindowEndToEnd, AQuitRequestEndsTheProgramPromptly) {
  // SDL turns SIGTERM into the same quit event as the window's close
  // button; the program must unwind and end with status 0.
  pid_t window = start_window();
  ASSERT_GT(window, 0);
  // The window maps after SDL has set its signal handlers: the request may
  // come at once, wherever the program is in its start.
  ASSERT_FALSE(find_window().empty()) << "no window appeared";
  kill(window, SIGTERM);
  EXPECT_EQ(wait_exit(window, 2000ms), 0);
  stop(window);
  EXPECT_EQ(x("xdotool search --onlyvisible --name '^packview'"), "");
}

INSTANTIATE_TEST_SUITE_P(
    Paths, WindowEndToEnd,
    testing::Values(Presentation{"surface", "800x600", 1},
                    Presentation{"surface", "1600x1200", 2},
                    Presentation{"renderer", "800x600", 1},
                    Presentation{"renderer", "1600x1200", 2}),
    [](const testing::TestParamInfo<Presentation>& info) {
      return std::string(info.param.path) + "_scale" +
             std::to_string(info.param.scale);
    });

// A test's name by the way the window presents.
std::string path_name(const testing::TestParamInfo<Presentation>& info) {
  return info.param.path;
}

// Modern mode on a 1280x1024 desktop: the window opens at twice the
// picture's size where classic keeps to its own, and the mouse wheel pushes
// the viewer as the headless key script's wheel does.
// A screenshot with the gallery's tile pictures blacked out where the
// window at (x0, y0), k times over, shows them.
pc::render::Image without_pictures_at(pc::render::Image screen, int x0, int y0,
                                      int k,
                                      const program::GalleryLayout& layout) {
  if (screen.pixels.empty()) return screen;
  for (int t = 0; t < layout.columns * layout.rows_shown; ++t)
    for (int y = 0; y < layout.picture_height * k; ++y)
      for (int x = 0; x < layout.tile_width * k; ++x) {
        const int sx = x0 + layout.tile_x(t) * k + x;
        const int sy = y0 + layout.tile_y(t, 0) * k + y;
        if (sx < screen.width && sy < screen.height)
          screen.pixels[static_cast<size_t>(sy) * screen.width + sx] =
              0xFF000000u;
      }
  return screen;
}

class ModernWindow : public WindowEndToEnd {};

TEST_P(ModernWindow, OpensAtTwiceTheSizeAndTheWheelScrolls) {
  pid_t classic = start_window();
  ASSERT_GT(classic, 0);
  std::string id = find_window();
  ASSERT_FALSE(id.empty()) << "no classic window appeared";
  std::map<std::string, int> geometry = geometry_of(id);
  EXPECT_EQ(geometry["WIDTH"], 640);
  EXPECT_EQ(geometry["HEIGHT"], 400);
  kill(classic, SIGTERM);
  EXPECT_EQ(wait_exit(classic, 2000ms), 0);
  stop(classic);

  const std::vector<std::string> modern = {"--modern", "--decoder=standard"};
  // The same steps through the headless back-end: the menu settled, the
  // first piece open, the wheel rolled, and back in the menu.
  fs::path keys = work_ / "keys.txt";
  std::ofstream(keys) << "wait 250\ntap enter\nwait 60\nwheel 1\nwait 100\n"
                         "tap escape\nwait 100\n";
  std::string snap = (work_ / "headless.png").string();
  std::vector<std::string> args = {
      PACKVIEW_BINARY, "--backend=headless",
      "--keys",        keys.string(),
      "--snap",        "240:" + (work_ / "menu.png").string(),
      "--snap",        "305:" + (work_ / "open.png").string(),
      "--snap",        "400:" + snap,
      "--snap",        "500:" + (work_ / "back.png").string()};
  args.insert(args.end(), modern.begin(), modern.end());
  args.push_back(art_.string());
  pid_t headless = spawn(args, {}, (work_ / "headless.log").string());
  ASSERT_GT(headless, 0);
  EXPECT_EQ(wait_exit(headless, 30000ms), 3);
  pc::render::Image screen, expected, menu, open, back;
  std::string why_not;
  ASSERT_TRUE(pc::render::read_png(snap, &expected, &why_not)) << why_not;
  for (auto [name, image] :
       {std::pair{"menu.png", &menu}, std::pair{"open.png", &open},
        std::pair{"back.png", &back}}) {
    ASSERT_TRUE(pc::render::read_png((work_ / name).string(), image, &why_not))
        << why_not;
  }

  pid_t window = start_window(modern);
  ASSERT_GT(window, 0);
  id = find_window();
  ASSERT_FALSE(id.empty()) << "no modern window appeared";
  geometry = geometry_of(id);
  const int k = GetParam().scale;
  ASSERT_EQ(geometry["WIDTH"], 640 * k);
  ASSERT_EQ(geometry["HEIGHT"], 400 * k);

  // Open the first piece and roll the wheel one notch toward the user.
  wait_for_picture(id, menu, k, "menu-window.png");
  x("xdotool windowfocus --sync " + id);
  x("xdotool key Return");
  wait_for_picture(id, open, k, "open-window.png");
  x("xdotool mousemove --window " + id + " 100 100 click 5");
  wait_for_picture(id, expected, k, "screen.png");
  std::string shot = (work_ / "screen.png").string();
  x("xdotool key Escape");
  wait_for_picture(id, back, k, "back-window.png");
  x("xdotool key Escape");
  EXPECT_EQ(wait_exit(window, 10000ms), 0);
  stop(window);

  ASSERT_TRUE(pc::render::read_png(shot, &screen, &why_not)) << why_not;
  const int x0 = geometry["X"], y0 = geometry["Y"];
  ASSERT_LE(x0 + 640 * k, screen.width);
  ASSERT_LE(y0 + 400 * k, screen.height);
  EXPECT_EQ(differing_pixels(screen, x0, y0, expected, k), 0)
      << "the window's view differs from " << snap;
}

// z sets the mode of wide art's width, in the window's shape, and back:
// 160 columns, the first 80 on blue and the rest on red, 60 rows, shown
// whole in a 160x50 mode that the window takes, with no black bands.
TEST_P(ModernWindow, ZSetsTheModeOfTheArtsWidth) {
  std::string art;
  for (int row = 0; row < 60; ++row)
    art +=
        "\x1b[44m" + std::string(80, ' ') + "\x1b[41m" + std::string(80, ' ');
  std::string sauce(129, '\0');
  sauce[0] = '\x1a';
  sauce.replace(1, 7, "SAUCE00");
  sauce[1 + 94] = 1;
  sauce[1 + 95] = 1;
  sauce[1 + 96] = static_cast<char>(160);
  const fs::path wide = art_ / "WIDE.ANS";
  std::ofstream(wide, std::ios::binary) << art + sauce;

  // The menu settled, the piece open and the menu again, from the headless
  // back-end (which has no z of its own).
  const std::vector<std::string> modern = {"--modern", "--decoder=standard"};
  const std::vector<pc::render::Image> reference =
      headless_pictures("wait 250\ntap enter\nwait 60\ntap escape\nwait 100\n",
                        {240, 305, 400}, modern, wide.string());
  ASSERT_FALSE(HasFailure());

  pid_t window = start_window(modern, wide.string());
  ASSERT_GT(window, 0);
  const std::string id = find_window();
  ASSERT_FALSE(id.empty()) << "no window appeared";
  std::map<std::string, int> geometry = geometry_of(id);
  const int k = GetParam().scale;
  ASSERT_EQ(geometry["WIDTH"], 640 * k);
  wait_for_picture(id, reference[0], k, "menu.png");
  x("xdotool windowfocus --sync " + id);
  x("xdotool key Return");
  wait_for_picture(id, reference[1], k, "before.png");
  auto at = [&](const pc::render::Image& image, int col, int row) {
    const size_t i = static_cast<size_t>(geometry["Y"] + row) * image.width +
                     geometry["X"] + col;
    return i < image.pixels.size() ? image.pixels[i] & 0xFFFFFF : 0xDEAD;
  };
  constexpr uint32_t kBlue = 0x0000AA, kRed = 0xAA0000;
  const int w = 640 * k, h = 400 * k;
  pc::render::Image before = screenshot("before.png");
  EXPECT_EQ(at(before, w / 4, h / 2), kBlue);
  EXPECT_EQ(at(before, 3 * w / 4, h / 2), kBlue);

  x("xdotool key z");
  // The window follows the mode: twice as wide as tall at 160x50.
  pc::render::Image fitted;
  int zw = 0, zh = 0;
  poll_until([&] {
    geometry = geometry_of(id);
    zw = geometry["WIDTH"];
    zh = geometry["HEIGHT"];
    if (zw * 5 != zh * 8) return false;
    fitted = screenshot("fitted.png");
    return at(fitted, zw / 4, zh / 2) == kBlue &&
           at(fitted, 3 * zw / 4, zh / 2) == kRed &&
           at(fitted, 3 * zw / 4, zh / 16) == kRed &&
           at(fitted, 3 * zw / 4, 15 * zh / 16) == kRed;
  });
  EXPECT_EQ(zw * 5, zh * 8) << zw << "x" << zh;
  EXPECT_EQ(at(fitted, zw / 4, zh / 2), kBlue);
  EXPECT_EQ(at(fitted, 3 * zw / 4, zh / 2), kRed);
  EXPECT_EQ(at(fitted, 3 * zw / 4, zh / 16), kRed);
  EXPECT_EQ(at(fitted, 3 * zw / 4, 15 * zh / 16), kRed);

  x("xdotool key z");
  pc::render::Image after;
  poll_until([&] {
    geometry = geometry_of(id);
    if (geometry["WIDTH"] != w) return false;
    after = screenshot("after.png");
    return at(after, 3 * w / 4, h / 2) == kBlue &&
           at(after, w / 2, h / 8) == kBlue;
  });
  EXPECT_EQ(geometry["WIDTH"], w);
  EXPECT_EQ(at(after, 3 * w / 4, h / 2), kBlue);
  EXPECT_EQ(at(after, w / 2, h / 8), kBlue);

  x("xdotool key Escape");
  wait_for_picture(id, reference[2], k, "menu-again.png");
  x("xdotool key Escape");
  EXPECT_EQ(wait_exit(window, 10000ms), 0);
  stop(window);
}

// A piece whose record asks for 9-dot cells and the legacy aspect ratio
// gets a 720-dot picture stretched to 4:3 (at the largest multiple of the
// window's own that the desktop holds), and the menu the window it had.
TEST_P(ModernWindow, FollowsThePiecesLetterSpacingAndAspect) {
  std::string art;
  for (int row = 0; row < 30; ++row)
    art += "\x1b[0;34m" + std::string(80, '\xdb');
  std::string sauce(129, '\0');
  sauce[0] = '\x1a';
  sauce.replace(1, 7, "SAUCE00");
  sauce[1 + 94] = 1;
  sauce[1 + 95] = 1;
  sauce[1 + 96] = 80;
  sauce[1 + 105] = 0x04 | 0x08;  // 9 dots, legacy aspect
  const fs::path piece = art_ / "OLDSHAPE.ANS";
  std::ofstream(piece, std::ios::binary) << art + sauce;

  // The menu settled and the menu again after the piece, from the headless
  // back-end.
  const std::vector<pc::render::Image> reference =
      headless_pictures("wait 250\ntap enter\nwait 60\ntap escape\nwait 100\n",
                        {240, 400}, {"--modern"}, piece.string());
  ASSERT_FALSE(HasFailure());

  pid_t window = start_window({"--modern"}, piece.string());
  ASSERT_GT(window, 0);
  const std::string id = find_window();
  ASSERT_FALSE(id.empty()) << "no window appeared";
  const int k = GetParam().scale;
  std::map<std::string, int> geometry = geometry_of(id);
  ASSERT_EQ(geometry["WIDTH"], 640 * k);
  ASSERT_EQ(geometry["HEIGHT"], 400 * k);
  wait_for_picture(id, reference[0], k, "menu.png");
  x("xdotool windowfocus --sync " + id);
  x("xdotool key Return");
  constexpr std::pair<int, int> kBluePoints[] = {
      {0, 0}, {719, 539}, {8, 270}, {360, 100}};
  pc::render::Image image;
  auto blue_at = [&](int col, int row) {
    const size_t i = static_cast<size_t>(geometry["Y"] + row) * image.width +
                     geometry["X"] + col;
    return i < image.pixels.size() && (image.pixels[i] & 0xFFFFFF) == 0x0000AA;
  };
  poll_until([&] {
    geometry = geometry_of(id);
    if (geometry["WIDTH"] != 720 || geometry["HEIGHT"] != 540) return false;
    image = screenshot("viewing.png");
    for (const auto& [col, row] : kBluePoints)
      if (!blue_at(col, row)) return false;
    return true;
  });
  geometry = geometry_of(id);
  // 1440x1080 at twice the size does not fit 1280x1024.
  EXPECT_EQ(geometry["WIDTH"], 720);
  EXPECT_EQ(geometry["HEIGHT"], 540);
  const std::string path = (work_ / "viewing.png").string();
  std::string why_not;
  ASSERT_TRUE(pc::render::read_png(path, &image, &why_not)) << why_not;
  for (const auto& [col, row] : kBluePoints) {
    const size_t i = static_cast<size_t>(geometry["Y"] + row) * image.width +
                     geometry["X"] + col;
    ASSERT_LT(i, image.pixels.size());
    EXPECT_EQ(image.pixels[i] & 0xFFFFFF, 0x0000AAu) << col << "," << row;
  }

  x("xdotool key Escape");
  poll_until([&] {
    geometry = geometry_of(id);
    return geometry["WIDTH"] == 640 * k && geometry["HEIGHT"] == 400 * k;
  });
  wait_for_picture(id, reference[1], k, "menu-again.png");
  geometry = geometry_of(id);
  EXPECT_EQ(geometry["WIDTH"], 640 * k);
  EXPECT_EQ(geometry["HEIGHT"], 400 * k);
  x("xdotool key Escape");
  EXPECT_EQ(wait_exit(window, 10000ms), 0);
  stop(window);
}

// A modern window the user makes larger gets a larger text mode: the
// browser's header line (bright white on blue) on the top row, the picture
// filling the window's new height at the same scale.
TEST_P(ModernWindow, AWindowMadeLargerGetsALargerMode) {
  pid_t window = start_window({"--modern"});
  ASSERT_GT(window, 0);
  const std::string id = find_window();
  ASSERT_FALSE(id.empty()) << "no window appeared";
  const int k = GetParam().scale;
  const std::vector<pc::render::Image> reference =
      headless_pictures("wait 250\n", {240}, {"--modern"});
  ASSERT_FALSE(HasFailure());
  wait_for_picture(id, reference[0], k, "menu.png");
  // 80x30 cells at twice the size, on the screen whole.
  x("xdotool windowmove --sync " + id + " 0 0");
  x("xdotool windowsize --sync " + id + " " + std::to_string(640 * k) + " " +
    std::to_string(480 * k));
  std::map<std::string, int> geometry;
  pc::render::Image image;
  auto pixel = [&](int col, int row) {
    const size_t i = static_cast<size_t>(geometry["Y"] + row) * image.width +
                     geometry["X"] + col;
    return i < image.pixels.size() ? image.pixels[i] & 0xFFFFFF : 0u;
  };
  // The header's blue across the top row, from the window's first line:
  // the picture is 480 lines high, no band above it.
  auto header_blue = [&] {
    for (int col : {300 * k, 500 * k})
      if (pixel(col, 1) != 0x0000AAu) return false;
    return true;
  };
  // The key line, the last of 30 rows, in its last 16 lines.
  auto has_key_line = [&] {
    for (int col = 0; col < 640 * k; ++col)
      if (pixel(col, 480 * k - 6 * k) == 0x55FFFFu) return true;
    return false;
  };
  poll_until([&] {
    geometry = geometry_of(id);
    if (geometry["WIDTH"] != 640 * k || geometry["HEIGHT"] != 480 * k)
      return false;
    image = screenshot("larger.png");
    return header_blue() && has_key_line();
  });
  geometry = geometry_of(id);
  ASSERT_EQ(geometry["WIDTH"], 640 * k);
  ASSERT_EQ(geometry["HEIGHT"], 480 * k);
  const std::string path = (work_ / "larger.png").string();
  std::string why_not;
  ASSERT_TRUE(pc::render::read_png(path, &image, &why_not)) << why_not;
  for (int col : {300 * k, 500 * k}) EXPECT_EQ(pixel(col, 1), 0x0000AAu) << col;
  EXPECT_TRUE(has_key_line());
  x("xdotool key Escape");
  EXPECT_EQ(wait_exit(window, 10000ms), 0);
  stop(window);
}

// F4 in the window: the gallery in the graphics mode, as the headless
// back-end draws it, and its highlight moved by a real key. The tiles'
// pictures come from a maker on threads of its own, at moments no two runs
// share: the first comparison leaves them out, and then the window is
// watched until it shows them all as the headless back-end does.
TEST_P(ModernWindow, TheGalleryIsTheHeadlessGallery) {
  const std::vector<std::string> modern = {"--modern"};
  const std::vector<pc::render::Image> reference =
      headless_pictures("wait 250\ntap f4\nwait 30\ntap right\nwait 30\n",
                        {240, 275, 305}, modern);
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(reference[1].width, 640);
  ASSERT_EQ(reference[1].height, 400);
  const program::GalleryLayout layout = program::gallery_layout({640, 400});
  // The references with every tile's picture blacked out.
  auto without_pictures = [&layout](pc::render::Image image) {
    for (int k = 0; k < layout.columns * layout.rows_shown; ++k)
      for (int y = 0; y < layout.picture_height; ++y)
        for (int x = 0; x < layout.tile_width; ++x)
          image.pixels[static_cast<size_t>(layout.tile_y(k, 0) + y) *
                           image.width +
                       layout.tile_x(k) + x] = 0xFF000000u;
    return image;
  };
  ASSERT_TRUE(without_pictures(reference[1]).pixels != reference[1].pixels)
      << "the headless gallery has its pictures";
  pid_t window = start_window(modern);
  ASSERT_GT(window, 0);
  const std::string id = find_window();
  ASSERT_FALSE(id.empty()) << "no window appeared";
  const int k = GetParam().scale;
  wait_for_picture(id, reference[0], k, "menu.png");
  x("xdotool windowfocus --sync " + id);
  for (const auto& [key, expected] :
       {std::pair{"F4", without_pictures(reference[1])},
        std::pair{"Right", without_pictures(reference[2])}}) {
    SCOPED_TRACE(key);
    x(std::string("xdotool key ") + key);
    std::map<std::string, int> geometry = geometry_of(id);
    pc::render::Image shown;
    poll_until([&] {
      shown = without_pictures_at(screenshot("gallery.png"), geometry["X"],
                                  geometry["Y"], k, layout);
      return differing_pixels(shown, geometry["X"], geometry["Y"], expected,
                              k) == 0;
    });
    EXPECT_EQ(
        differing_pixels(shown, geometry["X"], geometry["Y"], expected, k), 0)
        << "the window's gallery differs from the headless one";
    // Then the pictures, as the maker's threads finish them: all of them
    // the headless ones.
    const pc::render::Image& whole =
        reference[key == std::string("F4") ? 1 : 2];
    poll_until([&] {
      shown = screenshot("gallery-pictures.png");
      return differing_pixels(shown, geometry["X"], geometry["Y"], whole, k) ==
             0;
    });
    EXPECT_EQ(differing_pixels(shown, geometry["X"], geometry["Y"], whole, k),
              0)
        << "the window's pictures differ from the headless ones";
  }
  x("xdotool key F4");
  x("xdotool key Escape");
  EXPECT_EQ(wait_exit(window, 10000ms), 0);
  stop(window);
}

// The mouse in the modern menu, by xdotool: a click highlights the entry
// under the pointer, the wheel scrolls the list, a double click opens the
// entry; each step shows what the headless back-end's mouse commands show.
TEST_P(ModernWindow, ClicksTheWheelAndADoubleClickInTheMenu) {
  for (int i = 3; i < 40; ++i) {  // more than a page of 21
    std::ofstream(art_ / ("PIECE" + std::to_string(i) + ".ANS"),
                  std::ios::binary)
        << "piece " << i << "\r\n";
  }
  const std::vector<std::string> modern = {"--modern", "--decoder=standard"};
  // The list's second row is screen row 4 (from 1), its first row 3.
  const std::vector<pc::render::Image> pictures = headless_pictures(
      "wait 250\nclick 10 4\nwait 60\nwheel 1\nwait 60\nclick 10 3\n"
      "wait 4\nclick 10 3\nwait 100\ntap escape\nwait 100\n",
      {240, 300, 360, 460}, modern);
  ASSERT_EQ(pictures.size(), 4u);
  for (size_t i = 1; i < pictures.size(); ++i)
    ASSERT_NE(pictures[i - 1].pixels, pictures[i].pixels) << "step " << i;
  pid_t window = start_window(modern);
  ASSERT_GT(window, 0);
  const std::string id = find_window();
  ASSERT_FALSE(id.empty()) << "no modern window appeared";
  const int k = GetParam().scale;
  // The middle of cell (9, row) at the window's scale.
  const auto at = [&](int row) {
    return std::to_string(9 * 8 * k + 4 * k) + " " +
           std::to_string(row * 16 * k + 8 * k);
  };
  const auto shows = [&](const pc::render::Image& expected,
                         const std::string& name) {
    return poll_until([&] {
      std::map<std::string, int> geometry = geometry_of(id);
      return differing_pixels(screenshot(name), geometry["X"], geometry["Y"],
                              expected, k) == 0;
    });
  };
  ASSERT_TRUE(shows(pictures[0], "mouse-menu.png"));
  x("xdotool mousemove --window " + id + " " + at(3) + " click 1");
  ASSERT_TRUE(shows(pictures[1], "mouse-click.png"));
  x("xdotool click 5");
  ASSERT_TRUE(shows(pictures[2], "mouse-wheel.png"));
  x("xdotool mousemove --window " + id + " " + at(2) +
    " click --repeat 2 --delay 100 1");
  ASSERT_TRUE(shows(pictures[3], "mouse-open.png"));
  x("xdotool windowfocus --sync " + id);
  x("xdotool key Escape");
  x("xdotool key Escape");
  EXPECT_EQ(wait_exit(window, 10000ms), 0);
  stop(window);
}

// The menu idle in its key wait sleeps through many retraces at once, but
// never through one a snapshot asks for: each frame asked for, two in a
// row among them, is written, and shows what the headless back-end's
// snapshot of that frame shows.
TEST_P(ModernWindow, SnapsEveryFrameAskedForWhileTheMenuIsIdle) {
  const std::vector<int> frames = {240, 241, 400};
  for (const bool modern : {false, true}) {
    SCOPED_TRACE(modern ? "modern" : "classic");
    std::vector<std::string> options;
    if (modern) options = {"--modern", "--decoder=standard"};
    const std::vector<pc::render::Image> reference =
        headless_pictures("wait 410\n", frames, options);
    std::vector<std::string> snapped = options;
    std::vector<fs::path> files;
    for (int frame : frames) {
      files.push_back(work_ / ("window-" + std::to_string(frame) + ".png"));
      fs::remove(files.back());
      snapped.push_back("--snap");
      snapped.push_back(std::to_string(frame) + ":" + files.back().string());
    }
    const pid_t window = start_window(snapped);
    ASSERT_GT(window, 0);
    ASSERT_FALSE(find_window().empty()) << "no window appeared";
    // No key comes: the last snapshot is written as its frame is shown.
    EXPECT_TRUE(poll_until([&] { return fs::exists(files.back()); }))
        << "frame " << frames.back() << " was never written";
    kill(window, SIGTERM);
    EXPECT_EQ(wait_exit(window, 5000ms), 0);
    stop(window);
    for (size_t i = 0; i < frames.size(); ++i) {
      pc::render::Image image;
      std::string why_not;
      ASSERT_TRUE(pc::render::read_png(files[i].string(), &image, &why_not))
          << "frame " << frames[i] << ": " << why_not;
      EXPECT_EQ(differing_pixels(image, 0, 0, reference[i], 1), 0)
          << "frame " << frames[i] << " differs from the headless snapshot";
    }
  }
}

// Dragging in the viewer with the left button held pans the picture, as
// the headless back-end's mouse commands do.
TEST_P(ModernWindow, DraggingPansTheViewer) {
  const std::vector<std::string> modern = {"--modern", "--decoder=standard"};
  const std::vector<pc::render::Image> pictures = headless_pictures(
      "wait 250\ntap enter\nwait 60\nmouse 10 20 l\nwait 5\n"
      "mouse 10 10 l\nwait 5\nmouse 10 10\nwait 60\n",
      {305, 380}, modern);
  ASSERT_EQ(pictures.size(), 2u);
  ASSERT_NE(pictures[0].pixels, pictures[1].pixels) << "the drag moved nothing";
  pid_t window = start_window(modern);
  ASSERT_GT(window, 0);
  const std::string id = find_window();
  ASSERT_FALSE(id.empty()) << "no modern window appeared";
  const int k = GetParam().scale;
  const auto shows = [&](const pc::render::Image& expected,
                         const std::string& name) {
    return poll_until([&] {
      std::map<std::string, int> geometry = geometry_of(id);
      return differing_pixels(screenshot(name), geometry["X"], geometry["Y"],
                              expected, k) == 0;
    });
  };
  // The middle of cell (9, row), from 0, at the window's scale.
  const auto at = [&](int row) {
    return std::to_string(9 * 8 * k + 4 * k) + " " +
           std::to_string(row * 16 * k + 8 * k);
  };
  x("xdotool windowfocus --sync " + id);
  x("xdotool key Return");
  ASSERT_TRUE(shows(pictures[0], "drag-open.png"));
  x("xdotool mousemove --window " + id + " " + at(19) + " mousedown 1");
  std::this_thread::sleep_for(200ms);
  x("xdotool mousemove --window " + id + " " + at(9));
  std::this_thread::sleep_for(200ms);
  x("xdotool mouseup 1");
  ASSERT_TRUE(shows(pictures[1], "drag-panned.png"));
  x("xdotool key Escape");
  x("xdotool key Escape");
  EXPECT_EQ(wait_exit(window, 10000ms), 0);
  stop(window);
}

// Keys typed as a Compose sequence reach the program as the keys they are:
// on a layout whose apostrophe is a dead acute, in a UTF-8 locale (whose
// table composes it with e), the search gets ' and e, as the headless
// back-end's keys of the US layout give it.
TEST_P(ModernWindow, TheKeysOfAComposeSequenceReachTheProgram) {
  if (!on_path("setxkbmap")) GTEST_SKIP() << "setxkbmap is not installed";
  const std::vector<std::string> modern = {"--modern", "--decoder=standard"};
  const std::vector<pc::render::Image> pictures = headless_pictures(
      "wait 250\ntap /\nwait 20\ntap '\nwait 20\ntap e\nwait 60\n", {240, 340},
      modern);
  ASSERT_EQ(pictures.size(), 2u);
  ASSERT_NE(pictures[0].pixels, pictures[1].pixels)
      << "the search shows no keys";
  x("setxkbmap -layout us -variant intl");
  // The display is the process's: its US layout comes back for the tests
  // after this one.
  struct UsLayout {
    std::string display;
    ~UsLayout() {
      output_of("DISPLAY=" + display + " timeout 10 setxkbmap -layout us");
    }
  } restore{display_};
  const char* locale = std::getenv("LC_ALL");
  const std::string saved = locale ? locale : "";
  ::setenv("LC_ALL", "C.UTF-8", 1);
  pid_t window = start_window(modern);
  if (locale) {
    ::setenv("LC_ALL", saved.c_str(), 1);
  } else {
    ::unsetenv("LC_ALL");
  }
  ASSERT_GT(window, 0);
  const std::string id = find_window();
  ASSERT_FALSE(id.empty()) << "no modern window appeared";
  const int k = GetParam().scale;
  wait_for_picture(id, pictures[0], k, "compose-menu.png");
  x("xdotool windowfocus --sync " + id);
  x("xdotool key --delay 200 slash dead_acute e");
  std::map<std::string, int> geometry = geometry_of(id);
  EXPECT_TRUE(poll_until([&] {
    return differing_pixels(screenshot("compose-search.png"), geometry["X"],
                            geometry["Y"], pictures[1], k) == 0;
  })) << "the window's search differs from the headless one";
  x("xdotool key Escape");
  x("xdotool key Escape");
  x("xdotool key Escape");
  EXPECT_EQ(wait_exit(window, 10000ms), 0);
  stop(window);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ModernWindow,
    testing::Values(Presentation{"surface", "1280x1024", 2},
                    Presentation{"renderer", "1280x1024", 2}),
    path_name);

// On a 1920x1080 desktop a modern window opens at twice the size of the
// 108x30 mode that nine tenths of the desktop hold, and shows that mode
// from the start: the headless back-end's picture of the same size.
class ModernWindowOnAWideDesktop : public WindowEndToEnd {};

TEST_P(ModernWindowOnAWideDesktop, OpensAtALargerMode) {
  const std::vector<pc::render::Image> reference = headless_pictures(
      "wait 250\n", {240}, {"--modern", "--screen-size", "108x30"});
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(reference[0].width, 864);
  ASSERT_EQ(reference[0].height, 480);
  pid_t window = start_window({"--modern"});
  ASSERT_GT(window, 0);
  const std::string id = find_window();
  ASSERT_FALSE(id.empty()) << "no window appeared";
  const int k = GetParam().scale;
  std::map<std::string, int> geometry = geometry_of(id);
  EXPECT_EQ(geometry["WIDTH"], 864 * k);
  EXPECT_EQ(geometry["HEIGHT"], 480 * k);
  wait_for_picture(id, reference[0], k, "menu.png");
  EXPECT_EQ(differing_pixels(screenshot("menu.png"), geometry["X"],
                             geometry["Y"], reference[0], k),
            0);
  // The mode set for the window leaves its size alone.
  geometry = geometry_of(id);
  EXPECT_EQ(geometry["WIDTH"], 864 * k);
  EXPECT_EQ(geometry["HEIGHT"], 480 * k);
  x("xdotool windowfocus --sync " + id);
  x("xdotool key Escape");
  EXPECT_EQ(wait_exit(window, 10000ms), 0);
  stop(window);
}

// z on a BIN of 202 columns and 50 rows, all blue: the mode of its width
// and rows, which the window takes, with no black band (a pixel row of the
// window that is black from edge to edge) in fewer than 5% of its rows.
TEST_P(ModernWindowOnAWideDesktop, ZOnAWideShortBinLeavesNoBlackBands) {
  constexpr int kColumns = 202, kRows = 50;
  std::string bin;
  for (int i = 0; i < kColumns * kRows; ++i) bin += " \x1f";
  std::string sauce(129, '\0');
  sauce[0] = '\x1a';
  sauce.replace(1, 7, "SAUCE00");
  sauce[1 + 94] = 5;  // BinaryText, its width in pairs of columns
  sauce[1 + 95] = kColumns / 2;
  const fs::path piece = art_ / "WIDE.BIN";
  std::ofstream(piece, std::ios::binary) << bin + sauce;
  const std::vector<pc::render::Image> reference = headless_pictures(
      "wait 250\n", {240}, {"--modern", "--screen-size", "108x30"},
      piece.string());
  ASSERT_FALSE(HasFailure());
  pid_t window = start_window({"--modern"}, piece.string());
  ASSERT_GT(window, 0);
  const std::string id = find_window();
  ASSERT_FALSE(id.empty()) << "no window appeared";
  const int k = GetParam().scale;
  wait_for_picture(id, reference[0], k, "menu.png");
  x("xdotool windowfocus --sync " + id);
  x("xdotool key Return");
  x("xdotool key z");
  std::map<std::string, int> geometry;
  int black_rows = -1;
  auto count_black_rows = [&] {
    geometry = geometry_of(id);
    const pc::render::Image shot = screenshot("zoomed.png");
    const int w = geometry["WIDTH"], h = geometry["HEIGHT"];
    if (w <= 0 || h <= 0 || geometry["X"] + w > shot.width ||
        geometry["Y"] + h > shot.height)
      return -1;
    int black = 0;
    for (int row = 0; row < h; ++row) {
      const uint32_t* line =
          shot.pixels.data() +
          static_cast<size_t>(geometry["Y"] + row) * shot.width + geometry["X"];
      bool all_black = true;
      for (int col = 0; col < w && all_black; ++col)
        all_black = (line[col] & 0xFFFFFF) == 0;
      black += all_black;
    }
    return black;
  };
  // 202x50 cells of 8x16 pixels: 1616x800 once, as twice that is wider
  // than the desktop.
  poll_until([&] {
    black_rows = count_black_rows();
    return geometry["WIDTH"] == kColumns * 8 && black_rows >= 0 &&
           black_rows * 20 < geometry["HEIGHT"];
  });
  EXPECT_EQ(geometry["WIDTH"], kColumns * 8);
  EXPECT_EQ(geometry["HEIGHT"], kRows * 16);
  EXPECT_GE(black_rows, 0);
  EXPECT_LT(black_rows * 20, geometry["HEIGHT"])
      << black_rows << " of " << geometry["HEIGHT"] << " rows black";
  x("xdotool key Escape");
  x("xdotool key Escape");
  EXPECT_EQ(wait_exit(window, 10000ms), 0);
  stop(window);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ModernWindowOnAWideDesktop,
    testing::Values(Presentation{"surface", "1920x1080", 2},
                    Presentation{"renderer", "1920x1080", 2}),
    path_name);

TEST(WindowPresentation, AnUnknownWayIsRefusedWithItsName) {
  const std::string out =
      output_of("PACKVIEW_PRESENT=gl DISPLAY=:0 timeout 20 '" +
                std::string(PACKVIEW_BINARY) +
                "' --backend=window . </dev/null 2>&1; echo status=$?");
  EXPECT_NE(out.find("PACKVIEW_PRESENT is 'gl'"), std::string::npos) << out;
  EXPECT_NE(out.find("status=1"), std::string::npos) << out;
}

// With no display SDL would draw into nowhere and wait for keys forever; a
// window asked for there is refused at once instead.
TEST(WindowWithoutDisplay, IsRefusedAtOnce) {
  const std::string command =
      "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 20 '" +
      std::string(PACKVIEW_BINARY) +
      "' --backend=window . </dev/null 2>&1; "
      "echo status=$?";
  const std::string out = output_of(command);
  EXPECT_NE(out.find("no display"), std::string::npos) << out;
  EXPECT_NE(out.find("status=1"), std::string::npos) << out;
}

// Without XDG_RUNTIME_DIR the Wayland library SDL tries has a line of its
// own to print; only packview's message reaches the user.
TEST(WindowWithoutDisplay, NoLineFromTheWaylandLibrary) {
  const std::string command =
      "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR "
      "timeout 20 '" +
      std::string(PACKVIEW_BINARY) +
      "' --backend=window . </dev/null 2>&1; "
      "echo status=$?";
  const std::string out = output_of(command);
  EXPECT_EQ(out.find("XDG_RUNTIME_DIR"), std::string::npos) << out;
  EXPECT_EQ(out.rfind("packview: cannot open a window", 0), 0u) << out;
  EXPECT_NE(out.find("status=1"), std::string::npos) << out;
}

// A piece's music through SDL audio, under SDL's disk audio driver: one
// note of 440 Hz at T120, 30 frames of the 70 a second, as a square wave
// of that length in the samples written.
TEST(SpeakerWindow, MusicIsASquareWaveOfTheNotesLength) {
  for (const char* tool : {"Xvfb", "timeout"}) {
    if (!on_path(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  if (pc::render::find_vga_font(false).empty())
    GTEST_SKIP() << "the VGA font (fonts-pc) is not installed";
  const std::string display = virtual_display("800x600").name;
  if (display.empty()) GTEST_SKIP() << "Xvfb did not start";
  const fs::path work = fs::temp_directory_path() /
                        ("packview-speaker-" + std::to_string(getpid()));
  fs::create_directories(work);
  const fs::path piece = work / "MUSIC.ANS";
  std::ofstream(piece, std::ios::binary) << "\x1b[|T120 L4 O3 A\x0e";
  const fs::path samples = work / "audio.raw";
  pid_t window = spawn({PACKVIEW_BINARY, "--backend=window", "--modern",
                        "--baud", "0", piece.string()},
                       {{"DISPLAY", display},
                        {"SDL_AUDIODRIVER", "disk"},
                        {"SDL_DISKAUDIOFILE", samples.string()},
                        {"ASAN_OPTIONS", "detect_leaks=0"}},
                       (work / "window.log").string());
  ASSERT_GT(window, 0);
  // A second of samples after the note: it has ended.
  constexpr int kRate = 44100;
  poll_until([&] {
    std::error_code ec;
    return fs::file_size(samples, ec) >= 2 * kRate * 2 && !ec;
  });
  kill(window, SIGTERM);
  EXPECT_EQ(wait_exit(window, 5000ms), 0);
  stop(window);
  std::ifstream in(samples, std::ios::binary);
  std::vector<int16_t> wave;
  int16_t sample = 0;
  while (in.read(reinterpret_cast<char*>(&sample), sizeof sample))
    wave.push_back(sample);
  size_t first = 0;
  while (first < wave.size() && wave[first] == 0) ++first;
  size_t last = wave.size();
  while (last > first && wave[last - 1] == 0) --last;
  ASSERT_LT(first, last) << "no sound";
  // 30 frames, within eight either way: the window's frames and the
  // audio buffers keep real time, each with its own jitter, and a loaded
  // machine delays both (a wrong length is a note of another length).
  const double seconds = static_cast<double>(last - first) / kRate;
  EXPECT_NEAR(seconds, 30.0 / 70.0, 8.0 / 70.0);
  int flips = 0;
  for (size_t i = first + 1; i < last; ++i)
    flips += (wave[i] > 0) != (wave[i - 1] > 0);
  EXPECT_NEAR(flips / 2.0 / seconds, 440.0, 5.0);
  fs::remove_all(work);
}

}  // namespace
