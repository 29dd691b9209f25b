// The graphics mode of the emulated PC: its sizes at their edges, its
// frame buffer as retraces latch it, the way back to text, and the host's
// pieces named to the picture maker.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/pc.h"
#include "services/folder_source.h"
#include "tests/support/temp_dir.h"

namespace {

// A backend whose only real answer is the screen size it was given; the rest does nothing, as
// these tests call for no display or input.
class Sized : public pc::Backend {
 public:
  explicit Sized(pc::PixelSize size) : size_(size) {}
  void wait_retrace_start(std::vector<uint8_t>&) override {}
  void wait_retrace_end(std::vector<uint8_t>&) override {}
  void show(const pc::Frame&) override {}
  void poll(std::vector<uint8_t>&) override {}
  pc::PixelSize graphics_screen() const override { return size_; }

 private:
  pc::PixelSize size_;
};

class GraphicsMode : public ::testing::Test {
 protected:
  void SetUp() override { pc::Machine::make_current(&machine_); }
  // The current machine is a pointer to this fixture's member, so it is cleared before the member
  // goes away.
  void TearDown() override { pc::Machine::make_current(nullptr); }
  pc::Machine machine_;
};

TEST_F(GraphicsMode, SizesAtTheirEdges) {
  struct Case {
    int width, height;
    bool taken;
  };
  // The smallest and largest sizes are taken, and one pixel beyond either limit, in width or
  // height alone, is refused.
  const Case cases[] = {
      {320, 200, true},   {319, 200, false},   {320, 199, false},
      {7680, 4320, true}, {7681, 4320, false}, {7680, 4321, false},
      {640, 400, true},   {0, 0, false},       {-640, 400, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    // Back to text first, or the mode taken in the case before could still be set when a refused
    // size is checked for having no frame buffer.
    pc::textmode(pc::C80);
    EXPECT_EQ(pc::set_graphics_mode({c.width, c.height}), c.taken);
    EXPECT_EQ(pc::graphics_frame() != nullptr, c.taken);
    const pc::PixelSize want =
        c.taken ? pc::PixelSize{c.width, c.height} : pc::PixelSize{0, 0};
    EXPECT_EQ(pc::graphics_size(), want);
  }
}

TEST_F(GraphicsMode, TheScreensSizeIsKeptWithinTheModes) {
  struct Case {
    pc::PixelSize reported, given;
  };
  // Sizes outside the limits are brought to the nearest one: 100 by 50 gives 320 by 200, and 9000
  // by 9000 gives 7680 by 4320.
  const Case cases[] = {
      {{1024, 768}, {1024, 768}},   {{100, 50}, {320, 200}},
      {{320, 200}, {320, 200}},     {{9000, 9000}, {7680, 4320}},
      {{7680, 4320}, {7680, 4320}},
  };
  for (const Case& c : cases) {
    Sized backend(c.reported);
    machine_.set_backend(&backend);
    EXPECT_EQ(pc::graphics_screen(), c.given);
  }
  machine_.set_backend(nullptr);
  // With no backend to ask, the size falls back to 640 by 400.
  EXPECT_EQ(pc::graphics_screen(), (pc::PixelSize{640, 400}));
}

TEST_F(GraphicsMode, RetracesLatchTheFrameBufferAsItWas) {
  const pc::Frame text = machine_.latch_frame();
  EXPECT_FALSE(text.graphics);
  ASSERT_TRUE(pc::set_graphics_mode({320, 200}));
  uint32_t* pixels = pc::graphics_frame();
  EXPECT_EQ(pixels[0], 0u) << "black after the mode set";
  // The last pixel, index 63999 of 64000, shows that the whole buffer is latched.
  pixels[320 * 199 + 319] = 0x123456;
  const pc::Frame first = machine_.latch_frame();
  ASSERT_TRUE(first.graphics);
  EXPECT_EQ(first.graphics->width, 320);
  EXPECT_EQ(first.graphics->pixels.back(), 0x123456u);
  EXPECT_FALSE(first.cursor_visible);
  EXPECT_EQ(pc::next_picture_change(first), 0u) << "nothing blinks";
  // Unchanged: the same picture again; changed: a new one, the old frame
  // keeping what it showed.
  EXPECT_EQ(machine_.latch_frame().graphics, first.graphics);
  // Written through the pointer got at the mode set, with no call to announce it: the next latch
  // has to notice the change by itself.
  pixels[0] = 0xFFFFFF;
  const pc::Frame second = machine_.latch_frame();
  EXPECT_NE(second.graphics, first.graphics);
  EXPECT_EQ(second.graphics->pixels[0], 0xFFFFFFu);
  // The earlier frame still shows black here, so a latched picture must not share its memory with
  // the live buffer.
  EXPECT_EQ(first.graphics->pixels[0], 0u);
  // Text modes end it.
  pc::set_text_mode(100, 30);
  EXPECT_EQ(pc::graphics_frame(), nullptr);
  EXPECT_FALSE(machine_.latch_frame().graphics);
  // Graphics is entered again to try the second way out, textmode, after set_text_mode above.
  pc::set_graphics_mode({640, 400});
  pc::textmode(pc::C80);
  EXPECT_EQ(pc::graphics_size(), (pc::PixelSize{0, 0}));
}

TEST_F(GraphicsMode, TheRomFontIsLoadedOnceWhenFirstAsked) {
  int loads = 0;
  // The host's hook fills in the font and returns true; the counter shows how often it is called.
  machine_.load_rom_font = [&loads](pc::RomFont* font) {
    ++loads;
    (*font)['A'][3] = 0x18;
    return true;
  };
  const pc::RomFont* font = pc::rom_font_8x16();
  ASSERT_NE(font, nullptr);
  EXPECT_EQ((*font)['A'][3], 0x18);
  EXPECT_EQ(pc::rom_font_8x16(), font);
  EXPECT_EQ(loads, 1);
  // The font belongs to the machine: one without the hook gets null, though another machine has
  // already loaded its font.
  pc::Machine bare;
  pc::Machine::make_current(&bare);
  EXPECT_EQ(pc::rom_font_8x16(), nullptr) << "a host without one";
}

// Records what it is asked.
class Recorder : public pc::ThumbnailService {
 public:
  // Keeps a copy, so the requests can be looked at after the caller's own has changed or gone.
  void request(const pc::ThumbnailRequest& r) override { asked.push_back(r); }
  std::vector<pc::ThumbnailResult> take_finished() override { return {}; }
  void cancel_pending() override {}
  void set_ready_signal(std::function<void()> s) override { signal = s; }
  std::vector<pc::ThumbnailRequest> asked;
  std::function<void()> signal;
};

TEST_F(GraphicsMode, PiecesAreNamedToTheMakerByTheirHostPaths) {
  test_support::TempDir dir("graphics_paths");
  std::filesystem::create_directories(dir.path() / "sub");
  machine_.files.set_source(pc::make_directory_source(dir.path()));
  // The label differs from the root, so a path built from the label by mistake would show below.
  machine_.files.set_label("shown label");
  machine_.files.set_collection_root("/host/art");
  EXPECT_FALSE(pc::thumbnails_available());
  pc::request_thumbnail("a.ans", {});  // no maker: nothing happens
  auto recorder = std::make_unique<Recorder>();
  // Ownership moves to the machine on the next step; this reference stays good as long as the
  // machine keeps the service.
  Recorder& r = *recorder;
  machine_.thumbnails = std::move(recorder);
  EXPECT_TRUE(pc::thumbnails_available());
  pc::ThumbnailRequest request;
  request.id = 7;
  request.width = 150;
  // The path is filled in on the way to the maker, while id and width pass through unchanged.
  pc::request_thumbnail("a.ans", request);
  // The current folder of the view becomes part of the path, between the root and the file's name.
  ASSERT_EQ(pc::lfn_chdir("sub"), 0);
  pc::request_thumbnail("b.ans", request);
  ASSERT_EQ(r.asked.size(), 2u);
  EXPECT_EQ(r.asked[0].path, "/host/art/a.ans");
  EXPECT_EQ(r.asked[1].path, "/host/art/sub/b.ans");
  EXPECT_EQ(r.asked[0].id, 7u);
  EXPECT_EQ(r.asked[0].width, 150);
  // The ready signal, from any thread, lets the key wait end.
  ASSERT_TRUE(r.signal);
  EXPECT_FALSE(machine_.thumbnails_ready.load());
  r.signal();
  EXPECT_TRUE(machine_.thumbnails_ready.load());
  // Collecting the results lowers the flag, even when there are none, so that a later wait is not
  // ended by the old signal.
  pc::take_thumbnails();
  EXPECT_FALSE(machine_.thumbnails_ready.load());
}

}  // namespace
