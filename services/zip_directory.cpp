#include "services/zip_directory.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <thread>
#include <unordered_map>

#include "services/little_endian.h"

#if PACKVIEW_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace pc {
namespace {

// The records' signatures and fixed sizes (PKWARE's APPNOTE).
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kEnd64Signature = 0x06064b50;
constexpr uint32_t kLocator64Signature = 0x07064b50;
constexpr size_t kLocalSize = 30;
constexpr size_t kCentralSize = 46;
constexpr size_t kEndSize = 22;
constexpr size_t kLocator64Size = 20;
constexpr size_t kEnd64Size = 56;
constexpr size_t kMostComment = 65535;
// A directory bigger than this is left to the library.
constexpr int64_t kMostDirectory = int64_t{64} << 20;
// What is read of a local header at first, beyond its fixed part and name;
// a longer extra field is read again.
constexpr size_t kLocalExtraGuess = 128;
// The packed bytes of members up to this size are read into one buffer kept
// from member to member.
constexpr size_t kKeptPackedBytes = size_t{1} << 20;
// Local headers a thread reads at the least, and the threads at most.
constexpr size_t kHeadersPerThread = 1024;
constexpr unsigned kMostThreads = 8;
// A data descriptor: its optional signature, the CRC and both sizes, of 4
// bytes each or, in a zip64 pack, of 8.
constexpr uint32_t kDescriptorSignature = 0x08074b50;
constexpr int64_t kDescriptorLeast = 12;
constexpr size_t kDescriptorMost = 24;

// General purpose bits: encrypted, data descriptor, strong encryption,
// UTF-8 name, directory encrypted.
constexpr uint16_t kEncrypted = 1u << 0;
constexpr uint16_t kDescriptor = 1u << 3;
constexpr uint16_t kStrong = 1u << 6;
constexpr uint16_t kUtf8 = 1u << 11;
constexpr uint16_t kMasked = 1u << 13;

// Extra fields: zip64 sizes, Info-ZIP's extended timestamp, and those that
// carry nothing read here (owners, a comment's Unicode form, alignment).
constexpr uint16_t kZip64Extra = 0x0001;
constexpr uint16_t kTimestampExtra = 0x5455;
bool harmless_extra(uint16_t id) {
  return id == 0x7875 || id == 0x7855 || id == 0x6375 || id == 0xcafe ||
         id == 0xa220 || id == 0xd935;
}

constexpr uint32_t kAll32 = 0xffffffffu;
constexpr uint16_t kAll16 = 0xffffu;

bool read_exactly(const ZipReadAt& read, int64_t offset, void* buffer,
                  size_t count) {
  return read(offset, buffer, count) == static_cast<int64_t>(count);
}

// Well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool valid_utf8(const std::string& s) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const uint8_t* end = p + s.size();
  while (p < end) {
    const uint8_t c = *p;
    size_t n = 0;
    uint32_t v = 0;
    if (c < 0x80) {
      ++p;
      continue;
    }
    if (c >= 0xc2 && c <= 0xdf) {
      n = 1;
      v = c & 0x1f;
    } else if (c >= 0xe0 && c <= 0xef) {
      n = 2;
      v = c & 0x0f;
    } else if (c >= 0xf0 && c <= 0xf4) {
      n = 3;
      v = c & 0x07;
    } else {
      return false;
    }
    if (static_cast<size_t>(end - p) <= n) return false;
    for (size_t i = 1; i <= n; ++i) {
      if ((p[i] & 0xc0) != 0x80) return false;
      v = v << 6 | (p[i] & 0x3f);
    }
    if ((n == 2 && (v < 0x800 || (v >= 0xd800 && v <= 0xdfff))) ||
        (n == 3 && (v < 0x10000 || v > 0x10ffff)))
      return false;
    p += n + 1;
  }
  return true;
}

// What the extra fields of a header tell; `plain` false when one of them
// is of a kind not read here, or they do not hold together.
struct Extras {
  bool plain = true;
  bool has_mtime = false;
  int64_t mtime = 0;
  // The zip64 values, in the order the record's full fields ask for them.
  std::vector<uint64_t> zip64;
  bool has_zip64 = false;
};

Extras read_extras(const uint8_t* p, size_t size) {
  Extras extras;
  size_t at = 0;
  while (at < size) {
    if (size - at < 4) {
      extras.plain = false;
      return extras;
    }
    const uint16_t id = le16(p + at);
    const size_t length = le16(p + at + 2);
    const uint8_t* data = p + at + 4;
    if (size - at - 4 < length) {
      extras.plain = false;
      return extras;
    }
    if (id == kZip64Extra) {
      if (extras.has_zip64 || (length % 8 != 0 && length % 8 != 4)) {
        extras.plain = false;
        return extras;
      }
      extras.has_zip64 = true;
      for (size_t i = 0; i + 8 <= length; i += 8)
        extras.zip64.push_back(le64(data + i));
    } else if (id == kTimestampExtra) {
      if (length >= 1 && (data[0] & 1) != 0) {
        if (length < 5 || extras.has_mtime || (data[4] & 0x80) != 0) {
          extras.plain = false;
          return extras;
        }
        extras.has_mtime = true;
        extras.mtime = le32(data + 1);
      }
    } else if (!harmless_extra(id)) {
      extras.plain = false;
      return extras;
    }
    at += 4 + length;
  }
  return extras;
}

// Takes the zip64 value for a field that says it is there (all ones).
bool widen(uint64_t* field, uint32_t all, const Extras& extras, size_t* next) {
  if (*field != all) return true;
  if (*next >= extras.zip64.size()) return false;
  *field = extras.zip64[(*next)++];
  return *field <= static_cast<uint64_t>(INT64_MAX);
}

// A DOS date and time as local time, the way the library turns them.
class DosTimes {
 public:
  int64_t at(uint16_t date, uint16_t time) {
    const uint32_t key = static_cast<uint32_t>(date) << 16 | time;
    const auto found = seen_.find(key);
    if (found != seen_.end()) return found->second;
    std::tm tm{};
    tm.tm_year = ((date >> 9) & 0x7f) + 80;
    tm.tm_mon = ((date >> 5) & 0x0f) - 1;
    tm.tm_mday = date & 0x1f;
    tm.tm_hour = (time >> 11) & 0x1f;
    tm.tm_min = (time >> 5) & 0x3f;
    tm.tm_sec = (time << 1) & 0x3e;
    tm.tm_isdst = -1;
    const auto seconds = static_cast<int64_t>(std::mktime(&tm));
    seen_.emplace(key, seconds);
    return seconds;
  }

 private:
  std::unordered_map<uint32_t, int64_t> seen_;
};

// The central directory's place: where it starts and how many bytes and
// records it has, and where the records after it begin.
struct DirectoryPlace {
  int64_t at = 0;
  int64_t size = 0;
  uint64_t records = 0;
  int64_t ends_at = 0;  // where the end records begin
};

std::optional<DirectoryPlace> find_directory(int64_t length,
                                             const ZipReadAt& read) {
  if (length < static_cast<int64_t>(kEndSize)) return std::nullopt;
  const int64_t tail_at = std::max<int64_t>(
      0, length - static_cast<int64_t>(kEndSize + kMostComment));
  std::vector<uint8_t> tail(static_cast<size_t>(length - tail_at));
  if (!read_exactly(read, tail_at, tail.data(), tail.size()))
    return std::nullopt;
  size_t end = tail.size() - kEndSize + 1;
  while (end-- > 0)
    if (le32(&tail[end]) == kEndSignature) break;
  if (end == static_cast<size_t>(-1)) return std::nullopt;
  const uint8_t* e = &tail[end];
  // The comment must run exactly to the end of the file.
  if (end + kEndSize + le16(e + 20) != tail.size()) return std::nullopt;
  DirectoryPlace place;
  place.ends_at = tail_at + static_cast<int64_t>(end);
  const uint16_t disk = le16(e + 4);
  const uint16_t directory_disk = le16(e + 6);
  uint64_t on_disk = le16(e + 8);
  place.records = le16(e + 10);
  uint64_t size = le32(e + 12);
  uint64_t at = le32(e + 16);
  const bool has_locator =
      end >= kLocator64Size &&
      le32(&tail[end - kLocator64Size]) == kLocator64Signature;
  if (has_locator) {
    const uint8_t* l = &tail[end - kLocator64Size];
    const uint64_t record_at = le64(l + 8);
    if (le32(l + 4) != 0 || le32(l + 16) != 1 ||
        record_at + kEnd64Size + kLocator64Size !=
            static_cast<uint64_t>(place.ends_at))
      return std::nullopt;
    uint8_t r[kEnd64Size];
    if (!read_exactly(read, static_cast<int64_t>(record_at), r, sizeof r) ||
        le32(r) != kEnd64Signature || le64(r + 4) != kEnd64Size - 12 ||
        le32(r + 16) != 0 || le32(r + 20) != 0)
      return std::nullopt;
    on_disk = le64(r + 24);
    place.records = le64(r + 32);
    size = le64(r + 40);
    at = le64(r + 48);
    place.ends_at = static_cast<int64_t>(record_at);
  } else if (disk != 0 || directory_disk != 0) {
    return std::nullopt;
  }
  if (on_disk != place.records || place.records == 0 ||
      size > static_cast<uint64_t>(kMostDirectory) ||
      at + size != static_cast<uint64_t>(place.ends_at))
    return std::nullopt;
  place.at = static_cast<int64_t>(at);
  place.size = static_cast<int64_t>(size);
  return place;
}

// The member's type as its external attributes give it, against its name:
// false when they disagree or name something other than a file or folder.
bool type_agrees(uint8_t system, uint32_t external, bool slash) {
  const uint32_t mode = external >> 16;
  if (system == 3 && (mode & S_IFMT) != 0) {
    if ((mode & S_IFMT) == S_IFDIR) return slash;
    if ((mode & S_IFMT) == S_IFREG) return !slash;
    return false;
  }
  return ((external & 0x10) != 0) == slash || (slash && system == 3);
}

// Checks the local header of `record` against it and finds where its bytes
// start.
bool check_local(ZipRecord& record, uint16_t flags, uint16_t date,
                 uint16_t time, const Extras& central, const ZipReadAt& read) {
  const size_t name_size = record.raw_name.size();
  std::vector<uint8_t> h(kLocalSize + name_size + kLocalExtraGuess);
  const int64_t got = read(record.header_at, h.data(), h.size());
  if (got < static_cast<int64_t>(kLocalSize + name_size)) return false;
  if (le32(h.data()) != kLocalSignature || le16(h.data() + 6) != flags ||
      le16(h.data() + 8) != record.method || le16(h.data() + 10) != time ||
      le16(h.data() + 12) != date || le16(h.data() + 26) != name_size)
    return false;
  // With a data descriptor the local header's CRC and sizes are zero, or
  // those known when it was written, or (sizes) the zip64 mark.
  const bool descriptor = (flags & kDescriptor) != 0;
  const auto zero_or = [&](size_t at, uint64_t value) {
    const uint32_t field = le32(h.data() + at);
    return field == 0 || field == value || (at != 14 && field == kAll32);
  };
  if (descriptor
          ? !zero_or(14, record.crc) ||
                !zero_or(18, static_cast<uint64_t>(record.packed_size)) ||
                !zero_or(22, static_cast<uint64_t>(record.size))
          : le32(h.data() + 14) != record.crc)
    return false;
  if (std::memcmp(h.data() + kLocalSize, record.raw_name.data(), name_size) !=
      0)
    return false;
  const size_t extra_size = le16(h.data() + 28);
  const size_t whole = kLocalSize + name_size + extra_size;
  if (static_cast<int64_t>(whole) > got) {
    if (h.size() >= whole) return false;  // the pack ends in the header
    h.resize(whole);
    if (!read_exactly(read, record.header_at, h.data(), whole)) return false;
  }
  const Extras local =
      read_extras(h.data() + kLocalSize + name_size, extra_size);
  if (!local.plain || local.has_mtime != central.has_mtime ||
      local.mtime != central.mtime)
    return false;
  record.data_at = record.header_at + static_cast<int64_t>(whole);
  if (descriptor) return true;
  uint64_t size = le32(h.data() + 22);
  uint64_t packed = le32(h.data() + 18);
  if (size == kAll32 || packed == kAll32) {
    // A local zip64 field holds both sizes.
    if (local.zip64.size() < 2) return false;
    size = local.zip64[0];
    packed = local.zip64[1];
  }
  if (size != static_cast<uint64_t>(record.size) ||
      packed != static_cast<uint64_t>(record.packed_size))
    return false;
  return true;
}

}  // namespace

std::optional<std::vector<ZipRecord>> read_plain_zip_directory(
    int64_t length, const ZipReadAt& read) {
  const std::optional<DirectoryPlace> place = find_directory(length, read);
  if (!place) return std::nullopt;
  std::vector<uint8_t> directory(static_cast<size_t>(place->size));
  if (!read_exactly(read, place->at, directory.data(), directory.size()))
    return std::nullopt;
  if (place->records > directory.size() / kCentralSize) return std::nullopt;

  struct Pending {
    uint16_t flags, date, time;
    Extras extras;
  };
  std::vector<ZipRecord> records;
  std::vector<Pending> pending;
  records.reserve(place->records);
  pending.reserve(place->records);
  DosTimes times;
  size_t at = 0;
  for (uint64_t i = 0; i < place->records; ++i) {
    if (directory.size() - at < kCentralSize) return std::nullopt;
    const uint8_t* h = &directory[at];
    if (le32(h) != kCentralSignature) return std::nullopt;
    const uint16_t flags = le16(h + 8);
    const size_t name_size = le16(h + 28);
    const size_t extra_size = le16(h + 30);
    const size_t comment_size = le16(h + 32);
    const size_t next =
        at + kCentralSize + name_size + extra_size + comment_size;
    if (next > directory.size() || name_size == 0) return std::nullopt;
    if ((flags & (kEncrypted | kStrong | kMasked)) != 0) return std::nullopt;
    ZipRecord record;
    record.raw_name.assign(reinterpret_cast<const char*>(h + kCentralSize),
                           name_size);
    if (record.raw_name.find('\0') != std::string::npos ||
        record.raw_name.find('\\') != std::string::npos)
      return std::nullopt;
    record.utf8_flag = (flags & kUtf8) != 0;
    if (record.utf8_flag && !valid_utf8(record.raw_name)) return std::nullopt;
    record.directory = record.raw_name.back() == '/';
    if (!type_agrees(h[5], le32(h + 38), record.directory)) return std::nullopt;
    record.method = le16(h + 10);
    if (record.method != 0 && record.method != 8) return std::nullopt;
    record.crc = le32(h + 16);
    record.descriptor = (flags & kDescriptor) != 0;
    Extras extras = read_extras(h + kCentralSize + name_size, extra_size);
    if (!extras.plain) return std::nullopt;
    uint64_t size = le32(h + 24);
    uint64_t packed = le32(h + 20);
    uint64_t header_at = le32(h + 42);
    size_t used = 0;
    if (!widen(&size, kAll32, extras, &used) ||
        !widen(&packed, kAll32, extras, &used) ||
        !widen(&header_at, kAll32, extras, &used))
      return std::nullopt;
    if (le16(h + 34) != 0) return std::nullopt;  // on another disk
    if (record.method == 0 && packed != size) return std::nullopt;
    record.size = static_cast<int64_t>(size);
    record.packed_size = static_cast<int64_t>(packed);
    record.header_at = static_cast<int64_t>(header_at);
    record.mtime =
        extras.has_mtime ? extras.mtime : times.at(le16(h + 14), le16(h + 12));
    records.push_back(std::move(record));
    pending.push_back({flags, le16(h + 14), le16(h + 12), std::move(extras)});
    at = next;
  }
  if (at != directory.size()) return std::nullopt;

  // Stored order is the order of the local headers; each member's bytes end
  // before the next header, the last's before the directory.
  std::vector<size_t> order(records.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return records[a].header_at < records[b].header_at;
  });
  if (records[order[0]].header_at != 0) return std::nullopt;
  // The local headers are read on several threads: one read each.
  std::vector<char> agrees(order.size(), 0);
  const auto check = [&](size_t from, size_t to) {
    for (size_t k = from; k < to; ++k) {
      ZipRecord& record = records[order[k]];
      const Pending& p = pending[order[k]];
      agrees[k] = check_local(record, p.flags, p.date, p.time, p.extras, read);
    }
  };
  const size_t threads = std::min<size_t>(
      std::clamp<unsigned>(std::thread::hardware_concurrency(), 1,
                           kMostThreads),
      (order.size() + kHeadersPerThread - 1) / kHeadersPerThread);
  if (threads <= 1) {
    check(0, order.size());
  } else {
    std::vector<std::thread> checkers;
    for (size_t t = 0; t < threads; ++t)
      checkers.emplace_back(check, order.size() * t / threads,
                            order.size() * (t + 1) / threads);
    for (std::thread& checker : checkers) checker.join();
  }
  std::vector<ZipRecord> sorted;
  sorted.reserve(records.size());
  for (size_t k = 0; k < order.size(); ++k) {
    ZipRecord& record = records[order[k]];
    if (!agrees[k]) return std::nullopt;
    const int64_t limit =
        k + 1 < order.size() ? records[order[k + 1]].header_at : place->at;
    const int64_t descriptor = record.descriptor ? kDescriptorLeast : 0;
    if (record.data_at > limit ||
        record.packed_size > limit - record.data_at - descriptor)
      return std::nullopt;
    sorted.push_back(std::move(record));
  }
  return sorted;
}

namespace {

// Whether the data descriptor after the member's bytes says what the
// directory does.
bool descriptor_agrees(const ZipRecord& record, const ZipReadAt& read,
                       const std::vector<uint8_t>* pack) {
  uint8_t d[kDescriptorMost] = {};
  const int64_t at = record.data_at + record.packed_size;
  int64_t got = 0;
  if (pack != nullptr) {
    if (at > static_cast<int64_t>(pack->size())) return false;
    got = std::min<int64_t>(static_cast<int64_t>(pack->size()) - at,
                            static_cast<int64_t>(sizeof d));
    std::memcpy(d, pack->data() + at, static_cast<size_t>(got));
  } else {
    got = read(at, d, sizeof d);
  }
  const auto agrees = [&](size_t from, bool wide) {
    const size_t need = from + (wide ? 20 : 12);
    if (got < static_cast<int64_t>(need) || le32(d + from) != record.crc)
      return false;
    const uint64_t packed = wide ? le64(d + from + 4) : le32(d + from + 4);
    const uint64_t size = wide ? le64(d + from + 12) : le32(d + from + 8);
    return packed == static_cast<uint64_t>(record.packed_size) &&
           size == static_cast<uint64_t>(record.size);
  };
  const bool signed_ = le32(d) == kDescriptorSignature;
  return (signed_ && (agrees(4, false) || agrees(4, true))) ||
         agrees(0, false) || agrees(0, true);
}

}  // namespace

struct ZipMemberReader::State {
#if PACKVIEW_HAVE_LIBDEFLATE
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  ~State() {
    if (decompressor != nullptr) libdeflate_free_decompressor(decompressor);
  }
#endif
  std::vector<uint8_t> packed;
};

ZipMemberReader::ZipMemberReader() : state_(std::make_unique<State>()) {}
ZipMemberReader::~ZipMemberReader() = default;

bool ZipMemberReader::available() { return PACKVIEW_HAVE_LIBDEFLATE != 0; }

bool ZipMemberReader::unpack(const ZipRecord& record, const ZipReadAt& read,
                             const std::vector<uint8_t>* pack,
                             std::vector<uint8_t>* out) {
  out->clear();
#if PACKVIEW_HAVE_LIBDEFLATE
  if (state_->decompressor == nullptr) return false;
  const auto packed_size = static_cast<size_t>(record.packed_size);
  if (pack != nullptr &&
      (record.data_at < 0 || record.data_at + record.packed_size >
                                 static_cast<int64_t>(pack->size())))
    return false;
  if (record.descriptor && !descriptor_agrees(record, read, pack)) return false;
  bool whole = false;
  if (record.method == 0) {
    // Stored: read straight into place, with no copy of its own.
    if (record.packed_size != record.size) return false;
    out->resize(packed_size);
    if (pack != nullptr) {
      if (packed_size != 0)
        std::memcpy(out->data(), pack->data() + record.data_at, packed_size);
      whole = true;
    } else {
      whole = read_exactly(read, record.data_at, out->data(), packed_size);
    }
  } else {
    const uint8_t* packed = nullptr;
    if (pack != nullptr) {
      packed = pack->data() + record.data_at;
    } else {
      state_->packed.resize(packed_size);
      if (!read_exactly(read, record.data_at, state_->packed.data(),
                        packed_size))
        return false;
      packed = state_->packed.data();
    }
    out->resize(static_cast<size_t>(record.size));
    size_t used = 0;
    size_t made = 0;
    whole = libdeflate_deflate_decompress_ex(
                state_->decompressor, packed, packed_size, out->data(),
                out->size(), &used, &made) == LIBDEFLATE_SUCCESS &&
            used == packed_size && made == out->size();
    // A big member's packed bytes are not kept for the next.
    if (state_->packed.capacity() > kKeptPackedBytes)
      std::vector<uint8_t>().swap(state_->packed);
  }
  if (whole && libdeflate_crc32(0, out->data(), out->size()) == record.crc)
    return true;
#else
  (void)record;
  (void)read;
  (void)pack;
#endif
  out->clear();
  return false;
}

}  // namespace pc
