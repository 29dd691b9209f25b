// Frames, fonts and golden images for the renderer's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/machine.h"
#include "platform/render/renderer.h"
#include "services/host_files.h"
#include "services/png_image.h"
#include "tests/support/golden_image.h"

namespace render_test {

// The standard text colours, as 6-bit DAC values.
inline void standard_colours(pc::Frame* frame) {
  frame->colours = pc::kStandardColours;
}

// A frame of blanks in attribute 7 with the standard colours.
inline pc::Frame blank_frame() {
  pc::Frame frame;
  for (size_t i = 0; i < frame.cells.size(); i += 2) {
    frame.cells[i] = ' ';
    frame.cells[i + 1] = 0x07;
  }
  standard_colours(&frame);
  return frame;
}

inline void put_text(pc::Frame* frame, int row, int col, const char* text,
                     uint8_t attr) {
  for (size_t i = 0; text[i] && col + i < 80; ++i) {
    frame->cells[row * 160 + 2 * (col + i)] = static_cast<uint8_t>(text[i]);
    frame->cells[row * 160 + 2 * (col + i) + 1] = attr;
  }
}

// A renderer with the installed VGA font, or null (the test then skips).
inline std::unique_ptr<pc::render::Renderer> vga_renderer(bool nine_dot) {
  std::string why_not;
  return pc::render::Renderer::create({"", nine_dot, &pc::posix_host_files()},
                                      &why_not);
}

inline pc::render::Image render(const pc::render::Renderer& renderer,
                                const pc::Frame& frame) {
  pc::render::Image image;
  image.width = renderer.width();
  image.height = renderer.height();
  image.pixels.resize(static_cast<size_t>(image.width) * image.height);
  renderer.render(frame, image.pixels.data(), image.width);
  return image;
}

inline pc::render::Image crop(const pc::render::Image& image, int x, int y,
                              int w, int h) {
  pc::render::Image part;
  part.width = w;
  part.height = h;
  for (int row = y; row < y + h; ++row) {
    const uint32_t* from = image.pixels.data() + row * image.width + x;
    part.pixels.insert(part.pixels.end(), from, from + w);
  }
  return part;
}

// Compares `actual` with the reference tests/data/render/NAME.png pixel for
// pixel (see test_support::expect_golden_image).
inline void expect_golden(const std::string& name,
                          const pc::render::Image& actual) {
  test_support::expect_golden_image(std::string(PACKVIEW_TEST_DATA) + "/render",
                                    name, actual);
}

}  // namespace render_test
