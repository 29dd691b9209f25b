// Pictures compared pixel for pixel with reference PNGs kept under
// tests/data: the renderer's tests and the export tests.
#pragma once

#include <string>

#include "services/png_image.h"

namespace test_support {

// Compares `actual` with the reference FOLDER/NAME.png pixel for pixel. A
// missing reference is written from `actual` and the test fails (check the
// picture, then run again); a mismatch fails with the sizes and the first
// pixel that differs, and leaves NAME-ACTUAL.png beside the reference, which
// a later match removes.
void expect_golden_image(const std::string& folder, const std::string& name,
                         const pc::render::Image& actual);

// The same for the picture in the PNG file at `png`; fails when it cannot
// be read.
void expect_golden_png(const std::string& folder, const std::string& name,
                       const std::string& png);

}  // namespace test_support
