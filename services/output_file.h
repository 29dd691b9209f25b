// Files packview writes (PNG pictures, the frame log), opened so that what
// sits at the path is respected: "-" is standard output, a pipe or a
// character device is written as it is, and a regular file is replaced only
// by a complete one.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "services/posix_file.h"  // error_text

namespace pc {

struct OutputOptions {
  // Regular files: true writes a temporary file beside the target (a unique
  // name, never a symbolic link) and renames it over the target on commit,
  // keeping an existing file's mode; false truncates the file and writes
  // it as it goes, for a log that is read while it grows.
  bool replace_whole = true;
  // A file that must not be overwritten, the input of an export; empty for
  // none.
  std::string source;
  // What the file is ("frame log"), named before the path in messages.
  std::string what;
};

class OutputFile {
 public:
  // Opens `path` for writing. A symbolic link is written through to the
  // file it names. A FIFO without a reader, a folder, a socket or a block
  // device is refused, and so is the source; the reason goes to `why_not`.
  // Opening never waits.
  static std::unique_ptr<OutputFile> open(const std::string& path,
                                          const OutputOptions& options,
                                          std::string* why_not);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Writes all of `bytes`; false with the reason on the first failure.
  bool write(std::string_view bytes, std::string* why_not);
  // Closes the file and, for a replacement, renames it into place. Without
  // a commit a replacement leaves the target as it was.
  bool commit(std::string* why_not);

 private:
  OutputFile(std::string shown_path, int fd, bool own_fd, std::string temp,
             std::string target);
  bool fail(std::string* why_not, int error);

  std::string shown_path_;  // for messages, printable
  int fd_;
  bool own_fd_;         // false for standard output
  std::string temp_;    // the replacement being written; empty for none
  std::string target_;  // the file the replacement is renamed to
};

// Opens, writes and commits in one call.
bool write_output_file(const std::string& path, std::string_view bytes,
                       const OutputOptions& options, std::string* why_not);

}  // namespace pc
