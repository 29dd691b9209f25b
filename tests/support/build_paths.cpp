/*
 * Defines the paths that tests link to; the header's extern declarations give these constants
 * external linkage.
 */
#include "tests/support/build_paths.h"

namespace test_support::build_paths {

const char* const source_dir = PACKVIEW_BUILD_SOURCE_DIR;
const char* const test_data = PACKVIEW_BUILD_TEST_DATA;
const char* const packview = PACKVIEW_BUILD_BINARY;

}  // namespace test_support::build_paths
