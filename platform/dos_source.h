// Where the DOS file view's files come from: the interface that the view
// (platform/dos_files.h) reads through and that the host's sources fill (a
// folder, a zipped pack, the whole collection: services/; the web page's
// members: platform/web). The view knows nothing else of them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pc {

// One file as a source lists it.
struct DosSourceFile {
  std::string real_name;
  int64_t size = 0;
};

// What a long-name listing reports an entry as.
enum class DosLongKind : uint8_t {
  kFile,    // an ordinary file
  kFolder,  // a sub-folder, which can be entered
  kPack,    // a zip pack, which can be entered like a folder
};

// One entry of a long-name listing: the name as the host or the pack holds
// it, bytes as they are.
struct DosLongEntry {
  std::string name;
  DosLongKind kind = DosLongKind::kFile;
  int64_t size = 0;
  bool utf8 = false;  // the name is UTF-8; otherwise code page 437
};

// A file of a source, open for reading.
class DosStream {
 public:
  virtual ~DosStream() = default;
  // Up to `count` bytes from `offset`: the number read, 0 at the end, -1 on
  // an error.
  virtual int64_t read_at(int64_t offset, void* buffer, size_t count) = 0;
  // The whole length, or -1.
  virtual int64_t length() = 0;
};

// A file whose bytes are all in memory, as a pack's member once unpacked.
class MemoryStream final : public DosStream {
 public:
  explicit MemoryStream(std::shared_ptr<const std::vector<uint8_t>> bytes)
      : bytes_(std::move(bytes)) {}

  int64_t read_at(int64_t offset, void* buffer, size_t count) override {
    if (offset < 0) return -1;
    const auto size = static_cast<int64_t>(bytes_->size());
    if (offset >= size) return 0;
    count = static_cast<size_t>(
        std::min<int64_t>(static_cast<int64_t>(count), size - offset));
    std::memcpy(buffer, bytes_->data() + offset, count);
    return static_cast<int64_t>(count);
  }

  int64_t length() override { return static_cast<int64_t>(bytes_->size()); }

 private:
  std::shared_ptr<const std::vector<uint8_t>> bytes_;
};

// Where the view's files come from.
class DosSource {
 public:
  virtual ~DosSource() = default;
  // The ordinary files that DOS would show (no directories, no hidden
  // files, nothing but plain files), in the order searches report them.
  // Called once per run; must not open any listed file.
  virtual std::vector<DosSourceFile> list() = 0;
  // Opens a listed file by its real name, or null when it is no longer an
  // ordinary readable file.
  virtual std::unique_ptr<DosStream> open(const std::string& real_name) = 0;
  // Why a listed file does not open, as a short phrase for the user
  // ("encrypted"), or empty when nothing more is known than that it failed.
  virtual std::string why_unreadable(const std::string& /*real_name*/) {
    return {};
  }
  // Every entry with its long name: files, sub-folders and packs, dot files
  // left out, in no particular order. The plain files are those of list().
  virtual std::vector<DosLongEntry> list_long();
  // The sub-folder or pack `name` as a source of its own, or null with the
  // reason in `why`. A source that holds no folders has none to enter.
  virtual std::unique_ptr<DosSource> enter(const std::string& name,
                                           std::string* why);
  // True when open takes names that list_long does not give, as the whole
  // collection opens any piece by its path.
  virtual bool opens_unlisted() const { return false; }
};

}  // namespace pc
