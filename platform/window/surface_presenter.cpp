#include <SDL.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/window/private/presentation.h"
#include "platform/window/private/presenter.h"

namespace pc::window {
namespace {

// The window's own pixels, which SDL shows through X11 shared memory: no GL,
// no threads. The picture is drawn once at its own size, and only its lines
// that changed since the last present are scaled into the window and sent.
class SurfacePresenter : public Presenter {
 public:
  SurfacePresenter(SDL_Window* window, const render::Renderer& renderer,
                   bool aspect)
      : window_(window),
        renderer_(&renderer),
        aspect_(aspect),
        width_(renderer.width()),
        height_(renderer.height()),
        drawn_(static_cast<size_t>(width_) * height_),
        shown_(drawn_.size()) {}

  bool open(std::string* why_not);

  bool vsync() const override { return false; }
  void draw(const Frame& frame) override;
  void draw_pixels(const uint32_t* pixels) override;
  void present(bool whole) override;
  void reshape(const render::Renderer& renderer, bool aspect,
               ScreenSize screen = {}) override;

 private:
  // Scales the picture's `lines` into the window at `r`; returns the
  // window's lines that changed. `before`: the picture the window shows
  // there now, when known.
  Lines put(SDL_Surface* surface, const Rect& r, Lines lines,
            const uint32_t* before);

  SDL_Window* window_;
  const render::Renderer* renderer_;
  bool aspect_;
  int width_, height_;
  std::vector<uint32_t> drawn_;    // the newest picture
  std::vector<uint32_t> shown_;    // the picture in the window
  Lines pending_;                  // lines of drawn_ not yet in the window
  bool fresh_ = false;             // drawn_ holds a picture shown_ lacks
  std::vector<uint32_t> scratch_;  // for windows not in 32-bit xRGB
  SDL_Surface* last_surface_ = nullptr;
  int last_w_ = 0, last_h_ = 0;
  bool window_current_ = false;  // the window shows all of shown_
};

bool SurfacePresenter::open(std::string* why_not) {
  // Left to itself SDL would ask GL whether to stand in for the window's
  // pixels, loading all of GL to find out: the answer here is no.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) {
    *why_not = std::string("cannot draw in the window: ") + SDL_GetError();
    return false;
  }
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  SDL_UpdateWindowSurface(window_);
  return true;
}

void SurfacePresenter::draw(const Frame& frame) {
  renderer_->render(frame, drawn_.data(), width_);
  fresh_ = true;
}

void SurfacePresenter::draw_pixels(const uint32_t* pixels) {
  std::copy_n(pixels, drawn_.size(), drawn_.begin());
  fresh_ = true;
}

void SurfacePresenter::reshape(const render::Renderer& renderer, bool aspect,
                               ScreenSize screen) {
  renderer_ = &renderer;
  aspect_ = aspect;
  width_ = renderer.width(screen);
  height_ = renderer.height(screen);
  drawn_.assign(static_cast<size_t>(width_) * height_, 0xFF000000);
  shown_.assign(drawn_.size(), 0xFF000000);
  pending_ = {};
  fresh_ = false;
  window_current_ = false;
  last_surface_ = nullptr;  // borders and picture drawn again
}

bool direct_format(const SDL_Surface* surface) {
  Uint32 f = surface->format->format;
  return f == SDL_PIXELFORMAT_ARGB8888 || f == SDL_PIXELFORMAT_RGB888;
}

Lines SurfacePresenter::put(SDL_Surface* surface, const Rect& r, Lines lines,
                            const uint32_t* before) {
  auto* base = static_cast<uint8_t*>(surface->pixels);
  if (direct_format(surface)) {
    uint32_t* at = reinterpret_cast<uint32_t*>(
        base + static_cast<std::ptrdiff_t>(r.y) * surface->pitch +
        static_cast<std::ptrdiff_t>(r.x) * 4);
    return scale_lines(shown_.data(), width_, height_, lines, at,
                       surface->pitch / 4, r.w, r.h, before);
  }
  // Another pixel format: scaled into 32 bits first, then converted.
  scratch_.resize(static_cast<size_t>(r.w) * r.h);
  Lines out = scale_lines(shown_.data(), width_, height_, lines,
                          scratch_.data(), r.w, r.w, r.h);
  if (out.empty()) return out;
  int bpp = surface->format->BytesPerPixel;
  SDL_ConvertPixels(
      r.w, out.end - out.first, SDL_PIXELFORMAT_ARGB8888,
      scratch_.data() + static_cast<std::ptrdiff_t>(out.first) * r.w, r.w * 4,
      surface->format->format,
      base + static_cast<std::ptrdiff_t>(r.y + out.first) * surface->pitch +
          static_cast<std::ptrdiff_t>(r.x) * bpp,
      surface->pitch);
  return out;
}

void SurfacePresenter::present(bool whole) {
  // Whether drawn_ is what the window shows, once the new picture has taken
  // shown_'s place.
  bool old_in_window = false;
  if (fresh_) {
    Lines changed =
        changed_lines(drawn_.data(), shown_.data(), width_, height_);
    if (!changed.empty()) {
      // Each draw paints every pixel, so the old picture may take the new
      // one's place.
      old_in_window = window_current_ && pending_.empty();
      window_current_ = false;
      std::swap(drawn_, shown_);
      pending_ = pending_.empty()
                     ? changed
                     : Lines{std::min(pending_.first, changed.first),
                             std::max(pending_.end, changed.end)};
    }
    fresh_ = false;
  }
  // A resized window has a new surface, its old pixels gone.
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) return;
  if (surface != last_surface_ || surface->w != last_w_ ||
      surface->h != last_h_) {
    whole = true;
    last_surface_ = surface;
    last_w_ = surface->w;
    last_h_ = surface->h;
  }
  if (whole) window_current_ = false;
  if (!whole && pending_.empty()) return;
  Rect r = picture_rect(surface->w, surface->h, width_, aspect_, height_);
  if (r.w <= 0 || r.h <= 0) return;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  if (whole) {
    Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
    const SDL_Rect borders[] = {
        {0, 0, surface->w, r.y},
        {0, r.y + r.h, surface->w, surface->h - r.y - r.h},
        {0, r.y, r.x, r.h},
        {r.x + r.w, r.y, surface->w - r.x - r.w, r.h}};
    for (const SDL_Rect& b : borders) {
      if (b.w > 0 && b.h > 0) SDL_FillRect(surface, &b, black);
    }
    put(surface, r, {0, height_}, nullptr);
  } else {
    Lines out =
        put(surface, r, pending_, old_in_window ? drawn_.data() : nullptr);
    r = {r.x, r.y + out.first, r.w, out.end - out.first};
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  pending_ = {};
  window_current_ = true;
  if (whole) {
    SDL_UpdateWindowSurface(window_);
  } else if (r.h > 0) {
    SDL_Rect band{r.x, r.y, r.w, r.h};
    SDL_UpdateWindowSurfaceRects(window_, &band, 1);
  }
}

}  // namespace

std::unique_ptr<Presenter> open_surface_presenter(
    SDL_Window* window, const render::Renderer& renderer, bool aspect,
    std::string* why_not) {
  auto presenter = std::make_unique<SurfacePresenter>(window, renderer, aspect);
  if (!presenter->open(why_not)) return nullptr;
  return presenter;
}

}  // namespace pc::window
