#include "services/font_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>

#include "services/posix_file.h"

namespace pc {

WholeFile read_font_file(const std::string& path, size_t limit,
                         std::string* contents, std::string* why) {
  // The reasons a user can act on; the read itself refuses anything that
  // is not an ordinary file without blocking on it.
  auto refuse = [why](const std::string& reason) {
    *why = reason;
    return WholeFile::kCannotOpen;
  };
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return refuse(error_text(errno));
  if (S_ISDIR(st.st_mode)) return refuse("is a folder");
  if (S_ISFIFO(st.st_mode)) return refuse("is a FIFO, not a file");
  if (!S_ISREG(st.st_mode)) return refuse("not a regular file");
  if (static_cast<uintmax_t>(st.st_size) > limit) return WholeFile::kTooLarge;
  return read_whole_file(path, limit, contents, why);
}

}  // namespace pc
