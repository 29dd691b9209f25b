// Snapshots: one displayed frame as a PNG file (--snap FRAME:FILE.png), for
// golden-image tests and bug reports, written through the host's files.
#pragma once

#include <string>

#include "platform/host_files.h"
#include "platform/machine.h"
#include "platform/render/renderer.h"

namespace pc::render {

// Renders `frame` with `renderer` and writes it to `path` through `files`.
bool write_snapshot(const HostFiles& files, const Frame& frame,
                    const Renderer& renderer, const std::string& path,
                    std::string* why_not);
// The same with a renderer made for the call from `settings`, written
// through the settings' files.
bool write_snapshot(const Frame& frame, const RenderSettings& settings,
                    const std::string& path, std::string* why_not);

}  // namespace pc::render
