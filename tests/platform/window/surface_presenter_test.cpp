// The window surface's picture through a run of frames that move, stay in
// place and are lost, on SDL's offscreen video driver: at every step the
// window shows the last frame drawn, each pixel a k x k block.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/render/renderer.h"
#include "platform/window/private/presentation.h"
#include "platform/window/private/presenter.h"

namespace {

pc::render::GlyphTable code_glyphs() {
  pc::render::GlyphTable glyphs;
  for (int c = 0; c < 256; ++c) glyphs.rows[c].fill(static_cast<uint8_t>(c));
  return glyphs;
}

// Rows of varied cells, `shift` rows down a longer piece: a shift of one
// more is the picture scrolled up a row.
pc::Frame busy_frame(int shift) {
  pc::Frame frame;
  frame.colours = pc::kStandardColours;
  for (int i = 0; i < pc::kFrameRows * pc::kScreenColumns; ++i) {
    const int cell = i + shift * pc::kScreenColumns;
    frame.cells[2 * i] = static_cast<uint8_t>(cell * 7);
    frame.cells[2 * i + 1] = static_cast<uint8_t>(cell * 13) & 0x7F;
  }
  return frame;
}

// How many of the window's pixels differ from `frame` drawn at its scale.
int wrong_pixels(SDL_Window* window, const pc::render::Renderer& renderer,
                 const pc::Frame& frame) {
  const int w = renderer.width(), h = renderer.height();
  std::vector<uint32_t> once(static_cast<size_t>(w) * h);
  renderer.render(frame, once.data(), w);
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  const pc::window::Rect r =
      pc::window::picture_rect(surface->w, surface->h, w, false);
  const int k = r.w / w;
  int wrong = 0;
  for (int y = 0; y < r.h; ++y) {
    const auto* line = reinterpret_cast<const uint32_t*>(
        static_cast<const uint8_t*>(surface->pixels) +
        static_cast<ptrdiff_t>(r.y + y) * surface->pitch);
    for (int x = 0; x < r.w; ++x)
      wrong += (line[r.x + x] & 0xFFFFFF) !=
               (once[static_cast<size_t>(y / k) * w + x / k] & 0xFFFFFF);
  }
  return wrong;
}

TEST(SurfacePresenter, ShowsTheLastFrameWhetherItMovedStayedOrWasLost) {
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    GTEST_SKIP() << "no offscreen video: " << SDL_GetError();
  pc::render::Renderer renderer(code_glyphs(), false);
  // Scale 1 and 2 are drawn straight into the window; 3 is scaled into it.
  for (int k : {1, 2, 3}) {
    SDL_Window* window =
        SDL_CreateWindow("packview", 0, 0, 640 * k, 400 * k + 4, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    std::string why_not;
    auto presenter =
        pc::window::open_surface_presenter(window, renderer, false, &why_not);
    ASSERT_NE(presenter, nullptr) << why_not;

    struct Step {
      const char* what;
      int scan, start, shift;
      int new_rows;  // the rows from the top with other cells
      bool lost;
    };
    const Step steps[] = {
        {"first frame", 0, 0, 0, 0, false},
        {"scrolled by scan lines", 5, 0, 0, 0, false},
        {"one row changed in place", 5, 0, 0, 1, false},
        {"another row changed", 5, 0, 0, 2, false},
        {"most rows changed", 5, 0, 0, 16, false},
        {"most of those changed back", 5, 0, 0, 3, false},
        {"scrolled by rows copied over", 5, 0, 1, 0, false},
        {"window lost after a scroll", 5, 0, 1, 0, true},
        {"a row changed after that", 5, 0, 1, 1, false},
        {"window lost after a change in place", 5, 0, 1, 1, true},
        {"scrolled by the start address", 5, 80, 1, 1, false},
    };
    for (const Step& step : steps) {
      pc::Frame frame = busy_frame(step.shift);
      const pc::Frame other = busy_frame(step.shift + 50);
      std::copy_n(other.cells.begin(), step.new_rows * pc::kRowBytes,
                  frame.cells.begin());
      frame.scan = static_cast<uint8_t>(step.scan);
      frame.start = static_cast<uint16_t>(step.start);
      if (step.lost) {
        // What an expose leaves: the window's pixels gone.
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        SDL_FillRect(surface, nullptr, 0);
      } else {
        presenter->draw(frame);
      }
      presenter->present(step.lost);
      EXPECT_EQ(wrong_pixels(window, renderer, frame), 0)
          << step.what << " at scale " << k;
    }
    presenter.reset();
    SDL_DestroyWindow(window);
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
