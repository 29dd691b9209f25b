/*
 * Decodes a PNG when given one, then compares the image in memory with a reference on disk and
 * reports through gtest, writing the reference when it cannot be read and the actual picture when
 * the two differ.
 */
#include "tests/support/golden_image.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

namespace test_support {

void expect_golden_image(const std::string& folder, const std::string& name,
                         const pc::render::Image& actual) {
  const std::string reference_path = folder + "/" + name + ".png";
  const std::string actual_path = folder + "/" + name + "-ACTUAL.png";
  std::string why_not;
  pc::render::Image reference;
  // Any failed read counts as a missing reference, so the file is then written from this run.
  if (!pc::render::read_png(reference_path, &reference, &why_not)) {
    ::mkdir(folder.c_str(), 0755);
    ASSERT_TRUE(pc::render::write_png(reference_path, actual, &why_not))
        << why_not;
    FAIL() << "no reference " << reference_path
           << "; written from this run: check it and run again";
  }
  if (reference.width == actual.width && reference.height == actual.height &&
      reference.pixels == actual.pixels) {
    std::remove(actual_path.c_str());
    return;
  }
  pc::render::write_png(actual_path, actual, &why_not);
  // The scan ends with the shorter buffer, so a picture that merely stops early reports the index
  // just past the common part.
  size_t first = 0;
  while (first < reference.pixels.size() && first < actual.pixels.size() &&
         reference.pixels[first] == actual.pixels[first]) {
    ++first;
  }
  // Keeps the division defined for an empty picture. With width 320, index 645 reads as x 5, y 2.
  const int w = std::max(actual.width, 1);
  ADD_FAILURE() << name << ": picture differs from " << reference_path
                << " (reference " << reference.width << "x" << reference.height
                << ", actual " << actual.width << "x" << actual.height
                << ", first difference at x " << first % w << " y " << first / w
                << "); see " << actual_path;
}

void expect_golden_png(const std::string& folder, const std::string& name,
                       const std::string& png) {
  std::string why_not;
  pc::render::Image actual;
  ASSERT_TRUE(pc::render::read_png(png, &actual, &why_not)) << why_not;
  expect_golden_image(folder, name, actual);
}

}  // namespace test_support
