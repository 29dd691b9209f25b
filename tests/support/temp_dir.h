// Scratch folders and whole-file reads and writes for tests and benchmarks.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

namespace fs = std::filesystem;

// A fresh folder under the temporary directory, named packview-TAG-XXXXXX,
// removed with all it holds when the object goes. Throws std::runtime_error
// when the folder cannot be made.
class TempDir {
 public:
  explicit TempDir(const std::string& tag = "run");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// `path` made anew as an empty folder, for a test that wants a fixed name.
fs::path empty_folder(const fs::path& path);

// The whole file, or "" when it cannot be read.
std::string read_text(const fs::path& path);

// The file's lines without their line ends; none when it cannot be read.
std::vector<std::string> read_lines(const fs::path& path);

// The mode of `path` itself (of a link, not its target); 0 when it cannot
// be had.
unsigned mode_of(const fs::path& path);

// Writes `bytes` as the whole file; false when that failed.
bool write_bytes(const fs::path& path, std::string_view bytes);

}  // namespace test_support
