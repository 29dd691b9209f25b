/*
 * Opens, writes and commits output without blocking in open or leaving half a regular file when a
 * replacement fails. OutputFile::open sorts the path into standard output, a file written in
 * place, or a temporary file beside the target. write then pushes bytes to the descriptor, and
 * commit closes it and renames the temporary one over the target. A non-empty temp_ marks a
 * replacement still pending, which the destructor removes.
 */
#include "services/output_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/printable.h"

namespace pc {

namespace {

// The folder part for the temporary file: "a.png" gives ".", "/a.png" gives "/", and "/art/a.png"
// gives "/art".
std::string folder_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The mode a newly created file gets: everything the umask allows of 0666.
mode_t new_file_mode() {
  // umask can be read only by setting it, so it is put back at once. A mask of 022 gives the mode
  // 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Opens a pipe or a device without waiting (for a FIFO's reader, a serial
// line's carrier), then makes its writes blocking again.
int open_in_place(const std::string& path, int extra_flags) {
  // O_NOCTTY keeps a terminal opened here from becoming the controlling terminal of the process.
  const int fd =
      ::open(path.c_str(),
             O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | extra_flags, 0666);
  if (fd < 0) return -1;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    // close may change errno, which the callers read for their message.
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace

OutputFile::OutputFile(std::string shown_path, int fd, bool own_fd,
                       std::string temp, std::string target)
    : shown_path_(std::move(shown_path)),
      fd_(fd),
      own_fd_(own_fd),
      temp_(std::move(temp)),
      target_(std::move(target)) {}

// After a successful commit temp_ is empty and nothing is unlinked; after a failure or without a
// commit, the unfinished replacement goes and the target stays.
OutputFile::~OutputFile() {
  if (own_fd_ && fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

std::unique_ptr<OutputFile> OutputFile::open(const std::string& path,
                                             const OutputOptions& options,
                                             std::string* why_not) {
  const std::string shown =
      (options.what.empty() ? "" : options.what + " ") + printable(path);
  auto refuse = [&](const std::string& why) {
    *why_not = "cannot write " + shown + ": " + why;
    return nullptr;
  };
  if (path.empty()) return refuse("no file name");
  // Standard output is not owned, so neither commit nor the destructor closes it.
  if (path == "-")
    return std::unique_ptr<OutputFile>(new OutputFile(
        options.what.empty() ? "standard output"
                             : options.what + " on standard output",
        STDOUT_FILENO, false, {}, {}));

  struct stat target;
  const bool exists = ::stat(path.c_str(), &target) == 0;
  if (!exists) {
    if (errno != ENOENT) return refuse(error_text(errno));
    // stat follows links and lstat does not, so a path that only lstat finds is a dangling link.
    struct stat link;
    if (::lstat(path.c_str(), &link) == 0)
      return refuse("a symbolic link to a file that does not exist");
  }
  if (exists && !options.source.empty()) {
    struct stat source;
    // Device and inode are compared rather than names, so a hard link or a symbolic link to the
    // input is recognised too.
    if (::stat(options.source.c_str(), &source) == 0 &&
        source.st_dev == target.st_dev && source.st_ino == target.st_ino)
      return refuse("that is the input file");
  }
  if (exists && S_ISDIR(target.st_mode)) return refuse("is a folder");
  if (exists && (S_ISFIFO(target.st_mode) || S_ISCHR(target.st_mode))) {
    const int fd = open_in_place(path, 0);
    if (fd < 0)
      return refuse(errno == ENXIO ? "no process is reading the FIFO"
                                   : error_text(errno));
    // With no temp the bytes go straight to the path, and commit has nothing to rename.
    return std::unique_ptr<OutputFile>(new OutputFile(shown, fd, true, {}, {}));
  }
  if (exists && !S_ISREG(target.st_mode))
    return refuse("not a regular file, a pipe or a character device");

  if (!options.replace_whole) {
    // O_NONBLOCK: a FIFO put in the file's place since cannot stall the
    // open; the check after it catches that.
    const int fd = open_in_place(path, O_CREAT | O_TRUNC);
    if (fd < 0) return refuse(error_text(errno));
    // Asks the descriptor, not the path, because what sits at the path may have changed since the
    // stat above.
    struct stat opened;
    if (::fstat(fd, &opened) != 0 ||
        !(S_ISREG(opened.st_mode) || S_ISFIFO(opened.st_mode) ||
          S_ISCHR(opened.st_mode))) {
      ::close(fd);
      return refuse("not a regular file, a pipe or a character device");
    }
    return std::unique_ptr<OutputFile>(new OutputFile(shown, fd, true, {}, {}));
  }

  // The replacement goes beside the file itself: a symbolic link's target
  // when there is one, so that the link stays and the rename stays within
  // one file system.
  std::string file = path;
  if (exists) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr)
      return refuse(error_text(errno));
    file = resolved;
  }
  // mkostemp fills in the X's in place, so temp then holds the real name: "/art/a.png" is built as
  // "/art/.packview-" and six characters.
  std::string temp = folder_of(file) + "/.packview-XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return refuse(error_text(errno));
  // An existing file keeps its mode, and its owner where that is allowed
  // (for root).
  const int owner_kept =
      exists ? ::fchown(fd, target.st_uid, target.st_gid) : 0;
  (void)owner_kept;
  // mkostemp creates the file for its owner alone, so the mode has to be set. This follows fchown
  // because a change of owner can clear the set-user-ID and set-group-ID bits.
  if (::fchmod(fd, exists ? target.st_mode & 07777 : new_file_mode()) != 0) {
    const int error = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return refuse(error_text(error));
  }
  return std::unique_ptr<OutputFile>(
      new OutputFile(shown, fd, true, std::move(temp), std::move(file)));
}

// Gives up the descriptor, so a later write or commit fails with EBADF. The error comes by value,
// so the close here cannot change it; a pending replacement is left to the destructor.
bool OutputFile::fail(std::string* why_not, int error) {
  *why_not = "cannot write " + shown_path_ + ": " + error_text(error);
  if (own_fd_ && fd_ >= 0) ::close(fd_);
  fd_ = -1;
  return false;
}

bool OutputFile::write(std::string_view bytes, std::string* why_not) {
  if (fd_ < 0) return fail(why_not, EBADF);
  // write may take fewer bytes than asked, so the loop goes on with what is left; empty input
  // succeeds without a system call.
  while (!bytes.empty()) {
    const ssize_t done = ::write(fd_, bytes.data(), bytes.size());
    if (done < 0 && errno == EINTR) continue;
    if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Standard output may have been left non-blocking by another program.
      pollfd ready{fd_, POLLOUT, 0};
      // Waits without a time limit. An interrupted wait just leads back to another try at writing.
      if (::poll(&ready, 1, -1) < 0 && errno != EINTR)
        return fail(why_not, errno);
      continue;
    }
    if (done < 0) return fail(why_not, errno);
    // No progress on a non-empty buffer would repeat forever, so it is reported as an I/O error.
    if (done == 0) return fail(why_not, EIO);
    bytes.remove_prefix(static_cast<size_t>(done));
  }
  return true;
}

bool OutputFile::commit(std::string* why_not) {
  if (fd_ < 0) return fail(why_not, EBADF);
  if (own_fd_) {
    const int fd = fd_;
    // Cleared before the close, so that neither fail nor the destructor closes the same number
    // again. The close comes before the rename because it can still report a failed write, and
    // then the target must stay as it was.
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) return fail(why_not, errno);
  }
  if (temp_.empty()) return true;
  if (::rename(temp_.c_str(), target_.c_str()) != 0)
    return fail(why_not, errno);
  // The temporary name is gone after the rename, so the destructor must not unlink it.
  temp_.clear();
  return true;
}

bool write_output_file(const std::string& path, std::string_view bytes,
                       const OutputOptions& options, std::string* why_not) {
  const std::unique_ptr<OutputFile> out =
      OutputFile::open(path, options, why_not);
  // Stops at the first failure, whose reason is in why_not; leaving the function then destroys the
  // OutputFile and with it an uncommitted replacement.
  return out && out->write(bytes, why_not) && out->commit(why_not);
}

}  // namespace pc
