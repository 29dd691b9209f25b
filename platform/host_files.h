// The host's files as the back-ends and the renderer reach them: the files
// they read (a key script, a start screen, a font) and write (the frame log,
// snapshots). The host fills it from its services (services/host_files.h)
// and hands it over in the back-end settings; nothing in platform/ opens a
// host file of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace pc {

// How reading a file whole ended.
enum class WholeFile { kRead, kCannotOpen, kTooLarge, kReadError };

// A file being written.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Writes all of `bytes`; false with the reason on the first failure.
  virtual bool write(std::string_view bytes, std::string* why_not) = 0;
  // Closes the file; false with the reason when it could not be completed.
  virtual bool commit(std::string* why_not) = 0;
};

class HostFiles {
 public:
  virtual ~HostFiles() = default;
  // Reads an ordinary file of at most `limit` bytes whole into `contents`,
  // without being held up by a FIFO or a device. Anything but kRead leaves
  // the reason in `why` ("too large" past the limit).
  virtual WholeFile read_whole(const std::string& path, size_t limit,
                               std::string* contents,
                               std::string* why) const = 0;
  // The same for a font: what is at `path` is looked at first, so that a
  // folder, a FIFO, a device or a file past `limit` is refused with the
  // reason before anything is read (kTooLarge past the limit).
  virtual WholeFile read_font(const std::string& path, size_t limit,
                              std::string* contents,
                              std::string* why) const = 0;
  // Opens `path` for a log written as it goes (read while it grows, kept
  // when a run dies): "-" is standard output. `what` names the file in
  // messages ("frame log"). Null with the reason in `why_not`.
  virtual std::unique_ptr<OutputSink> open_log(const std::string& path,
                                               const std::string& what,
                                               std::string* why_not) const = 0;
  // Writes `pixels` (0xFFRRGGBB, `pitch` pixels a row) to `path` as a PNG
  // picture; false with the reason.
  virtual bool write_png(const std::string& path, const uint32_t* pixels,
                         int width, int height, int pitch,
                         std::string* why_not) const = 0;
};

}  // namespace pc
