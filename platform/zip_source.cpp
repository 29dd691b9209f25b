#include "platform/zip_source.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_set>
#include <vector>

#include "platform/dos_names.h"
#include "platform/posix_file.h"

namespace pc {
namespace {

constexpr size_t kReadBlock = 64 * 1024;
constexpr size_t kScratchBytes = 64 * 1024;
// More members than any pack holds; the rest of a bigger one is not shown.
constexpr size_t kMaxMembers = 65536;
// Resource forks that macOS adds beside the real members of a pack.
constexpr std::string_view kMacMetadataFolder = "__MACOSX";

// One open reading of the pack. The descriptor stays the source's.
class Reader {
 public:
  explicit Reader(int fd) : archive_(archive_read_new()) {
    if (archive_ == nullptr) return;
    archive_read_support_format_zip_seekable(archive_);
    if (::lseek(fd, 0, SEEK_SET) != 0 ||
        archive_read_open_fd(archive_, fd, kReadBlock) != ARCHIVE_OK) {
      failed_ = true;
    }
  }
  ~Reader() {
    if (archive_ != nullptr) archive_read_free(archive_);
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  bool ok() const { return archive_ != nullptr && !failed_; }
  archive* get() const { return archive_; }
  std::string message() const {
    const char* text = archive_ ? archive_error_string(archive_) : nullptr;
    return text != nullptr ? text : "not a zip file";
  }

 private:
  archive* archive_;
  bool failed_ = false;
};

// Where a member sits in the pack: its path with '/' between folders (some
// DOS zippers wrote '\'), without a leading "./" or '/'.
std::string clean_path(const char* raw) {
  std::string path(raw);
  std::replace(path.begin(), path.end(), '\\', '/');
  size_t from = 0;
  while (true) {
    if (path.compare(from, 2, "./") == 0) {
      from += 2;
    } else if (path.compare(from, 1, "/") == 0) {
      from += 1;
    } else {
      break;
    }
  }
  return path.substr(from);
}

std::string_view first_component(std::string_view path) {
  return path.substr(0, path.find('/'));
}

struct Header {
  std::string path;
  bool directory = false;
  bool regular = false;
  bool encrypted = false;
  int64_t claimed = -1;  // uncompressed size from the header, -1 unknown
};

// Why unpacking a member stopped.
enum class Unpacked { kWhole, kTooBig, kUnsupported, kDamaged };

// Unpacks the current member, handing each block to `sink`, until it ends or
// more than `limit` bytes have come. `*produced` counts the bytes.
template <typename Sink>
Unpacked unpack(archive* a, int64_t limit, int64_t* produced, Sink sink) {
  *produced = 0;
  std::vector<uint8_t> scratch(kScratchBytes);
  while (true) {
    const la_ssize_t got = archive_read_data(a, scratch.data(), scratch.size());
    if (got == 0) return Unpacked::kWhole;
    // A compression method or cipher that the library lacks is a member it
    // cannot read, not damage: the pack may be older than deflate.
    if (got == ARCHIVE_FAILED) return Unpacked::kUnsupported;
    // A bad CRC or a size that disagrees comes as a warning at the end.
    if (got < 0) return Unpacked::kDamaged;
    *produced += got;
    if (*produced > limit) return Unpacked::kTooBig;
    sink(scratch.data(), static_cast<size_t>(got));
  }
}

class MemoryStream : public DosStream {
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

class ZipSource : public DosSource {
 public:
  ZipSource(int fd, ZipLimits limits) : fd_(fd), limits_(limits) {}
  ~ZipSource() override { ::close(fd_); }

  // Reads the whole pack once; false with the reason when it is damaged.
  bool survey(std::string* error);

  std::vector<DosSourceFile> list() override {
    std::vector<DosSourceFile> files;
    files.reserve(members_.size());
    for (const Member& member : members_) {
      files.push_back({member.name, member.size});
    }
    return files;
  }

  std::unique_ptr<DosStream> open(const std::string& real_name) override;

 private:
  struct Member {
    std::string name;  // within the folder the view shows
    std::string path;  // within the pack
    size_t index = 0;  // its place among the pack's headers
    int64_t size = 0;  // as unpacked, or as claimed when unreadable
    bool readable = false;
  };

  std::shared_ptr<const std::vector<uint8_t>> unpack_member(
      const Member& member);

  int fd_;
  ZipLimits limits_;
  std::vector<Member> members_;
  std::map<std::string, size_t> by_name_;
  // Members held by open handles, shared between handles of one member, so
  // memory stays within the pack's budget however many are open.
  std::map<size_t, std::weak_ptr<const std::vector<uint8_t>>> held_;
};

bool ZipSource::survey(std::string* error) {
  std::vector<Header> headers;
  {
    Reader reader(fd_);
    if (!reader.ok()) {
      *error = reader.message();
      return false;
    }
    archive_entry* entry = nullptr;
    while (true) {
      const int r = archive_read_next_header(reader.get(), &entry);
      if (r == ARCHIVE_EOF) break;
      // A warning is about the name's character set; the bytes still serve.
      if (r < ARCHIVE_WARN) {
        *error = reader.message();
        return false;
      }
      Header header;
      if (const char* raw = archive_entry_pathname(entry)) {
        header.path = clean_path(raw);
      }
      const mode_t type = archive_entry_filetype(entry);
      header.directory = type == AE_IFDIR ||
                         (!header.path.empty() && header.path.back() == '/');
      header.regular = type == AE_IFREG && !header.directory;
      header.encrypted = archive_entry_is_encrypted(entry) != 0;
      if (archive_entry_size_is_set(entry)) {
        header.claimed = archive_entry_size(entry);
      }
      headers.push_back(std::move(header));
    }
  }

  // One folder holding everything (metadata folders aside) is the pack's
  // real top level, as art packs are often zipped with their folder.
  std::string folder;
  bool one_folder = true;
  for (const Header& header : headers) {
    if (header.path.empty()) continue;
    const std::string_view top = first_component(header.path);
    if (top == kMacMetadataFolder) continue;
    const bool at_top = top.size() == header.path.size() && !header.directory;
    if (at_top || (!folder.empty() && top != folder)) {
      one_folder = false;
      break;
    }
    folder = top;
  }
  if (folder.empty()) one_folder = false;
  const std::string prefix = one_folder ? folder + "/" : std::string();

  // What the view lists: ordinary files right in that folder, dot files
  // left out (hidden, as on the host), the first of equal names kept.
  std::unordered_set<std::string> names;
  for (size_t i = 0; i < headers.size() && members_.size() < kMaxMembers; ++i) {
    const Header& header = headers[i];
    if (!header.regular || header.path.compare(0, prefix.size(), prefix) != 0)
      continue;
    std::string name = header.path.substr(prefix.size());
    if (name.empty() || name.find('/') != std::string::npos ||
        is_hidden_name(name) || !names.insert(name).second)
      continue;
    Member member;
    member.name = std::move(name);
    member.path = header.path;
    member.index = i;
    member.size = std::max<int64_t>(header.claimed, 0);
    members_.push_back(std::move(member));
  }

  // Every listed member is unpacked once, in stored order, to learn its
  // true size and to find damage before the screen is touched. The caps
  // count the bytes decompression gives, whatever the headers claim.
  Reader reader(fd_);
  if (!reader.ok()) {
    *error = reader.message();
    return false;
  }
  int64_t total = 0;
  bool budget_spent = false;
  size_t header_index = 0;
  archive_entry* entry = nullptr;
  for (Member& member : members_) {
    while (header_index <= member.index) {
      const int r = archive_read_next_header(reader.get(), &entry);
      if (r == ARCHIVE_EOF) {
        *error = "the pack changed while it was read";
        return false;
      }
      if (r < ARCHIVE_WARN) {
        *error = reader.message();
        return false;
      }
      ++header_index;
    }
    if (budget_spent) continue;
    const Header& header = headers[member.index];
    if (header.encrypted || header.claimed > limits_.member_bytes) continue;
    if (header.claimed > limits_.total_bytes - total) {
      budget_spent = true;
      continue;
    }
    const int64_t limit =
        std::min(limits_.member_bytes, limits_.total_bytes - total);
    int64_t produced = 0;
    const Unpacked result =
        unpack(reader.get(), limit, &produced, [](const uint8_t*, size_t) {});
    switch (result) {
      case Unpacked::kWhole:
        total += produced;
        member.size = produced;
        member.readable = true;
        break;
      case Unpacked::kTooBig:
        // What an oversized member gave still counts, so that a pack of
        // lying members cannot make the survey unpack without end.
        total += produced;
        if (total > limits_.total_bytes) budget_spent = true;
        break;
      case Unpacked::kUnsupported:
        break;
      case Unpacked::kDamaged:
        *error = member.path + ": " + reader.message();
        return false;
    }
  }
  for (size_t i = 0; i < members_.size(); ++i) {
    by_name_.emplace(members_[i].name, i);
  }
  return true;
}

std::shared_ptr<const std::vector<uint8_t>> ZipSource::unpack_member(
    const Member& member) {
  Reader reader(fd_);
  if (!reader.ok()) return nullptr;
  archive_entry* entry = nullptr;
  for (size_t i = 0; i <= member.index; ++i) {
    const int r = archive_read_next_header(reader.get(), &entry);
    if (r == ARCHIVE_EOF || r < ARCHIVE_WARN) return nullptr;
  }
  const char* raw = archive_entry_pathname(entry);
  if (raw == nullptr || clean_path(raw) != member.path) return nullptr;
  // The size found by the survey is the cap now: the pack may have been
  // rewritten since, and must not grow past its budget.
  auto bytes = std::make_shared<std::vector<uint8_t>>();
  bytes->reserve(static_cast<size_t>(member.size));
  int64_t produced = 0;
  const Unpacked result =
      unpack(reader.get(), member.size, &produced,
             [&bytes](const uint8_t* data, size_t count) {
               bytes->insert(bytes->end(), data, data + count);
             });
  if (result != Unpacked::kWhole) return nullptr;
  return bytes;
}

std::unique_ptr<DosStream> ZipSource::open(const std::string& real_name) {
  const auto found = by_name_.find(real_name);
  if (found == by_name_.end()) return nullptr;
  const Member& member = members_[found->second];
  if (!member.readable) return nullptr;
  std::shared_ptr<const std::vector<uint8_t>> bytes =
      held_[found->second].lock();
  if (!bytes) {
    bytes = unpack_member(member);
    if (!bytes) return nullptr;
    held_[found->second] = bytes;
  }
  return std::make_unique<MemoryStream>(std::move(bytes));
}

}  // namespace

bool is_zip_name(std::string_view path) {
  constexpr std::string_view kExtension = ".zip";
  if (path.size() <= kExtension.size()) return false;
  const std::string_view tail = path.substr(path.size() - kExtension.size());
  for (size_t i = 0; i < kExtension.size(); ++i) {
    const char c = tail[i];
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    if (lower != kExtension[i]) return false;
  }
  return path[path.size() - kExtension.size() - 1] != '/';
}

std::unique_ptr<DosSource> make_zip_source(const std::string& path,
                                           std::string* error,
                                           const ZipLimits& limits) {
  // Not blocking on a FIFO, and only an ordinary file is a pack.
  std::string why_not;
  const int fd = open_regular_file(path, &why_not);
  if (fd < 0) {
    *error = path + ": " + why_not;
    return nullptr;
  }
  auto source = std::make_unique<ZipSource>(fd, limits);
  // A zip whose first record is its end record holds no members; the
  // library does not take it for a zip at all.
  char start[4];
  if (read_at(fd, 0, start, sizeof start) == 4 &&
      std::memcmp(start, "PK\x05\x06", 4) == 0) {
    return source;
  }
  std::string why;
  if (!source->survey(&why)) {
    *error = path + ": damaged zip (" + why + ")";
    return nullptr;
  }
  return source;
}

}  // namespace pc
