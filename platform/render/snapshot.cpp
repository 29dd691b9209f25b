/*
 * Draws one frame into a temporary pixel buffer and passes it to the host's PNG writer, with a
 * borrowed renderer or one made for the call.
 */
#include "platform/render/snapshot.h"

#include <vector>

namespace pc::render {

bool write_snapshot(const HostFiles& files, const Frame& frame,
                    const Renderer& renderer, const std::string& path,
                    std::string* why_not) {
  const int width = renderer.width(frame), height = renderer.height(frame);
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  renderer.render(frame, pixels.data(), width);
  return files.write_png(path, pixels.data(), width, height, width, why_not);
}

bool write_snapshot(const Frame& frame, const RenderSettings& settings,
                    const std::string& path, std::string* why_not) {
  auto renderer = Renderer::create(settings, why_not);
  // When create fails, its reason is already in why_not; when it succeeds, settings.files is not
  // null.
  return renderer &&
         write_snapshot(*settings.files, frame, *renderer, path, why_not);
}

}  // namespace pc::render
