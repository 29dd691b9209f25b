/*
 * Loads and saves the list of marked collection paths, one a line. Reading gathers the paths it
 * can and puts the first trouble it meets in `problem`; writing checks every path and the old
 * file's permissions before it touches the disk, then hands over the whole text at once. The two
 * share no state, and the writer never looks at an earlier `problem`, so heeding it is left to the
 * caller.
 */
#include "services/favourites_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "platform/printable.h"
#include "services/cache_home.h"
#include "services/output_file.h"
#include "services/posix_file.h"

namespace pc {

namespace {

// Far beyond any list of marks a person makes.
constexpr std::uintmax_t kMostFavouritesBytes = std::uintmax_t{16} << 20;

constexpr const char* kHeader =
    "# packview favourites: the pieces and packs marked with * in the menu\n"
    "# of --modern, one collection path a line (as packview --search prints\n"
    "# them). packview rewrites this file when a mark changes.\n";

}  // namespace

std::string favourites_path(const char* xdg_data_home, const char* home) {
  const std::string data = data_home(xdg_data_home, home);
  return data.empty() ? data : data + "/packview/favourites";
}

FavouritesRead read_favourites(const std::string& path) {
  FavouritesRead read;
  if (path.empty()) return read;
  const std::string shown = "the favourites file";
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    // ENOTDIR means a parent in the path is no folder, so there is no file there either: both
    // count as an empty list.
    if (errno != ENOENT && errno != ENOTDIR)
      read.problem = shown + ": " + error_text(errno);
    return read;
  }
  // stat follows links, so a link to an ordinary file passes; a FIFO is turned away before opening
  // it could block.
  if (!S_ISREG(st.st_mode)) {
    read.problem = shown + ": not an ordinary file";
    return read;
  }
  if (static_cast<std::uintmax_t>(st.st_size) > kMostFavouritesBytes) {
    read.problem = shown + ": too large to be one";
    return read;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    read.problem = shown + ": cannot be read";
    return read;
  }
  const std::string text((std::istreambuf_iterator<char>(in)),
                         std::istreambuf_iterator<char>());
  std::set<std::string> seen;
  size_t start = 0;
  // Comments and blank lines are counted too, so `number` matches what an editor shows.
  for (int number = 1; start < text.size(); ++number) {
    size_t end = text.find('\n', start);
    // A last line without a newline still counts; `start` then passes the end and the loop stops.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] != '/' || line.find('\0') != std::string::npos) {
      if (read.problem.empty())
        read.problem = "favourites file, line " + std::to_string(number) +
                       ": not a collection path";
      continue;
    }
    // The set keeps its own copy, so `line` can be moved: "/a", "/b", "/a" gives "/a", "/b".
    if (seen.insert(line).second) read.paths.push_back(std::move(line));
  }
  return read;
}

bool write_favourites(const std::string& path,
                      const std::vector<std::string>& paths, std::string* why) {
  const std::string shown = "the favourites file";
  if (path.empty()) {
    *why = "no favourites file: neither XDG_DATA_HOME nor HOME is set";
    return false;
  }
  // A newline inside a path would be read back as two lines.
  for (const std::string& p : paths) {
    if (p.empty() || p[0] != '/' || p.find('\n') != std::string::npos ||
        p.find('\0') != std::string::npos) {
      *why = "a path the favourites file cannot hold: " + printable(p);
      return false;
    }
  }
  // A file made read-only stays as it is (the rename would replace it),
  // also for a user whom the system lets write it all the same.
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 &&
      ((st.st_mode & S_IWUSR) == 0 || ::access(path.c_str(), W_OK) != 0)) {
    *why = "the favourites file is read-only: the mark is not kept";
    return false;
  }
  std::error_code ec;
  const std::filesystem::path folder =
      std::filesystem::path(path).parent_path();
  // With `ec` a failure does not throw; it is not looked at, so the write below decides the
  // result.
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  std::string text = kHeader;
  for (const std::string& p : paths) text += p + "\n";
  OutputOptions options;
  options.what = "favourites file";
  std::string failure;
  if (!write_output_file(path, text, options, &failure)) {
    *why = failure.empty() ? shown + ": cannot be written" : failure;
    return false;
  }
  return true;
}

}  // namespace pc
