// Scratch folders and whole-file reads and writes for tests and benchmarks.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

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

// The whole file, or "" when it cannot be read.
std::string read_text(const fs::path& path);

// Writes `bytes` as the whole file; false when that failed.
bool write_bytes(const fs::path& path, std::string_view bytes);

}  // namespace test_support
