/*
 * Makes and clears folders and moves whole files in and out of memory. A TempDir owns its folder
 * from constructor to destructor; the free functions keep no state and take any path.
 */
#include "tests/support/temp_dir.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace test_support {

TempDir::TempDir(const std::string& tag) {
  std::string pattern =
      (fs::temp_directory_path() / ("packview-" + tag + "-XXXXXX")).string();
  // mkdtemp writes the final name over the X's in place, so it needs a mutable buffer.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a folder like " + pattern);
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

fs::path empty_folder(const fs::path& path) {
  // Deletes everything under `path`; a path that doesn't exist is no error.
  fs::remove_all(path);
  fs::create_directories(path);
  return path;
}

std::vector<std::string> read_lines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text;
  char chunk[1 << 16];
  // The last, short read fails but still delivers bytes, hence gcount(): 70000 bytes arrive as
  // 65536 and 4464.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    text.append(chunk, static_cast<size_t>(in.gcount()));
  }
  return text;
}

bool write_bytes(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

unsigned mode_of(const fs::path& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

}  // namespace test_support
