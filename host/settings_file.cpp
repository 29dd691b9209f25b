/*
 * Finds the user's settings file and feeds it to the command line's own parser one line at a time,
 * so that a setting is judged as a typed option would be. An empty path or an absent file leaves
 * the options untouched. Reading stops at the first bad line, when the lines above it have already
 * gone to the parser with the same `cl`.
 */
#include "host/settings_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace host {

namespace {

constexpr const char* kWhitespace = " \t\r";

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(kWhitespace);
  // Blank text must leave here: substr throws when its start is npos.
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(kWhitespace);
  return text.substr(first, last - first + 1);
}

// The largest settings file read: far beyond any list of defaults.
constexpr std::uintmax_t kMostSettingsBytes = std::uintmax_t{1} << 20;

// Options that do something once rather than set a default.
bool is_action(const std::string& option) {
  for (const char* name :
       {"--export", "--help", "--version", "--search", "--index", "--reindex",
        "--report", "--fail-alloc"}) {
    const size_t length = std::strlen(name);
    // The name must be the whole word or end at '=': "--export=x" matches, "--exports" does not.
    if (option.compare(0, length, name) == 0 &&
        (option.size() == length || option[length] == '='))
      return true;
  }
  return false;
}

}  // namespace

std::string settings_path(const char* xdg_config_home, const char* home) {
  constexpr const char* kTail = "/packview/packview.conf";
  // A relative value counts as unset and falls through to `home`.
  if (xdg_config_home != nullptr && xdg_config_home[0] == '/')
    return std::string(xdg_config_home) + kTail;
  if (home != nullptr && home[0] != '\0')
    return std::string(home) + "/.config" + kTail;
  return {};
}

bool read_settings(const std::string& path, CommandLine* cl,
                   std::string* error) {
  if (path.empty()) return true;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return true;
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  // Only an ordinary file is read, so that a FIFO cannot hold the start up.
  if (!S_ISREG(st.st_mode)) {
    *error = path + ": not an ordinary file";
    return false;
  }
  const std::string too_large = path + ": larger than " +
                                std::to_string(kMostSettingsBytes >> 20) +
                                " MiB, not a settings file";
  if (static_cast<std::uintmax_t>(st.st_size) > kMostSettingsBytes) {
    *error = too_large;
    return false;
  }
  std::ifstream in(path);
  if (!in) {
    *error = path + ": cannot be read";
    return false;
  }
  std::string line;
  std::uintmax_t bytes = 0;  // read so far, should the file grow meanwhile
  for (int number = 1; std::getline(in, line); ++number) {
    // The 1 stands for the newline getline drops. A last line without one is counted a byte too
    // long, so a file of exactly 1048576 bytes can reach 1048577, which the limit below allows.
    bytes += line.size() + 1;
    if (bytes > kMostSettingsBytes + 1) {
      *error = too_large;
      return false;
    }
    // Cuts at the first '#' anywhere, so no value can contain one.
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    line = trimmed(line);
    if (line.empty()) continue;
    const std::string where = path + ":" + std::to_string(number) + ": ";
    if (line.compare(0, 2, "--") != 0 || line.size() == 2) {
      *error = where + "not a long option: '" + line + "'";
      return false;
    }
    // "--option value" or "--option=value", as two words or one.
    std::vector<std::string> words;
    // The line is already trimmed, so a gap has a value after it: "--a  b c" gives "--a" and "b
    // c".
    const size_t space = line.find_first_of(kWhitespace);
    if (space == std::string::npos) {
      words.push_back(line);
    } else {
      words.push_back(line.substr(0, space));
      words.push_back(trimmed(line.substr(space)));
    }
    if (is_action(words[0])) {
      *error = where + words[0] + " belongs on the command line";
      return false;
    }
    std::string why;
    // `cl->dir` must be empty on entry, or the first option line would be refused.
    if (!parse_command_line(words, cl, &why) || !cl->dir.empty()) {
      *error = where + (why.empty() ? "one option a line, no folder" : why);
      return false;
    }
  }
  return true;
}

}  // namespace host
