// Where this build keeps what the tests use: the sources, tests/data and the
// packview it built. The paths are compiled into build_paths.cpp alone, so
// that no other test object holds the folder of the clone it was built in,
// and a compiler cache serves it to every clone. The test targets include
// this header ahead of each of their sources.
#pragma once

namespace test_support::build_paths {

extern const char* const source_dir;
extern const char* const test_data;
extern const char* const packview;

}  // namespace test_support::build_paths

#define PACKVIEW_SOURCE_DIR (::test_support::build_paths::source_dir)
#define PACKVIEW_TEST_DATA (::test_support::build_paths::test_data)
#define PACKVIEW_BINARY (::test_support::build_paths::packview)
