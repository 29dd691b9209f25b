#include "services/posix_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace pc {

std::string error_text(int error) {
  std::string text = std::strerror(error);
  if (!text.empty())
    text[0] = static_cast<char>(std::tolower(static_cast<uint8_t>(text[0])));
  return text;
}

int open_regular_file(const std::string& path, std::string* why, int dir_fd) {
  std::string ignored;
  if (why == nullptr) why = &ignored;
  const int fd = ::openat(dir_fd, path.c_str(),
                          O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *why = std::strerror(errno);
    return -1;
  }
  struct stat st {};
  const int flags = ::fcntl(fd, F_GETFL);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
      ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    *why = S_ISDIR(st.st_mode)    ? "is a folder"
           : S_ISFIFO(st.st_mode) ? "is a FIFO, not a file"
                                  : "not an ordinary file";
    ::close(fd);
    return -1;
  }
  return fd;
}

int64_t read_at(int fd, int64_t offset, void* buffer, size_t count) {
  if (offset < 0) return -1;
  // Far past the end there is nothing to read; keep the offsets in range.
  count = std::min<uint64_t>(count, INT64_MAX - offset);
  size_t done = 0;
  while (done < count) {
    const ssize_t got =
        ::pread(fd, static_cast<uint8_t*>(buffer) + done, count - done,
                offset + static_cast<int64_t>(done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? static_cast<int64_t>(done) : -1;
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<int64_t>(done);
}

int64_t file_length(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 ? st.st_size : -1;
}

WholeFile read_whole_file(const std::string& path, size_t limit,
                          std::string* contents, std::string* why) {
  const int fd = open_regular_file(path, why);
  if (fd < 0) return WholeFile::kCannotOpen;
  contents->clear();
  WholeFile result = WholeFile::kRead;
  char buffer[65536];
  for (;;) {
    const int64_t got = read_at(fd, static_cast<int64_t>(contents->size()),
                                buffer, sizeof buffer);
    if (got < 0) {
      *why = "read error";
      result = WholeFile::kReadError;
      break;
    }
    if (got == 0) break;
    contents->append(buffer, static_cast<size_t>(got));
    if (contents->size() > limit) {
      *why = "too large";
      result = WholeFile::kTooLarge;
      break;
    }
  }
  ::close(fd);
  return result;
}

}  // namespace pc
