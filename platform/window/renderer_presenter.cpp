/*
 * Shows the picture through an SDL renderer and one streaming texture of the picture's size. The
 * factory builds the presenter and calls open, which must succeed before anything else is used.
 * From then on draw or draw_pixels fills the texture, and present scales it into the rectangle
 * picture_rect gives. reshape changes the size, aspect and source renderer that those later calls
 * share.
 */
#include <SDL.h>
#include <SDL_opengl.h>

#include <cstring>
#include <string>

#include "platform/window/private/presentation.h"
#include "platform/window/private/presenter.h"

namespace pc::window {
namespace {

// GL drawn by the CPU: Mesa's software rasterisers and their kin.
bool software_gl() {
  using GetString = const GLubyte*(APIENTRY*)(GLenum);
  auto get_string =
      reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  // When the lookup or the name fails, the GL counts as hardware. The query needs a current GL
  // context, so open asks only after creating an SDL renderer whose name starts with "opengl".
  if (!get_string) return false;
  const char* name = reinterpret_cast<const char*>(get_string(GL_RENDERER));
  if (!name) return false;
  for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software"}) {
    if (std::strstr(name, soft)) return true;
  }
  return false;
}

class RendererPresenter : public Presenter {
 public:
  RendererPresenter(SDL_Window* window, const render::Renderer& renderer,
                    bool aspect)
      : window_(window), renderer_(&renderer), aspect_(aspect) {}
  ~RendererPresenter() override {
    // The texture goes first, because destroying the SDL renderer frees its textures too. Either
    // may be null when open failed part way.
    if (texture_) SDL_DestroyTexture(texture_);
    if (sdl_renderer_) SDL_DestroyRenderer(sdl_renderer_);
  }

  bool open(int display_hz, bool hardware_only, std::string* why_not);

  bool vsync() const override { return vsync_; }
  void draw(const Frame& frame) override;
  void draw_pixels(const uint32_t* pixels) override;
  void present(bool whole) override;
  void reshape(const render::Renderer& renderer, bool aspect,
               ScreenSize screen = {}) override;

 private:
  bool make_texture(std::string* why_not);

  SDL_Window* window_;
  // Borrowed, so it must outlive its use here or be replaced through reshape. It has to stay
  // declared above width_ and height_, whose initialisers read it.
  const render::Renderer* renderer_;
  bool aspect_;
  // The picture's size: that of the mode shown.
  int width_ = renderer_->width(), height_ = renderer_->height();
  SDL_Renderer* sdl_renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  bool vsync_ = false;
};

bool RendererPresenter::open(int display_hz, bool hardware_only,
                             std::string* why_not) {
  // SDL fixes a texture's scaling mode when the texture is created, so the hint must come before
  // make_texture.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // Presents wait for the vertical blank only where the display's refresh
  // rate is known: the retraces are paced by it. Elsewhere (a virtual X
  // server, say) a steady 70 Hz clock paces them and presents do not wait.
  Uint32 flags = SDL_RENDERER_ACCELERATED;
  if (display_hz > 0) flags |= SDL_RENDERER_PRESENTVSYNC;
  sdl_renderer_ = SDL_CreateRenderer(window_, -1, flags);
  if (!sdl_renderer_ && !hardware_only) {
    sdl_renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  }
  if (!sdl_renderer_) {
    *why_not = std::string("cannot draw in the window: ") + SDL_GetError();
    return false;
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(sdl_renderer_, &info);
  // Two ways to be software: SDL's own software renderer, or a GL one whose driver runs on the
  // CPU. Six characters are compared so that "opengles2" matches as well as "opengl".
  bool software = (info.flags & SDL_RENDERER_SOFTWARE) != 0 ||
                  (std::strncmp(info.name, "opengl", 6) == 0 && software_gl());
  if (hardware_only && software) {
    *why_not = std::string("the window's renderer (") + info.name +
               ") draws on the CPU";
    return false;
  }
  // The software renderer's vsync is emulated, not the display's.
  vsync_ = display_hz > 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0 &&
           (info.flags & SDL_RENDERER_SOFTWARE) == 0;
  if (!make_texture(why_not)) return false;
  // Presents one black frame, so the window has defined contents before the first draw.
  SDL_SetRenderDrawColor(sdl_renderer_, 0, 0, 0, 255);
  SDL_RenderClear(sdl_renderer_);
  SDL_RenderPresent(sdl_renderer_);
  return true;
}

bool RendererPresenter::make_texture(std::string* why_not) {
  if (texture_) SDL_DestroyTexture(texture_);
  // On failure this stores null over the destroyed texture's pointer, which the draw methods and
  // present test before using it.
  texture_ = SDL_CreateTexture(sdl_renderer_, SDL_PIXELFORMAT_ARGB8888,
                               SDL_TEXTUREACCESS_STREAMING, width_, height_);
  if (!texture_) {
    *why_not = std::string("cannot draw in the window: ") + SDL_GetError();
    return false;
  }
  return true;
}

void RendererPresenter::reshape(const render::Renderer& renderer, bool aspect,
                                ScreenSize screen) {
  const int width = renderer.width(screen);
  const int height = renderer.height(screen);
  // An unchanged size keeps the texture, and with it the old picture until the next draw; a new
  // aspect alone only alters the rectangle in present.
  const bool resized = width != width_ || height != height_;
  width_ = width;
  height_ = height;
  renderer_ = &renderer;
  aspect_ = aspect;
  std::string ignored;
  // Without a texture nothing is drawn until the next reshape makes one.
  if (resized || !texture_) make_texture(&ignored);
}

void RendererPresenter::draw(const Frame& frame) {
  void* texels = nullptr;
  int pitch = 0;
  if (texture_ && SDL_LockTexture(texture_, nullptr, &texels, &pitch) == 0) {
    // SDL gives the pitch in bytes while render takes pixels: 2560 bytes become 640. Locked memory
    // is write-only and may not hold the previous picture, so the whole frame has to be written.
    renderer_->render(frame, static_cast<uint32_t*>(texels),
                      pitch / static_cast<int>(sizeof(uint32_t)));
    SDL_UnlockTexture(texture_);
  }
}

void RendererPresenter::draw_pixels(const uint32_t* pixels) {
  void* texels = nullptr;
  int pitch = 0;
  if (texture_ && SDL_LockTexture(texture_, nullptr, &texels, &pitch) == 0) {
    const int w = width_;
    // Copied line by line, since the texture's pitch may be wider than the tightly packed source
    // lines.
    for (int y = 0; y < height_; ++y)
      std::memcpy(
          static_cast<uint8_t*>(texels) + static_cast<size_t>(y) * pitch,
          pixels + static_cast<size_t>(y) * w, w * sizeof(uint32_t));
    SDL_UnlockTexture(texture_);
  }
}

// A GL back buffer is undefined after a present: each present draws it all.
void RendererPresenter::present(bool /*whole*/) {
  // Asked at each present, so a resized window gets its new rectangle without any notice to this
  // class.
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(sdl_renderer_, &out_w, &out_h);
  Rect r = picture_rect(out_w, out_h, width_, aspect_, height_);
  SDL_Rect dest{r.x, r.y, r.w, r.h};
  if (r.w < out_w || r.h < out_h) {
    SDL_SetRenderDrawColor(sdl_renderer_, 0, 0, 0, 255);
    SDL_RenderClear(sdl_renderer_);
  }
  if (texture_) SDL_RenderCopy(sdl_renderer_, texture_, nullptr, &dest);
  SDL_RenderPresent(sdl_renderer_);
}

}  // namespace

std::unique_ptr<Presenter> open_renderer_presenter(
    SDL_Window* window, const render::Renderer& renderer, bool aspect,
    int display_hz, bool hardware_only, std::string* why_not) {
  auto presenter =
      std::make_unique<RendererPresenter>(window, renderer, aspect);
  // On failure the destructor releases whatever open had already created.
  if (!presenter->open(display_hz, hardware_only, why_not)) return nullptr;
  return presenter;
}

}  // namespace pc::window
