// Snapshots: one displayed frame as a PNG file (--snap FRAME:FILE.png), for
// golden-image tests and bug reports.
#pragma once

#include <string>

#include "platform/machine.h"
#include "platform/render/renderer.h"

namespace pc::render {

// Renders `frame` with `renderer` and writes it to `path`.
bool write_snapshot(const Frame& frame, const Renderer& renderer,
                    const std::string& path, std::string* why_not);
// The same with a renderer made for the call from `settings`.
bool write_snapshot(const Frame& frame, const RenderSettings& settings,
                    const std::string& path, std::string* why_not);

}  // namespace pc::render
