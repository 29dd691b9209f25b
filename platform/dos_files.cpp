/*
 * Serves DOS-style file calls, such as search, open, read and seek, from whichever DosSource is
 * current. The source is listed lazily, once for short names and once for long ones, and both
 * lists are dropped when another source is shown. Entering a folder or pack puts the current
 * source on a stack, and leaving takes it back. Both ways of opening end in one handle table,
 * which a change of source does not touch. Failures come back as -1, some with a reason in
 * open_failure_.
 */
#include "platform/dos_files.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/dos_names.h"
#include "platform/pc.h"

namespace pc {
namespace {

// DOS gives handles 0-4 to its standard devices and has room for 255.
constexpr int kFirstHandle = 5;
constexpr int kHandleLimit = 255;
constexpr unsigned kMaxReadCount = 65535;
// Searches that the program started and never ran to their end.
constexpr size_t kMaxSearches = 64;
constexpr uint8_t kEndOfFile = 0x1A;  // Ctrl-Z ends a text-mode file
// Folders and packs entered one within another. Each pack within a pack is
// held in memory under the caps of one pack; the depth bounds their sum.
constexpr size_t kMaxDepth = 32;

// What the view shows until the host sets a source: nothing.
class EmptySource : public DosSource {
 public:
  std::vector<DosSourceFile> list() override { return {}; }
  std::unique_ptr<DosStream> open(const std::string& /*real_name*/) override {
    return nullptr;
  }
};

}  // namespace

std::vector<DosLongEntry> DosSource::list_long() {
  std::vector<DosLongEntry> entries;
  for (DosSourceFile& file : list()) {
    const bool utf8 = reads_as_utf8(file.real_name);
    entries.push_back(
        {std::move(file.real_name), DosLongKind::kFile, file.size, utf8});
  }
  return entries;
}

// The default for a source with nothing to enter. The reason is written unchecked, so why must not
// be null.
std::unique_ptr<DosSource> DosSource::enter(const std::string& /*name*/,
                                            std::string* why) {
  *why = "not a folder or a pack";
  return nullptr;
}

struct DosFiles::Handle {
  std::unique_ptr<DosStream> stream;
  int64_t position = 0;  // in the file's bytes, before any translation
  bool text = false;
};

// source_ holds an object from the start, and show_source puts an EmptySource in place of null, so
// the other methods use it unchecked.
DosFiles::DosFiles() : source_(std::make_unique<EmptySource>()) {}
DosFiles::~DosFiles() = default;

void DosFiles::set_source(std::unique_ptr<DosSource> source) {
  outer_.clear();
  show_source(std::move(source));
}

// Searches go with the lists, since an ffblk resumes by its index in entries_; a findnext carried
// over from the old source returns -1. Open handles are left alone.
void DosFiles::show_source(std::unique_ptr<DosSource> source) {
  source_ = source ? std::move(source) : std::make_unique<EmptySource>();
  listed_ = false;
  entries_.clear();
  by_short_name_.clear();
  by_real_name_.clear();
  searches_.clear();
  long_listed_ = false;
  long_entries_.clear();
  long_by_name_.clear();
  update_path();
}

void DosFiles::set_label(const std::string& label) {
  label_ = label;
  update_path();
}

void DosFiles::update_path() {
  path_ = label_;
  for (const Level& level : outer_) path_ += "/" + level.entered;
}

std::string DosFiles::collection_path(const std::string& name) const {
  if (source_->opens_unlisted()) return name;
  if (collection_root_.empty()) return {};
  std::string path = collection_root_;
  for (const Level& level : outer_) path += "/" + level.entered;
  return path + "/" + name;
}

const std::vector<DosLongEntry>& DosFiles::long_entries() {
  if (long_listed_) return long_entries_;
  long_listed_ = true;
  long_entries_ = source_->list_long();
  long_by_name_.reserve(long_entries_.size());
  for (size_t i = 0; i < long_entries_.size(); ++i) {
    long_by_name_.emplace(long_entries_[i].name, i);
  }
  return long_entries_;
}

int DosFiles::enter(const std::string& name) {
  open_failure_.clear();
  long_entries();
  const auto found = long_by_name_.find(name);
  if (found == long_by_name_.end() ||
      long_entries_[found->second].kind == DosLongKind::kFile) {
    open_failure_ = "not a folder or a pack";
    return -1;
  }
  // Checked before the source is asked, so no inner pack is opened only to be refused by
  // enter_source.
  if (outer_.size() >= kMaxDepth) {
    open_failure_ = "folders and packs nested too deep";
    return -1;
  }
  std::unique_ptr<DosSource> inner = source_->enter(name, &open_failure_);
  if (!inner) return -1;
  return enter_source(name, std::move(inner));
}

int DosFiles::enter_source(const std::string& name,
                           std::unique_ptr<DosSource> source) {
  if (!source) return -1;
  if (outer_.size() >= kMaxDepth) {
    open_failure_ = "folders and packs nested too deep";
    return -1;
  }
  // The old source must be on the stack before show_source runs, which replaces source_ and builds
  // the path from outer_.
  outer_.push_back({std::move(source_), name});
  show_source(std::move(source));
  return 0;
}

int DosFiles::leave() {
  if (outer_.empty()) return -1;
  // Taken out first, as pop_back destroys the level. The source is listed afresh when next asked
  // for.
  std::unique_ptr<DosSource> up = std::move(outer_.back().source);
  outer_.pop_back();
  show_source(std::move(up));
  return 0;
}

// Handles 5 to 254 can be open, so the table is full at 250.
bool DosFiles::handles_full() const {
  return handles_.size() >= kHandleLimit - kFirstHandle;
}

// A listed name opens unless it is a folder, so a pack can be read as a file; an unlisted one
// needs a source that allows it. Here access and fmode only choose text or binary.
int DosFiles::open_long(const char* name, int access, int fmode) {
  open_failure_.clear();
  if (name == nullptr) return -1;
  long_entries();
  const auto found = long_by_name_.find(name);
  if (found == long_by_name_.end()
          ? !source_->opens_unlisted()
          : long_entries_[found->second].kind == DosLongKind::kFolder)
    return -1;
  // A full handle table is found before a member is unpacked for nothing.
  if (handles_full()) return -1;
  std::unique_ptr<DosStream> stream = source_->open(name);
  if (!stream) {
    open_failure_ = source_->why_unreadable(name);
    return -1;
  }
  return add_handle(std::move(stream), access, fmode);
}

void DosFiles::list_once() {
  if (listed_) return;
  listed_ = true;
  std::vector<DosSourceFile> files = source_->list();
  std::vector<std::string_view> names;
  names.reserve(files.size());
  for (const DosSourceFile& file : files) names.push_back(file.real_name);
  // The names are views into files, so they must be used before the real names are moved out
  // below. The short names run parallel to files.
  std::vector<std::string> short_names = assign_short_names(names);
  entries_.reserve(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    // A file given no short name stays out of the DOS view: neither findfirst nor open reaches it.
    if (short_names[i].empty()) continue;
    entries_.push_back({std::move(files[i].real_name),
                        std::move(short_names[i]), files[i].size});
  }
  by_short_name_.reserve(entries_.size());
  by_real_name_.reserve(entries_.size());
  for (size_t i = 0; i < entries_.size(); ++i) {
    by_short_name_.emplace(entries_[i].short_name, i);
    by_real_name_.emplace(entries_[i].real_name, i);
  }
}

const std::vector<DosEntry>& DosFiles::entries() {
  list_once();
  return entries_;
}

const DosEntry* DosFiles::find_entry(const char* name) {
  list_once();
  const std::string exact(name);
  // A name the view reported wins over a real name spelt the same way; the
  // real name, as given, over a short name in other letter case.
  if (auto it = by_short_name_.find(exact); it != by_short_name_.end()) {
    return &entries_[it->second];
  }
  if (auto it = by_real_name_.find(exact); it != by_real_name_.end()) {
    return &entries_[it->second];
  }
  std::string upper = exact;
  for (char& c : upper) c = dos_upper(c);
  if (auto it = by_short_name_.find(upper); it != by_short_name_.end()) {
    return &entries_[it->second];
  }
  return nullptr;
}

int DosFiles::findfirst(const char* pattern, ffblk* blk, int /*attrib*/) {
  if (pattern == nullptr || blk == nullptr) return -1;
  list_once();
  blk->search_id = 0;
  blk->next_match = 0;
  if (searches_.size() >= kMaxSearches) searches_.erase(searches_.begin());
  const uint32_t id = next_search_id_;
  // Wrapping goes back to 1, so 0, which blk holds until the search is stored, is passed over.
  next_search_id_ = next_search_id_ == UINT32_MAX ? 1 : next_search_id_ + 1;
  searches_[id] = pattern;
  blk->search_id = id;
  return next_match(blk);
}

int DosFiles::findnext(ffblk* blk) {
  if (blk == nullptr) return -1;
  return next_match(blk);
}

// The pattern is tried on the real name, but the short name is reported, which open looks up
// first. A match at index 4 stores 5, where the next call resumes. Reaching the end erases the
// search, so later calls return -1.
int DosFiles::next_match(ffblk* blk) {
  const auto search = searches_.find(blk->search_id);
  if (search == searches_.end()) return -1;
  for (size_t i = blk->next_match; i < entries_.size(); ++i) {
    const DosEntry& entry = entries_[i];
    if (!dos_match(search->second, entry.real_name)) continue;
    const size_t length =
        std::min(entry.short_name.size(), sizeof blk->ff_name - 1);
    std::memcpy(blk->ff_name, entry.short_name.data(), length);
    blk->ff_name[length] = '\0';
    blk->ff_fsize = entry.size;
    blk->next_match = static_cast<uint32_t>(i + 1);
    return 0;
  }
  searches_.erase(search);
  blk->next_match = static_cast<uint32_t>(entries_.size());
  return -1;
}

int DosFiles::open(const char* name, int access, int fmode) {
  open_failure_.clear();
  if (name == nullptr) return -1;
  const DosEntry* entry = find_entry(name);
  if (entry == nullptr) return -1;
  if (handles_full()) return -1;
  std::unique_ptr<DosStream> stream = source_->open(entry->real_name);
  if (!stream) {
    open_failure_ = source_->why_unreadable(entry->real_name);
    return -1;
  }
  return add_handle(std::move(stream), access, fmode);
}

// Gives the lowest free number, so a closed handle's number comes back into use. On failure the
// stream is destroyed with the argument.
int DosFiles::add_handle(std::unique_ptr<DosStream> stream, int access,
                         int fmode) {
  int handle = kFirstHandle;
  while (handle < kHandleLimit && handles_.count(handle) != 0) ++handle;
  if (handle == kHandleLimit) return -1;
  auto open_file = std::make_unique<Handle>();
  open_file->stream = std::move(stream);
  // Binary wins when both flags are given; with neither, fmode decides, and text is the result
  // unless it has O_BINARY_MODE.
  if (access & O_BINARY_MODE) {
    open_file->text = false;
  } else if (access & O_TEXT_MODE) {
    open_file->text = true;
  } else {
    open_file->text = (fmode & O_BINARY_MODE) == 0;
  }
  handles_[handle] = std::move(open_file);
  return handle;
}

int DosFiles::read(int handle, void* buffer, unsigned count) {
  const auto it = handles_.find(handle);
  if (it == handles_.end()) return -1;
  if (count == 0) return 0;
  if (buffer == nullptr) return -1;
  Handle& file = *it->second;
  count = std::min(count, kMaxReadCount);
  uint8_t* out = static_cast<uint8_t*>(buffer);

  if (!file.text) {
    const int64_t got = file.stream->read_at(file.position, out, count);
    if (got < 0) return -1;
    file.position += got;
    bytes_read_ += static_cast<uint64_t>(got);
    return static_cast<int>(got);
  }

  // Text mode: CR LF arrives as LF, and Ctrl-Z ends the file (the position
  // stays on it, so every later read finds the end again). One byte more
  // than needed is read so that a CR can be paired with the LF after it.
  std::vector<uint8_t> raw(count + 1);
  size_t done = 0;
  while (done < count) {
    // For count 2 and the bytes A CR LF B, three are read; A and LF go out, and the position moves
    // by 3.
    const size_t want = count - done + 1;
    const int64_t got = file.stream->read_at(file.position, raw.data(), want);
    if (got < 0) {
      if (done == 0) return -1;
      break;
    }
    if (got == 0) break;
    const size_t have = static_cast<size_t>(got);
    // A full chunk may stop right after a CR, as with CR LF CR for count 2: the second CR is left
    // for the next round, which reads from it again. A full chunk has at least two bytes, so a CR
    // at its start has its neighbour and the round still advances.
    const bool more_follows = have == want;
    size_t used = 0;
    bool ended = false;
    while (used < have && done < count) {
      const uint8_t c = raw[used];
      if (c == kEndOfFile) {
        ended = true;
        break;
      }
      if (c == '\r') {
        if (used + 1 < have) {
          if (raw[used + 1] == '\n') {
            out[done++] = '\n';
            used += 2;
            continue;
          }
        } else if (more_follows) {
          break;  // the byte after this CR is in the next chunk
        }
      }
      out[done++] = c;
      ++used;
    }
    // Counts raw bytes used, not bytes delivered, so the extra byte is read again and Ctrl-Z is
    // not stepped over.
    file.position += static_cast<int64_t>(used);
    if (ended || !more_follows) break;
  }
  bytes_read_ += done;
  return static_cast<int>(done);
}

// Offsets count raw bytes, in text mode too. A position past the end is accepted; one before the
// start is not: in a file of 100 bytes, -128 from the end gives -28, so the call returns -1 and
// the position stays.
int64_t DosFiles::lseek(int handle, int64_t offset, int whence) {
  const auto it = handles_.find(handle);
  if (it == handles_.end()) return -1;
  Handle& file = *it->second;
  int64_t base = 0;
  switch (whence) {
    case SEEK_FROM_START:
      base = 0;
      break;
    case SEEK_FROM_CURRENT:
      base = file.position;
      break;
    case SEEK_FROM_END:
      base = file.stream->length();
      if (base < 0) return -1;
      break;
    default:
      return -1;
  }
  // Both bases are never negative, so neither sum can overflow.
  if (offset < 0 ? base + offset < 0 : base > INT64_MAX - offset) return -1;
  file.position = base + offset;
  return file.position;
}

// Raw bytes: text reads can deliver fewer, as CR LF shrinks to one byte and Ctrl-Z ends the file
// early.
int64_t DosFiles::filelength(int handle) {
  const auto it = handles_.find(handle);
  if (it == handles_.end()) return -1;
  return it->second->stream->length();
}

// Erasing the entry destroys the stream; a second close of the number returns -1 unless an open
// has taken it again.
int DosFiles::close(int handle) { return handles_.erase(handle) != 0 ? 0 : -1; }

}  // namespace pc
