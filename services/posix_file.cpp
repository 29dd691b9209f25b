/*
 * Opens, measures and reads host files through raw descriptors, reporting failure as -1 or a
 * WholeFile value. The whole-file read opens the path, takes its length as a first guess at the
 * buffer size, then reads at growing offsets until nothing more comes. A descriptor returned by
 * open_regular_file is the caller's to close.
 */
#include "services/posix_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace pc {

std::string error_text(int error) {
  std::string text = std::strerror(error);
  // tolower is undefined for negative values other than EOF, hence the cast through uint8_t.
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
  // Zeroed so that a failed fstat leaves mode 0, which falls through to "not an ordinary file".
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
      // Bytes already read win over the error; a caller reading on from there meets it again if it
      // lasts.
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
  // Read straight into the string, made as long as the file and a byte
  // more, which the read finding the end (or a file grown since) takes: the
  // bytes are written once, into pages touched once.
  const size_t most = limit < SIZE_MAX ? limit + 1 : limit;
  const int64_t length = file_length(fd);
  std::string& bytes = *contents;
  bytes.clear();
  bytes.resize(std::min<uint64_t>(length > 0 ? length : 0, limit) + 1);
  size_t size = 0;
  WholeFile result = WholeFile::kRead;
  for (;;) {
    // With limit 5000, a file grown past its 10 bytes fills the first 11, then 4096, then 5001:
    // the one byte over the limit is what shows it is too large.
    if (size == bytes.size())
      bytes.resize(std::min(std::max<size_t>(2 * size, 4096), most));
    const int64_t got = read_at(fd, static_cast<int64_t>(size),
                                bytes.data() + size, bytes.size() - size);
    if (got < 0) {
      *why = "read error";
      result = WholeFile::kReadError;
      break;
    }
    if (got == 0) break;
    size += static_cast<size_t>(got);
    if (size > limit) {
      *why = "too large";
      result = WholeFile::kTooLarge;
      break;
    }
  }
  // Drops the unread tail, after failures too: contents then keeps what was read, at most limit +
  // 1 bytes.
  bytes.resize(size);
  ::close(fd);
  return result;
}

}  // namespace pc
