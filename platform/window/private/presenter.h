// How the window's picture reaches the screen: through SDL's 2D renderer
// (GL, where the display has a GPU, with vsync), or straight into the
// window's own pixels (X11 shared memory, no GL).
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "platform/machine.h"
#include "platform/render/renderer.h"

namespace pc::window {

class Presenter {
 public:
  virtual ~Presenter() = default;

  // True when presents wait for the display's vertical blank.
  virtual bool vsync() const = 0;
  // Draws the frame's pixels, to be shown by the next present.
  virtual void draw(const Frame& frame) = 0;
  // Draws a picture already made, of the picture's size, likewise.
  virtual void draw_pixels(const uint32_t* pixels) = 0;
  // Shows what was drawn; `whole` when the window's pixels were lost
  // (exposed, resized) and everything must be shown again, borders too.
  virtual void present(bool whole) = 0;
  // Draws from now on with `renderer` (of another cell width, say), the
  // shape `aspect` gives and pictures of a text mode of `screen`'s size;
  // the next draw and present show it all.
  virtual void reshape(const render::Renderer& renderer, bool aspect,
                       ScreenSize screen = {}) = 0;
};

// Which presenter a `PACKVIEW_PRESENT` value asks for: "surface",
// "renderer", or (empty or "auto") the choice made at start-up. False for
// any other value.
enum class PresentChoice { kAuto, kSurface, kRenderer };
bool parse_present_choice(const std::string& value, PresentChoice* choice);

// The presenter for `window`. Automatically, the renderer is used unless the
// window is on an X display without direct rendering, or its GL turns out
// to be drawn on the CPU (Mesa's llvmpipe, say): there the surface costs a
// fraction of the memory, threads and time. `display_hz` is the display's
// refresh rate, 0 when unknown: only a known one gets vsync.
std::unique_ptr<Presenter> open_presenter(SDL_Window* window,
                                          const render::Renderer& renderer,
                                          bool aspect, int display_hz,
                                          PresentChoice choice,
                                          std::string* why_not);

// The two, for the choice above and for tests.
std::unique_ptr<Presenter> open_surface_presenter(
    SDL_Window* window, const render::Renderer& renderer, bool aspect,
    std::string* why_not);
// Null, and the reason, when SDL has no renderer for the window; with
// `hardware_only`, also when its renderer draws on the CPU.
std::unique_ptr<Presenter> open_renderer_presenter(
    SDL_Window* window, const render::Renderer& renderer, bool aspect,
    int display_hz, bool hardware_only, std::string* why_not);

}  // namespace pc::window
