#include "services/zip_source.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <vector>

#include "platform/dos_names.h"
#include "services/folder_source.h"
#include "services/little_endian.h"
#include "services/posix_file.h"
#include "services/zip_directory.h"
#include "services/zip_read_ahead.h"

namespace pc {
namespace {

constexpr size_t kReadBlock = 64 * 1024;
constexpr size_t kScratchBytes = 64 * 1024;
// More members than any pack holds; the rest of a bigger one is not shown.
constexpr size_t kMaxMembers = 65536;
// Resource forks that macOS adds beside the real members of a pack.
constexpr std::string_view kMacMetadataFolder = "__MACOSX";
// Members whose unpacking failed beyond recovery before the survey gives up
// on the rest of the pack.
constexpr int kMaxFatalErrors = 8;
// Bytes of small members that the survey keeps for their first opening.
constexpr int64_t kKeptBytes = int64_t{16} << 20;
// Bytes that members unpacked ahead of their use may hold.
constexpr int64_t kReadAheadBytes = int64_t{8} << 20;
// The survey reads a member whole to check it, where the library streams
// it; a bigger member goes through the library, so that the survey holds
// no more than before.
constexpr int64_t kMostSurveyedDirectly = int64_t{4} << 20;
// A walk holds a member's bytes in its share; a member read directly may
// hold up to this beyond them (its packed bytes), else it goes through the
// library, which needs none.
constexpr int64_t kWalkDirectBytes = int64_t{1} << 20;

// What the direct reading of `record` holds beyond its bytes.
int64_t direct_bytes_held(const ZipRecord& record) {
  return record.method == 0 ? 0 : record.packed_size;
}

// The library converts a name flagged as UTF-8 into the thread's locale,
// which in the C locale fails for every letter outside ASCII and leaves the
// member without a name. Under a UTF-8 locale such names stay as stored;
// names without the flag are never converted and stay the bytes stored.
class Utf8Names {
 public:
  explicit Utf8Names(locale_t utf8)
      : previous_(utf8 != locale_t{} ? ::uselocale(utf8) : locale_t{}) {}
  ~Utf8Names() {
    if (previous_ != locale_t{}) ::uselocale(previous_);
  }
  Utf8Names(const Utf8Names&) = delete;
  Utf8Names& operator=(const Utf8Names&) = delete;

 private:
  locale_t previous_;
};

// The pack's bytes: a file the source keeps open, or a member of an outer
// pack held in memory.
struct PackInput {
  int fd = -1;
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  PackKind kind = PackKind::kZip;  // for a file, as its name says
};

// The kind of a pack held in memory, a member of another pack, by its first
// bytes; a zip, as before there were other kinds, when none is known.
PackKind kind_of_bytes(const std::vector<uint8_t>& bytes) {
  const auto starts = [&](size_t at, std::string_view magic) {
    return bytes.size() >= at + magic.size() &&
           std::memcmp(bytes.data() + at, magic.data(), magic.size()) == 0;
  };
  if (starts(0, "Rar!\x1a\x07")) return PackKind::kRar;
  if (starts(0, "7z\xbc\xaf\x27\x1c")) return PackKind::kSevenZip;
  if (starts(2, "-lh") || starts(2, "-lz")) return PackKind::kLha;
  if (starts(0, "\x1f\x8b") || starts(0, "BZh") ||
      starts(0,
             "\xfd"
             "7zXZ") ||
      starts(257, "ustar"))
    return PackKind::kTar;
  return PackKind::kZip;
}

PackKind kind_of(const PackInput& input) {
  return input.bytes ? kind_of_bytes(*input.bytes) : input.kind;
}

// Lets the reading take the formats of a pack of `kind`, and no others, so
// that a zip is read as it always was.
void enable_formats(archive* a, PackKind kind) {
  switch (kind) {
    case PackKind::kNone:
    case PackKind::kZip:
      archive_read_support_format_zip_seekable(a);
      break;
    case PackKind::kLha:
      archive_read_support_format_lha(a);
      break;
    case PackKind::kRar:
      archive_read_support_format_rar(a);
      archive_read_support_format_rar5(a);
      break;
    case PackKind::kSevenZip:
      archive_read_support_format_7zip(a);
      break;
    case PackKind::kTar:
      archive_read_support_format_tar(a);
      archive_read_support_filter_gzip(a);
      archive_read_support_filter_bzip2(a);
      archive_read_support_filter_xz(a);
      break;
  }
}

// One open reading of the pack.
class Reader {
 public:
  explicit Reader(const PackInput& input) : archive_(archive_read_new()) {
    if (archive_ == nullptr) return;
    enable_formats(archive_, kind_of(input));
    if (input.bytes) {
      failed_ = archive_read_open_memory(archive_, input.bytes->data(),
                                         input.bytes->size()) != ARCHIVE_OK;
    } else if (::lseek(input.fd, 0, SEEK_SET) != 0 ||
               archive_read_open_fd(archive_, input.fd, kReadBlock) !=
                   ARCHIVE_OK) {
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

int64_t pack_length(const PackInput& input) {
  return input.bytes ? static_cast<int64_t>(input.bytes->size())
                     : file_length(input.fd);
}

int64_t pack_read(const PackInput& input, int64_t offset, void* buffer,
                  size_t count) {
  if (!input.bytes) return read_at(input.fd, offset, buffer, count);
  const auto size = static_cast<int64_t>(input.bytes->size());
  if (offset < 0 || offset > size) return -1;
  count = static_cast<size_t>(
      std::min<int64_t>(static_cast<int64_t>(count), size - offset));
  std::memcpy(buffer, input.bytes->data() + offset, count);
  return static_cast<int64_t>(count);
}

// The raw names of the central directory whose UTF-8 flag (general purpose
// bit 11) is set. The library reads the flag but does not report it. Nothing
// when the directory is not where the end record says (a zip64 pack among
// others): then a name counts as UTF-8 when it reads as UTF-8.
std::optional<std::unordered_set<std::string>> utf8_flagged_names(
    const PackInput& input) {
  constexpr size_t kEndRecord = 22;
  constexpr size_t kMostComment = 65535;
  constexpr int64_t kMostDirectory = int64_t{64} << 20;
  const int64_t length = pack_length(input);
  if (length < static_cast<int64_t>(kEndRecord)) return std::nullopt;
  const int64_t tail_at =
      std::max<int64_t>(0, length - int64_t{kEndRecord + kMostComment});
  std::vector<uint8_t> tail(static_cast<size_t>(length - tail_at));
  if (pack_read(input, tail_at, tail.data(), tail.size()) !=
      static_cast<int64_t>(tail.size()))
    return std::nullopt;
  size_t end = tail.size() - kEndRecord + 1;
  while (end-- > 0) {
    if (le32(&tail[end]) == 0x06054b50) break;
  }
  if (end == static_cast<size_t>(-1)) return std::nullopt;
  const uint32_t directory_size = le32(&tail[end + 12]);
  const uint32_t directory_at = le32(&tail[end + 16]);
  if (directory_size > kMostDirectory ||
      int64_t{directory_at} + directory_size > length)
    return std::nullopt;
  std::vector<uint8_t> directory(directory_size);
  if (pack_read(input, directory_at, directory.data(), directory.size()) !=
      static_cast<int64_t>(directory.size()))
    return std::nullopt;
  std::unordered_set<std::string> flagged;
  constexpr size_t kHeader = 46;
  for (size_t at = 0; at + kHeader <= directory.size();) {
    const uint8_t* h = &directory[at];
    if (le32(h) != 0x02014b50) return std::nullopt;
    const size_t name_size = le16(h + 28);
    const size_t next = at + kHeader + name_size + le16(h + 30) + le16(h + 32);
    if (next > directory.size()) return std::nullopt;
    if (le16(h + 8) & 0x0800) {
      flagged.emplace(reinterpret_cast<const char*>(h + kHeader), name_size);
    }
    at = next;
  }
  return flagged;
}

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

// The member's path as stored. A name flagged as UTF-8 that the locale cannot
// hold comes back null from the plain call; its UTF-8 bytes serve as well.
std::string entry_path(archive_entry* entry) {
  const char* raw = archive_entry_pathname(entry);
  if (raw == nullptr) raw = archive_entry_pathname_utf8(entry);
  return raw != nullptr ? clean_path(raw) : std::string();
}

std::string raw_entry_path(archive_entry* entry) {
  const char* raw = archive_entry_pathname(entry);
  if (raw == nullptr) raw = archive_entry_pathname_utf8(entry);
  return raw != nullptr ? std::string(raw) : std::string();
}

std::string_view first_component(std::string_view path) {
  return path.substr(0, path.find('/'));
}

struct Header {
  std::string path;
  std::string raw_path;  // as stored, for the UTF-8 flag
  bool directory = false;
  bool regular = false;
  bool encrypted = false;
  int64_t claimed = -1;  // uncompressed size from the header, -1 unknown
  int64_t mtime = 0;
};

// Why unpacking a member stopped.
enum class Unpacked { kWhole, kTooBig, kUnsupported, kDamaged };

struct UnpackResult {
  Unpacked how = Unpacked::kWhole;
  int64_t produced = 0;  // bytes that decompression gave
  // The reader can go on to the next member; after a fatal error it cannot.
  bool reader_usable = true;
};

// Unpacks the current member through `scratch`, handing each block to
// `sink`, until it ends or more than `limit` bytes have come.
template <typename Sink>
UnpackResult unpack(archive* a, int64_t limit, std::vector<uint8_t>& scratch,
                    Sink sink) {
  UnpackResult result;
  while (true) {
    const la_ssize_t got = archive_read_data(a, scratch.data(), scratch.size());
    if (got == 0) return result;
    if (got < 0) {
      result.reader_usable = got != ARCHIVE_FATAL;
      // A compression method or cipher that the library lacks is a member
      // it cannot read, not damage: the pack may be older than deflate. A
      // bad CRC or a size that disagrees comes as a warning at the end.
      result.how =
          got == ARCHIVE_FAILED ? Unpacked::kUnsupported : Unpacked::kDamaged;
      return result;
    }
    result.produced += got;
    if (result.produced > limit) {
      result.how = Unpacked::kTooBig;
      return result;
    }
    sink(scratch.data(), static_cast<size_t>(got));
  }
}

// A cap for a message: whole mebibytes as such, other sizes in bytes.
std::string size_text(int64_t bytes) {
  constexpr int64_t kMebibyte = int64_t{1} << 20;
  if (bytes >= kMebibyte && bytes % kMebibyte == 0)
    return std::to_string(bytes / kMebibyte) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// Printable ASCII of a library message, for a one-line notice.
std::string one_line(const char* text) {
  std::string line;
  for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    line += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : ' ';
  }
  return line;
}

// True when some folder of `path` (or its name) is hidden.
bool has_hidden_component(std::string_view path) {
  size_t from = 0;
  while (from <= path.size()) {
    const size_t slash = path.find('/', from);
    const std::string_view part = path.substr(
        from, slash == std::string_view::npos ? std::string_view::npos
                                              : slash - from);
    if (is_hidden_name(part)) return true;
    if (slash == std::string_view::npos) break;
    from = slash + 1;
  }
  return false;
}

class ZipSource : public DosSource {
 public:
  // With `tree`, members in folders are kept too, named by their path below
  // the pack's top, for the folder views of make_zip_tree_source.
  ZipSource(PackInput input, ZipLimits limits, ZipReadCounts* counts, bool tree)
      : input_(std::move(input)),
        limits_(limits),
        counts_(counts),
        tree_(tree),
        utf8_(::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{})) {}
  ~ZipSource() override {
    ahead_.reset();
    cursor_.reset();
    if (utf8_ != locale_t{}) ::freelocale(utf8_);
    if (input_.fd >= 0) ::close(input_.fd);
  }

  // The files and folders right below `folder` ("" for the top, else ending
  // in '/').
  std::vector<DosLongEntry> list_folder(const std::string& folder) const {
    std::vector<DosLongEntry> entries;
    std::unordered_set<std::string> seen;
    for (const Member& member : members_) {
      if (member.name.compare(0, folder.size(), folder) != 0) continue;
      const std::string rest = member.name.substr(folder.size());
      const size_t slash = rest.find('/');
      if (slash != std::string::npos) {
        std::string sub = rest.substr(0, slash);
        if (seen.insert(sub).second)
          entries.push_back(
              {std::move(sub), DosLongKind::kFolder, 0, member.utf8});
        continue;
      }
      entries.push_back(
          {rest, is_zip_name(rest) ? DosLongKind::kPack : DosLongKind::kFile,
           member.size, member.utf8});
    }
    for (const std::string& path : folders_) {
      if (path.compare(0, folder.size(), folder) != 0) continue;
      const std::string rest = path.substr(folder.size());
      if (rest.empty() || rest.find('/') != std::string::npos) continue;
      if (seen.insert(rest).second)
        entries.push_back({rest, DosLongKind::kFolder, 0, reads_as_utf8(rest)});
    }
    return entries;
  }
  bool has_folder(const std::string& folder) const {
    for (const Member& member : members_) {
      if (member.name.compare(0, folder.size(), folder) == 0) return true;
    }
    return folders_.count(folder.substr(0, folder.size() - 1)) != 0;
  }
  // The whole of member `name`, or null.
  std::shared_ptr<const std::vector<uint8_t>> member_bytes(
      const std::string& name);
  // The name the view gives the member stored at `path` in the pack, or
  // null when no listed member is stored there.
  const std::string* name_of_path(const std::string& path) const {
    for (const Member& member : members_)
      if (member.path == path) return &member.name;
    return nullptr;
  }
  // The listed pack within this one that `path` lies in ("IN.ZIP" for
  // "IN.ZIP/X.ANS"), as the path it is stored at; empty for none.
  std::string pack_holding(const std::string& path) const {
    for (const Member& member : members_)
      if (path.size() > member.path.size() &&
          path.compare(0, member.path.size(), member.path) == 0 &&
          path[member.path.size()] == '/' && is_zip_name(member.path))
        return member.path;
    return {};
  }

  // Makes the pack a level of the stack that `stack` bounds, holding what
  // `share` holds (its own bytes) and what its survey keeps; before the
  // survey.
  void hold_within(std::shared_ptr<ByteBudget> stack,
                   std::unique_ptr<BudgetShare> share) {
    stack_ = std::move(stack);
    stack_share_ = std::move(share);
  }
  const std::shared_ptr<ByteBudget>& stack() const { return stack_; }
  // Whether member `name` is kept from the survey, and its size.
  bool is_kept(const std::string& name) const {
    const auto found = by_name_.find(name);
    return found != by_name_.end() &&
           kept_.count(members_[found->second].index) != 0;
  }
  int64_t size_of(const std::string& name) const {
    const auto found = by_name_.find(name);
    return found == by_name_.end() ? 0 : members_[found->second].size;
  }

  // Reads the whole pack once; false with the reason when it is damaged.
  // With `walk`, hands each member it wants to it instead of keeping any.
  bool survey(std::string* error, const PackWalk* walk = nullptr);
  const PackInput& input() const { return input_; }
  const ZipLimits& limits() const { return limits_; }

  std::vector<DosSourceFile> list() override {
    std::vector<DosSourceFile> files;
    files.reserve(members_.size());
    for (const Member& member : members_) {
      files.push_back({member.name, member.size});
    }
    return files;
  }

  std::unique_ptr<DosStream> open(const std::string& real_name) override;
  std::string why_unreadable(const std::string& real_name) override;

 private:
  struct Member {
    std::string name;  // within the folder the view shows
    std::string path;  // within the pack
    size_t index = 0;  // its place among the pack's headers
    int64_t size = 0;  // as unpacked, or as claimed when unreadable
    int64_t mtime = 0;
    bool utf8 = false;  // the name is UTF-8, as the pack says
    // Empty for a member that opens; otherwise why it does not.
    std::string unreadable = "not examined";
  };

  // Moves the kept reading of the pack to header `index`, starting a new
  // reading (which reads the directory again) only when the kept one is
  // past it or gone. Null when the pack no longer has that header.
  archive_entry* header_at(size_t index);
  std::shared_ptr<const std::vector<uint8_t>> unpack_member(
      const Member& member);
  // The pack's bytes for the direct reading of its records.
  ZipReadAt read_at_input() const {
    return [this](int64_t offset, void* buffer, size_t count) {
      return pack_read(input_, offset, buffer, count);
    };
  }
  // Starts unpacking ahead, on threads, the members at `places` of
  // members_ that the direct reading takes (their records' indexes into
  // records_).
  void read_ahead(const std::vector<size_t>& places);
  // The bytes of member `place` from the reading ahead, when it is the next
  // one there or one after it; false when not there or not whole.
  bool take_ahead(size_t place, std::vector<uint8_t>* bytes);

  // The next header of a reading, its name read under a UTF-8 locale.
  int next_header(archive* a, archive_entry** entry) {
    const Utf8Names utf8(utf8_);
    return archive_read_next_header(a, entry);
  }

  PackInput input_;
  ZipLimits limits_;
  ZipReadCounts* counts_;
  bool tree_;
  // Folders that the pack names in headers of their own, by path below the
  // top without the last '/'; in tree mode only.
  std::unordered_set<std::string> folders_;
  locale_t utf8_;  // null when the system has none
  std::vector<Member> members_;
  std::map<std::string, size_t> by_name_;
  // The pack's records in stored order (by header index), when it is a zip
  // plain enough to be read directly; its members are then unpacked here
  // and only those that fail go through the library.
  std::optional<std::vector<ZipRecord>> records_;
  // Members being unpacked ahead, and the places in members_ they are of.
  std::unique_ptr<ZipReadAhead> ahead_;
  std::vector<size_t> ahead_places_;
  size_t ahead_from_ = 0;  // the first of ahead_places_ not taken
  static constexpr size_t kNone = static_cast<size_t>(-1);
  size_t last_unpacked_ = kNone;  // the place unpack_member read last
  // Members are reached in stored order by one reading that moves forward,
  // as the catalogue's scan asks for them; going back starts it anew.
  std::unique_ptr<Reader> cursor_;
  size_t cursor_next_ = 0;  // the header the cursor reads next
  std::vector<uint8_t> scratch_ = std::vector<uint8_t>(kScratchBytes);
  bool changed_ = false;  // found rewritten since the survey
  // Members held by open handles, shared between handles of one member, so
  // memory stays within the pack's budget however many are open.
  std::map<size_t, std::weak_ptr<const std::vector<uint8_t>>> held_;
  // Members unpacked by the survey and not yet opened, by header index.
  std::map<size_t, std::shared_ptr<const std::vector<uint8_t>>> kept_;
  // In a tree, the budget of the stack of packs entered from the one on
  // disk, and this pack's share of it: its own bytes when it lies within
  // another, and its kept members. None elsewhere.
  std::shared_ptr<ByteBudget> stack_;
  std::unique_ptr<BudgetShare> stack_share_;
};

archive_entry* ZipSource::header_at(size_t index) {
  if (cursor_ && cursor_next_ > index) cursor_.reset();
  if (!cursor_) {
    cursor_ = std::make_unique<Reader>(input_);
    cursor_next_ = 0;
    if (counts_ != nullptr) ++counts_->directory_reads;
    if (!cursor_->ok()) {
      cursor_.reset();
      return nullptr;
    }
  }
  archive_entry* entry = nullptr;
  while (cursor_next_ <= index) {
    const int r = next_header(cursor_->get(), &entry);
    if (r == ARCHIVE_EOF || r < ARCHIVE_WARN) {
      cursor_.reset();
      return nullptr;
    }
    ++cursor_next_;
  }
  return entry;
}

bool ZipSource::survey(std::string* error, const PackWalk* walk) {
  std::vector<Header> headers;
  // A plain zip's records are read here, as the library would give them;
  // any other pack through the library.
  if (kind_of(input_) == PackKind::kZip && ZipMemberReader::available() &&
      (counts_ == nullptr || !counts_->library_only)) {
    records_ = read_plain_zip_directory(pack_length(input_), read_at_input());
  }
  if (records_) {
    if (counts_ != nullptr) ++counts_->directory_reads;
    headers.reserve(records_->size());
    for (const ZipRecord& record : *records_) {
      Header header;
      header.path = clean_path(record.raw_name.c_str());
      header.raw_path = record.raw_name;
      header.directory = record.directory;
      header.regular = !record.directory;
      // As the library has it: a member whose sizes follow its bytes has no
      // size when its record says 0.
      header.claimed = record.descriptor && record.size == 0 ? -1 : record.size;
      header.mtime = record.mtime;
      headers.push_back(std::move(header));
    }
  } else {
    Reader reader(input_);
    if (counts_ != nullptr) ++counts_->directory_reads;
    if (!reader.ok()) {
      *error = reader.message();
      return false;
    }
    archive_entry* entry = nullptr;
    while (true) {
      const int r = next_header(reader.get(), &entry);
      if (r == ARCHIVE_EOF) break;
      // A warning is about the name's character set; the bytes still serve.
      if (r < ARCHIVE_WARN) {
        *error = reader.message();
        return false;
      }
      Header header;
      header.path = entry_path(entry);
      header.raw_path = raw_entry_path(entry);
      const mode_t type = archive_entry_filetype(entry);
      header.directory = type == AE_IFDIR ||
                         (!header.path.empty() && header.path.back() == '/');
      header.regular = type == AE_IFREG && !header.directory;
      header.encrypted = archive_entry_is_encrypted(entry) != 0;
      if (archive_entry_size_is_set(entry)) {
        header.claimed = archive_entry_size(entry);
      }
      header.mtime = static_cast<int64_t>(archive_entry_mtime(entry));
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

  std::optional<std::unordered_set<std::string>> flagged;
  if (tree_ && walk == nullptr && kind_of(input_) == PackKind::kZip) {
    if (records_) {
      flagged.emplace();
      for (const ZipRecord& record : *records_)
        if (record.utf8_flag) flagged->insert(record.raw_name);
    } else {
      flagged = utf8_flagged_names(input_);
    }
  }

  // What the view lists: ordinary files right in that folder, dot files
  // left out (hidden, as on the host), the first of equal names kept.
  std::unordered_set<std::string> names;
  for (size_t i = 0; i < headers.size() && members_.size() < kMaxMembers; ++i) {
    const Header& header = headers[i];
    if (header.path.compare(0, prefix.size(), prefix) != 0) continue;
    std::string name = header.path.substr(prefix.size());
    if (tree_ && header.directory && !name.empty() &&
        first_component(name) != kMacMetadataFolder &&
        !has_hidden_component(name)) {
      while (!name.empty() && name.back() == '/') name.pop_back();
      if (!name.empty()) folders_.insert(name);
      continue;
    }
    if (!header.regular) continue;
    const bool nested = name.find('/') != std::string::npos;
    if (name.empty() || (nested && !tree_) ||
        (tree_ && first_component(name) == kMacMetadataFolder) ||
        has_hidden_component(name) || !names.insert(name).second)
      continue;
    Member member;
    member.utf8 =
        flagged ? flagged->count(header.raw_path) != 0 : reads_as_utf8(name);
    member.name = std::move(name);
    member.path = header.path;
    member.index = i;
    member.size = std::max<int64_t>(header.claimed, 0);
    member.mtime = header.mtime;
    members_.push_back(std::move(member));
  }

  // Every listed member is unpacked once, in stored order, to learn its
  // true size and to find damage before the screen is touched. The caps
  // count the bytes decompression gives, whatever the headers claim. A
  // member that does not unpack is still listed, and says why when opened.
  int64_t total = 0;
  bool budget_spent = false;
  // Each fatal error costs a new reading to the member after it; past a
  // few, the rest of such a pack is not worth the time.
  int fatal_errors = 0;
  int64_t kept_room = kKeptBytes;
  const std::string too_big =
      "unpacks to more than " + size_text(limits_.member_bytes);
  const std::string budget_passed =
      "the pack unpacks to more than " + size_text(limits_.total_bytes);
  const auto held_too_much = [](const BudgetShare* share) {
    return "more than " + size_text(share->reading_bytes()) +
           " to hold at once with the packs it lies in";
  };
  // A survey's members are unpacked ahead on threads, those the caps let it
  // reach when each gives what its record says (whole members give exactly
  // that, and the others are read again through the library below), up to
  // kMostSurveyedDirectly each.
  if (records_ && walk == nullptr) {
    std::vector<size_t> places;
    int64_t claimed_total = 0;
    for (size_t place = 0; place < members_.size(); ++place) {
      const int64_t claimed =
          std::max<int64_t>(headers[members_[place].index].claimed, 0);
      if (claimed > limits_.member_bytes) continue;
      if (claimed > limits_.total_bytes - claimed_total) break;
      claimed_total += claimed;
      if (claimed <= kMostSurveyedDirectly) places.push_back(place);
    }
    read_ahead(places);
  }
  // A walk reads its members directly on its own thread.
  std::unique_ptr<ZipMemberReader> direct_reader;
  if (records_ && walk != nullptr)
    direct_reader = std::make_unique<ZipMemberReader>();
  std::vector<uint8_t> direct;
  // A walk's member: its bytes, or none with the reason.
  PackMember met;
  const auto hand_over = [&](Member& member) {
    met.path = member.path;
    met.mtime = member.mtime;
    met.unreadable = member.unreadable;
    if (!met.unreadable.empty()) met.bytes.clear();
    walk->member(met);
    met = {};
  };
  for (size_t place = 0; place < members_.size(); ++place) {
    Member& member = members_[place];
    const Header& header = headers[member.index];
    // A walk's budget is the one its counts keep, shared with the walks of
    // the packs within it.
    if (walk != nullptr && counts_ != nullptr) {
      total = counts_->bytes_unpacked;
      if (total > limits_.total_bytes) budget_spent = true;
    }
    // A walk may want only the start of a member; the rest is not read.
    int64_t wanted = limits_.member_bytes;
    if (walk != nullptr) {
      wanted = walk->wanted(member.path);
      if (wanted < 0) continue;
      wanted = std::min(wanted, limits_.member_bytes);
    }
    const bool may_cut = wanted < limits_.member_bytes;
    const int64_t claimed =
        may_cut ? std::min(header.claimed, wanted) : header.claimed;
    const auto skip = [&](std::string why) {
      member.unreadable = std::move(why);
      if (walk != nullptr) hand_over(member);
    };
    if (budget_spent) {
      skip(budget_passed);
      continue;
    }
    if (fatal_errors > kMaxFatalErrors) {
      skip("not examined: too much damage before it");
      continue;
    }
    if (header.encrypted) {
      skip("encrypted");
      continue;
    }
    if (claimed > limits_.member_bytes) {
      skip(too_big);
      continue;
    }
    if (claimed > limits_.total_bytes - total) {
      budget_spent = true;
      skip(budget_passed);
      continue;
    }
    // A member read directly that is not whole is read again through the
    // library, which tells what is wrong with it.
    // A walk's member wanted whole is read directly once its share holds
    // its bytes.
    bool read_directly = false;
    const bool walk_directly =
        direct_reader && claimed == header.claimed &&
        direct_bytes_held((*records_)[member.index]) <= kWalkDirectBytes;
    if (records_ && walk == nullptr) read_directly = take_ahead(place, &direct);
    const auto through_library = [&] {
      archive_entry* entry = header_at(member.index);
      return entry != nullptr && entry_path(entry) == member.path;
    };
    if (!read_directly && !walk_directly && !through_library()) {
      *error = "the pack changed while it was read";
      return false;
    }
    const int64_t limit =
        std::min(limits_.member_bytes, limits_.total_bytes - total);
    const bool cut_at_wanted = may_cut && wanted < limit;
    // Small members are kept from the survey until first opened, so that
    // the catalogue's scan that follows needs no new reading of the pack.
    auto kept = std::make_shared<std::vector<uint8_t>>();
    // In a tree, what is kept is held in the stack's budget, as it comes.
    int64_t kept_held = 0;
    const auto hold_kept = [&](int64_t bytes) {
      if (stack_share_ && !stack_share_->try_take(bytes - kept_held))
        return false;
      kept_held = bytes;
      return true;
    };
    bool keep = walk == nullptr && header.claimed >= 0 &&
                header.claimed <= kept_room && hold_kept(header.claimed);
    if (keep) kept->reserve(static_cast<size_t>(header.claimed));
    // A walk's member is held from the share of bytes in flight, what its
    // header claims first, and more as more comes.
    const int64_t most = cut_at_wanted ? wanted : limit;
    BudgetShare* const share =
        walk != nullptr && counts_ != nullptr ? counts_->share : nullptr;
    int64_t taken = 0;
    bool refused = false;
    const auto hold = [&](int64_t bytes) {
      if (share != nullptr && !share->take(bytes - taken)) return false;
      taken = bytes;
      met.bytes.reserve(static_cast<size_t>(taken));
      return true;
    };
    if (walk != nullptr && !hold(std::clamp<int64_t>(claimed, 0, most))) {
      skip(held_too_much(share));
      continue;
    }
    if (walk_directly) {
      read_directly =
          direct_reader->unpack((*records_)[member.index], read_at_input(),
                                input_.bytes.get(), &direct);
      if (!read_directly && !through_library()) {
        *error = "the pack changed while it was read";
        return false;
      }
    }
    if (read_directly && counts_ != nullptr) ++counts_->members_read_directly;
    const auto sink = [&](const uint8_t* data, size_t count) {
      if (walk != nullptr && !refused) {
        const auto need = static_cast<int64_t>(met.bytes.size() + count);
        if (need > taken && !hold(std::min(std::max(need, taken * 2), most))) {
          refused = true;
          met.bytes = {};
        } else {
          met.bytes.insert(met.bytes.end(), data, data + count);
        }
      }
      if (!keep) return;
      const auto grown = static_cast<int64_t>(kept->size() + count);
      keep = grown <= kept_room && (grown <= kept_held || hold_kept(grown));
      if (keep) kept->insert(kept->end(), data, data + count);
    };
    UnpackResult result;
    if (!read_directly) {
      result = unpack(cursor_->get(), most, scratch_, sink);
    } else if (walk == nullptr) {
      // The same as the sink, whose blocks only copy here: the member is
      // kept whole or not at all.
      result.produced = static_cast<int64_t>(direct.size());
      if (result.produced > most) {
        result.how = Unpacked::kTooBig;
      } else if (keep) {
        keep = result.produced <= kept_room &&
               (result.produced <= kept_held || hold_kept(result.produced));
        if (keep) *kept = std::move(direct);
      }
    } else {
      // A walk's member, held already in its share at its whole size.
      result.produced = static_cast<int64_t>(direct.size());
      met.bytes = std::move(direct);
    }
    direct.clear();
    if (counts_ != nullptr) counts_->bytes_unpacked += result.produced;
    // What a member gave counts whether or not it was whole, so that a
    // pack of lying members cannot make the survey unpack without end.
    total += result.produced;
    switch (result.how) {
      case Unpacked::kWhole:
        member.size = result.produced;
        member.unreadable.clear();
        if (keep) {
          kept_room -= result.produced;
          kept_held -= result.produced;
          kept_.emplace(member.index, std::move(kept));
        }
        break;
      case Unpacked::kTooBig:
        if (cut_at_wanted) {
          met.cut = true;
          member.unreadable.clear();
          break;
        }
        member.unreadable =
            total > limits_.total_bytes ? budget_passed : too_big;
        break;
      case Unpacked::kUnsupported:
        member.unreadable =
            "cannot be unpacked: " + one_line(cursor_->message().c_str());
        break;
      case Unpacked::kDamaged:
        member.unreadable = "damaged: " + one_line(cursor_->message().c_str());
        break;
    }
    // What the stack holds of a member not kept, or beyond what it came to.
    if (stack_share_) stack_share_->give_back(kept_held);
    if (refused) member.unreadable = held_too_much(share);
    if (total > limits_.total_bytes) budget_spent = true;
    if (!result.reader_usable) {
      cursor_.reset();
      ++fatal_errors;
    }
    if (walk != nullptr) hand_over(member);
    if (share != nullptr) share->give_back(taken);
  }
  ahead_.reset();
  for (size_t i = 0; i < members_.size(); ++i) {
    by_name_.emplace(members_[i].name, i);
  }
  return true;
}

void ZipSource::read_ahead(const std::vector<size_t>& places) {
  ahead_.reset();
  std::vector<const ZipRecord*> records;
  records.reserve(places.size());
  for (const size_t place : places)
    records.push_back(&(*records_)[members_[place].index]);
  ahead_places_ = places;
  ahead_from_ = 0;
  ahead_ = std::make_unique<ZipReadAhead>(std::move(records), read_at_input(),
                                          input_.bytes.get(), kReadAheadBytes,
                                          ZipReadAhead::default_threads());
}

bool ZipSource::take_ahead(size_t place, std::vector<uint8_t>* bytes) {
  if (!ahead_) return false;
  const auto from = ahead_places_.begin() + static_cast<ptrdiff_t>(ahead_from_);
  const auto found = std::lower_bound(from, ahead_places_.end(), place);
  if (found == ahead_places_.end() || *found != place) return false;
  const auto k = static_cast<size_t>(found - ahead_places_.begin());
  ahead_from_ = k + 1;
  return ahead_->take(k, bytes);
}

std::shared_ptr<const std::vector<uint8_t>> ZipSource::unpack_member(
    const Member& member) {
  if (records_) {
    // Read directly: from the reading ahead when the members are asked for
    // one after another, as a scan of the folder asks, else alone.
    const auto place = static_cast<size_t>(&member - members_.data());
    std::vector<uint8_t> direct;
    bool whole = take_ahead(place, &direct);
    if (!whole && last_unpacked_ != kNone && place > last_unpacked_ &&
        place - last_unpacked_ <= 4) {
      std::vector<size_t> places;
      for (size_t next = place; next < members_.size(); ++next) {
        const Member& m = members_[next];
        const auto held = held_.find(next);
        if (m.unreadable.empty() && kept_.count(m.index) == 0 &&
            (held == held_.end() || held->second.expired()))
          places.push_back(next);
      }
      read_ahead(places);
      whole = take_ahead(place, &direct);
    } else if (!whole) {
      ZipMemberReader reader;
      whole = reader.unpack((*records_)[member.index], read_at_input(),
                            input_.bytes.get(), &direct);
    }
    last_unpacked_ = place;
    if (whole && static_cast<int64_t>(direct.size()) == member.size) {
      if (counts_ != nullptr) {
        counts_->bytes_unpacked += member.size;
        ++counts_->members_read_directly;
      }
      return std::make_shared<const std::vector<uint8_t>>(std::move(direct));
    }
  }
  archive_entry* entry = header_at(member.index);
  if (entry == nullptr || entry_path(entry) != member.path) return nullptr;
  // The size found by the survey is the cap now: the pack may have been
  // rewritten since, and must not grow past its budget.
  auto bytes = std::make_shared<std::vector<uint8_t>>();
  bytes->reserve(static_cast<size_t>(member.size));
  const UnpackResult result =
      unpack(cursor_->get(), member.size, scratch_,
             [&bytes](const uint8_t* data, size_t count) {
               bytes->insert(bytes->end(), data, data + count);
             });
  if (counts_ != nullptr) counts_->bytes_unpacked += result.produced;
  if (!result.reader_usable) cursor_.reset();
  if (result.how != Unpacked::kWhole) return nullptr;
  return bytes;
}

std::unique_ptr<DosStream> ZipSource::open(const std::string& real_name) {
  std::shared_ptr<const std::vector<uint8_t>> bytes = member_bytes(real_name);
  if (!bytes) return nullptr;
  return std::make_unique<MemoryStream>(std::move(bytes));
}

std::shared_ptr<const std::vector<uint8_t>> ZipSource::member_bytes(
    const std::string& real_name) {
  const auto found = by_name_.find(real_name);
  if (found == by_name_.end()) return nullptr;
  const Member& member = members_[found->second];
  if (!member.unreadable.empty()) return nullptr;
  std::shared_ptr<const std::vector<uint8_t>> bytes =
      held_[found->second].lock();
  if (!bytes) {
    if (auto kept = kept_.find(member.index); kept != kept_.end()) {
      bytes = std::move(kept->second);
      kept_.erase(kept);
      // Its holder now holds it: a pack entered holds it in its share.
      if (stack_share_)
        stack_share_->give_back(static_cast<int64_t>(bytes->size()));
    } else if (!changed_) {
      bytes = unpack_member(member);
    }
    if (!bytes) {
      // A member the survey read whole no longer is: the pack was
      // rewritten. No member is read from it again, or each would cost a
      // new reading of the changed pack.
      changed_ = true;
      return nullptr;
    }
    held_[found->second] = bytes;
  }
  return bytes;
}

// The pack within a pack held in `bytes`, read as a tree, a level of the
// stack that `stack` bounds (a new stack when null) whose `share` holds its
// bytes; null with the reason in `error`.
std::unique_ptr<DosSource> open_tree(
    std::shared_ptr<const std::vector<uint8_t>> bytes, std::string* error,
    const ZipLimits& limits, std::shared_ptr<ByteBudget> stack,
    std::unique_ptr<BudgetShare> share);

// One folder of a pack read as a tree: the top, a folder within, or the top
// of a pack within the pack.
class ZipFolderSource : public DosSource {
 public:
  ZipFolderSource(std::shared_ptr<ZipSource> pack, std::string folder)
      : pack_(std::move(pack)), folder_(std::move(folder)) {}

  std::vector<DosSourceFile> list() override {
    std::vector<DosSourceFile> files;
    for (DosLongEntry& entry : pack_->list_folder(folder_)) {
      if (entry.kind != DosLongKind::kFolder)
        files.push_back({std::move(entry.name), entry.size});
    }
    return files;
  }
  std::vector<DosLongEntry> list_long() override {
    return pack_->list_folder(folder_);
  }
  std::unique_ptr<DosStream> open(const std::string& real_name) override {
    return pack_->open(folder_ + real_name);
  }
  std::string why_unreadable(const std::string& real_name) override {
    return pack_->why_unreadable(folder_ + real_name);
  }
  std::unique_ptr<DosSource> enter(const std::string& name,
                                   std::string* why) override {
    const std::string inner = folder_ + name + "/";
    if (pack_->has_folder(inner))
      return std::make_unique<ZipFolderSource>(pack_, inner);
    if (!is_zip_name(name)) {
      *why = "not a folder or a pack";
      return nullptr;
    }
    // The pack within is held in the stack's budget with those around it:
    // when it would take them past it, it is not unpacked (or, kept from
    // the survey, not kept any longer).
    const std::string path = folder_ + name;
    auto share = std::make_unique<BudgetShare>(*pack_->stack());
    const auto too_much = [&] {
      *why = "more than " + size_text(share->reading_bytes()) +
             " to hold at once with the packs it lies in";
      return nullptr;
    };
    const bool kept = pack_->is_kept(path);
    if (!kept && !share->try_take(pack_->size_of(path))) return too_much();
    std::shared_ptr<const std::vector<uint8_t>> bytes =
        pack_->member_bytes(path);
    if (!bytes) {
      *why = pack_->why_unreadable(path);
      if (why->empty()) *why = "cannot be unpacked";
      return nullptr;
    }
    if (kept && !share->try_take(static_cast<int64_t>(bytes->size())))
      return too_much();
    return open_tree(std::move(bytes), why, pack_->limits(), pack_->stack(),
                     std::move(share));
  }

 private:
  std::shared_ptr<ZipSource> pack_;
  std::string folder_;
};

// A pack's source, read as a whole or as a tree; null with the reason.
// A level of a tree's stack holds what `share` of `stack` does.
std::unique_ptr<ZipSource> open_pack(
    PackInput input, std::string* error, const ZipLimits& limits,
    ZipReadCounts* counts, bool tree, const PackWalk* walk = nullptr,
    std::shared_ptr<ByteBudget> stack = nullptr,
    std::unique_ptr<BudgetShare> share = nullptr) {
  auto source =
      std::make_unique<ZipSource>(std::move(input), limits, counts, tree);
  if (stack) source->hold_within(std::move(stack), std::move(share));
  // A zip whose first record is its end record holds no members; the
  // library does not take it for a zip at all.
  char start[4] = {};
  const PackInput& in = source->input();
  bool have_start = false;
  if (in.bytes) {
    have_start = in.bytes->size() >= sizeof start;
    if (have_start) std::memcpy(start, in.bytes->data(), sizeof start);
  } else {
    have_start = read_at(in.fd, 0, start, sizeof start) == 4;
  }
  if (have_start && std::memcmp(start, "PK\x05\x06", 4) == 0) return source;
  // The library turns every header's DOS time into local time, and with TZ
  // unset the C library looks at /etc/localtime again on each conversion:
  // most of the time a big pack took to open. Naming that same zone keeps
  // local time as it was and lets the C library load it once.
  // Once, so that walks on several threads (the index's) never change the
  // environment while another reads it.
  static std::once_flag zone_named;
  std::call_once(zone_named, [] {
    if (std::getenv("TZ") == nullptr) ::setenv("TZ", ":/etc/localtime", 0);
  });
  if (!source->survey(error, walk)) return nullptr;
  return source;
}

std::string ZipSource::why_unreadable(const std::string& real_name) {
  const auto found = by_name_.find(real_name);
  if (found == by_name_.end()) return {};
  const std::string& why = members_[found->second].unreadable;
  if (why.empty() && changed_) return "the pack changed since it was opened";
  return why;
}

// The collection opened by paths. A path is followed through the host's
// folders to the first ordinary file; when that is a pack, the rest is a
// member's path in it, or a member pack's and a path in that.
class CollectionSource : public DosSource {
 public:
  explicit CollectionSource(const ZipLimits& limits) : limits_(limits) {}

  std::vector<DosSourceFile> list() override { return {}; }
  std::vector<DosLongEntry> list_long() override { return {}; }
  bool opens_unlisted() const override { return true; }
  std::string why_unreadable(const std::string& /*real_name*/) override {
    return why_;
  }

  std::unique_ptr<DosStream> open(const std::string& path) override {
    why_.clear();
    size_t end = path.empty() || path[0] != '/' ? 0 : 1;
    for (;;) {
      const size_t slash = path.find('/', end);
      const std::string host = path.substr(0, slash);
      struct stat st;
      if (host.empty() || ::stat(host.c_str(), &st) != 0) {
        why_ = "no longer there";
        return nullptr;
      }
      if (S_ISDIR(st.st_mode) && slash != std::string::npos) {
        end = slash + 1;
        continue;
      }
      if (!S_ISREG(st.st_mode)) {
        why_ = "not an ordinary file";
        return nullptr;
      }
      if (slash == std::string::npos) {
        const int fd = open_regular_file(host, &why_);
        if (fd < 0) return nullptr;
        return make_host_file_stream(fd);
      }
      if (!is_zip_name(host)) {
        why_ = "no longer there";
        return nullptr;
      }
      return open_in_pack(host, clean_path(path.substr(slash + 1).c_str()));
    }
  }

 private:
  // The pack at `key` (the host file's path, then each member pack's path
  // in the one before, '/' between), opened from `input` when not kept.
  std::shared_ptr<ZipSource> pack_at(const std::string& key, PackInput input) {
    for (const auto& [kept_key, pack] : packs_)
      if (kept_key == key) return pack;
    std::shared_ptr<ZipSource> pack =
        open_pack(std::move(input), &why_, limits_, nullptr, true);
    if (!pack) {
      why_ = "damaged zip (" + why_ + ")";
      return nullptr;
    }
    packs_.emplace_back(key, pack);
    return pack;
  }

  std::unique_ptr<DosStream> open_in_pack(const std::string& zip,
                                          std::string rest) {
    // Only the chain of packs that leads to the piece opened last is kept.
    if (packs_.empty() || packs_.front().first != zip) {
      packs_.clear();
      std::string why_not;
      const int fd = open_regular_file(zip, &why_not);
      if (fd < 0) {
        why_ = zip + ": " + why_not;
        return nullptr;
      }
      PackInput input;
      input.fd = fd;
      input.kind = pack_kind_for_name(zip);
      if (!pack_at(zip, std::move(input))) return nullptr;
    }
    std::string key = zip;
    std::shared_ptr<ZipSource> pack = packs_.front().second;
    for (size_t depth = 0;; ++depth) {
      if (const std::string* name = pack->name_of_path(rest)) {
        std::unique_ptr<DosStream> stream = pack->open(*name);
        if (!stream) why_ = pack->why_unreadable(*name);
        return stream;
      }
      const std::string inner = pack->pack_holding(rest);
      if (inner.empty() || depth >= kMaxPackDepth) {
        why_ =
            inner.empty() ? "no longer in its pack" : "packs nested too deep";
        return nullptr;
      }
      key += "/" + inner;
      const bool kept =
          std::any_of(packs_.begin(), packs_.end(),
                      [&](const auto& p) { return p.first == key; });
      PackInput input;
      if (!kept) {
        input.bytes = pack->member_bytes(*pack->name_of_path(inner));
        if (!input.bytes) {
          why_ = pack->why_unreadable(*pack->name_of_path(inner));
          if (why_.empty()) why_ = "cannot be unpacked";
          return nullptr;
        }
        // A pack kept deeper than this one is of another chain.
        while (packs_.size() > depth + 1) packs_.pop_back();
      }
      pack = pack_at(key, std::move(input));
      if (!pack) return nullptr;
      rest = rest.substr(inner.size() + 1);
    }
  }

  // Packs within packs that a path may go through, as the folder view's
  // depth allows.
  static constexpr size_t kMaxPackDepth = 32;
  ZipLimits limits_;
  std::vector<std::pair<std::string, std::shared_ptr<ZipSource>>> packs_;
  std::string why_;
};

}  // namespace

std::unique_ptr<DosSource> make_collection_source(const ZipLimits& limits) {
  return std::make_unique<CollectionSource>(limits);
}

namespace {

// The pack in the host file at `path`: an ordinary file only, opened without
// blocking on a FIFO.
std::unique_ptr<ZipSource> open_pack_file(
    const std::string& path, std::string* error, const ZipLimits& limits,
    ZipReadCounts* counts, bool tree,
    std::shared_ptr<ByteBudget> stack = nullptr) {
  std::string why_not;
  const int fd = open_regular_file(path, &why_not);
  if (fd < 0) {
    *error = path + ": " + why_not;
    return nullptr;
  }
  std::string why;
  PackInput input;
  input.fd = fd;
  std::unique_ptr<BudgetShare> share;
  if (stack) share = std::make_unique<BudgetShare>(*stack);
  input.kind = pack_kind_for_name(path);
  std::unique_ptr<ZipSource> source =
      open_pack(std::move(input), &why, limits, counts, tree, nullptr,
                std::move(stack), std::move(share));
  if (!source) *error = path + ": damaged zip (" + why + ")";
  return source;
}

// The budget of a stack of packs entered from one on disk.
std::shared_ptr<ByteBudget> new_stack(const ZipLimits& limits) {
  return std::make_shared<ByteBudget>(limits.held_bytes, limits.held_bytes);
}

std::unique_ptr<DosSource> open_tree(
    std::shared_ptr<const std::vector<uint8_t>> bytes, std::string* error,
    const ZipLimits& limits, std::shared_ptr<ByteBudget> stack,
    std::unique_ptr<BudgetShare> share) {
  if (!stack) {
    stack = new_stack(limits);
    share = std::make_unique<BudgetShare>(*stack);
    share->try_take(static_cast<int64_t>(bytes->size()));
  }
  std::string why;
  PackInput input;
  input.bytes = std::move(bytes);
  std::shared_ptr<ZipSource> source =
      open_pack(std::move(input), &why, limits, nullptr, true, nullptr,
                std::move(stack), std::move(share));
  if (!source) {
    *error = "damaged zip (" + why + ")";
    return nullptr;
  }
  return std::make_unique<ZipFolderSource>(std::move(source), "");
}

}  // namespace

bool walk_pack(const std::string& path, const PackWalk& walk,
               std::string* error, const ZipLimits& limits,
               ZipReadCounts* counts) {
  PackInput input;
  input.fd = open_regular_file(path, error);
  if (input.fd < 0) return false;
  input.kind = pack_kind_for_name(path);
  std::string why;
  if (open_pack(std::move(input), &why, limits, counts, true, &walk))
    return true;
  *error = "damaged zip (" + why + ")";
  return false;
}

bool walk_pack(std::shared_ptr<const std::vector<uint8_t>> bytes,
               const PackWalk& walk, std::string* error,
               const ZipLimits& limits, ZipReadCounts* counts) {
  PackInput input;
  input.bytes = std::move(bytes);
  std::string why;
  if (open_pack(std::move(input), &why, limits, counts, true, &walk))
    return true;
  *error = "damaged zip (" + why + ")";
  return false;
}

std::unique_ptr<DosSource> make_zip_source(const std::string& path,
                                           std::string* error,
                                           const ZipLimits& limits,
                                           ZipReadCounts* counts) {
  return open_pack_file(path, error, limits, counts, false);
}

std::unique_ptr<DosSource> make_zip_tree_source(const std::string& path,
                                                std::string* error,
                                                const ZipLimits& limits) {
  std::shared_ptr<ZipSource> source =
      open_pack_file(path, error, limits, nullptr, true, new_stack(limits));
  if (!source) return nullptr;
  return std::make_unique<ZipFolderSource>(std::move(source), "");
}

std::unique_ptr<DosSource> make_zip_tree_source(
    std::shared_ptr<const std::vector<uint8_t>> bytes, std::string* error,
    const ZipLimits& limits) {
  return open_tree(std::move(bytes), error, limits, nullptr, nullptr);
}

}  // namespace pc
