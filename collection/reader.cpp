#include "collection/reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "services/posix_file.h"

namespace collection {

namespace {

// Reads `length` bytes at `offset`; false with the reason when the file
// gives fewer.
bool read_exactly(int fd, int64_t offset, int64_t length,
                  std::vector<uint8_t>* out, std::string* why) {
  out->resize(static_cast<size_t>(length));
  const int64_t got = pc::read_at(fd, offset, out->data(), out->size());
  if (got < 0) {
    *why = std::string("cannot be read: ") + std::strerror(errno);
    return false;
  }
  // The length rests on a size taken before the file was opened, so a short read means the file
  // shrank in between.
  if (got < length) {
    *why = "became shorter while it was read";
    return false;
  }
  return true;
}

// "a/b/c.ans" gives "a/b"; a path without a slash gives an empty string.
std::string parent_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// One zip on disk being read, with every zip in it.
struct ZipReading {
  const ReadLimits& limits;
  FileResult& result;
  // The bytes unpacked so far from the zip on disk: its one budget.
  pc::ZipReadCounts counts;
  // The memory its pieces are laid out in to be sized, one after another.
  std::vector<uint8_t> room;
};

// What `room` keeps between pieces: a piece laid out in more gives it back.
constexpr size_t kRoomKept = size_t{1} << 20;

// Reads the zip whose path in the collection is `zip`: the host file of
// that path when `bytes` is null, else those bytes, a member of a zip one
// level up from `depth`. False with the reason when it is no zip.
bool read_zip(const std::string& zip,
              std::shared_ptr<const std::vector<uint8_t>> bytes, int depth,
              ZipReading& reading, std::string* damage) {
  const ReadLimits& limits = reading.limits;
  FileResult& r = reading.result;
  pc::PackWalk walk;
  walk.wanted = [&](const std::string& member) -> int64_t {
    const FileKind kind = kind_of_name(member);
    if (kind == FileKind::kOther) return -1;
    if (kind == FileKind::kZip && depth >= limits.zip_depth) {
      r.problems.push_back(
          {zip + "/" + member, "zips nested too deep to open"});
      return -1;
    }
    // A text only too long is kept in part.
    return kind == FileKind::kInfo ? limits.info_bytes : limits.member_bytes;
  };
  walk.member = [&](pc::PackMember& member) {
    const std::string path = zip + "/" + member.path;
    if (!member.unreadable.empty()) {
      r.problems.push_back({path, member.unreadable});
      return;
    }
    const FileKind kind = kind_of_name(member.path);
    if (kind == FileKind::kPiece) {
      PieceRecord piece;
      piece.path = path;
      piece.pack = zip;
      piece.pack_is_zip = true;
      piece.size = static_cast<int64_t>(member.bytes.size());
      piece.mtime = member.mtime;
      piece.facts = piece_facts(member.path, member.bytes.data(),
                                member.bytes.size(), true, &reading.room);
      if (reading.room.capacity() > kRoomKept)
        std::vector<uint8_t>().swap(reading.room);
      r.pieces.push_back(std::move(piece));
    } else if (kind == FileKind::kInfo) {
      r.infos.push_back({path, zip, true,
                         cp437_text(member.bytes.data(), member.bytes.size())});
    } else {
      std::string inner_damage;
      auto inner =
          std::make_shared<const std::vector<uint8_t>>(std::move(member.bytes));
      if (!read_zip(path, std::move(inner), depth + 1, reading, &inner_damage))
        r.problems.push_back({path, inner_damage});
    }
  };
  return bytes ? pc::walk_pack(std::move(bytes), walk, damage, limits,
                               &reading.counts)
               : pc::walk_pack(zip, walk, damage, limits, &reading.counts);
}

}  // namespace

FileResult read_collection_file(const std::string& path, FileKind kind,
                                int64_t size, int64_t mtime_ns,
                                const ReadLimits& limits,
                                pc::ByteBudget* in_flight) {
  FileResult r;
  r.path = path;
  r.kind = kind;
  r.size = size;
  r.mtime_ns = mtime_ns;
  std::optional<pc::ByteBudget> own;
  if (in_flight == nullptr)
    in_flight = &own.emplace(limits.shared_bytes, limits.reading_bytes);
  pc::BudgetShare share(*in_flight);
  if (kind == FileKind::kZip) {
    ZipReading reading{limits, r, {}, {}};
    reading.counts.share = &share;
    read_zip(path, nullptr, 1, reading, &r.damage);
    return r;
  }
  std::string why;
  const int fd = pc::open_regular_file(path, &why);
  if (fd < 0) {
    r.damage = "cannot be opened: " + why;
    return r;
  }
  std::vector<uint8_t> bytes;
  // What is read is held from the budget; both caps are far below a
  // reading's most.
  const int64_t start = kind == FileKind::kInfo || size <= limits.piece_bytes
                            ? 0
                            : size - limits.piece_bytes;
  const int64_t length = kind == FileKind::kInfo
                             ? std::min(size, limits.info_bytes)
                             : size - start;
  if (!share.take(length)) {
    r.damage = "more than " + std::to_string(limits.reading_bytes) +
               " bytes to hold at once";
    ::close(fd);
    return r;
  }
  if (kind == FileKind::kInfo) {
    if (read_exactly(fd, 0, length, &bytes, &why)) {
      r.infos.push_back({path, parent_of(path), false,
                         cp437_text(bytes.data(), bytes.size())});
    } else {
      r.damage = why;
    }
  } else {
    // A huge piece is not art anyone will view whole: its record is what
    // the index wants.
    if (read_exactly(fd, start, length, &bytes, &why)) {
      PieceRecord piece;
      piece.path = path;
      piece.pack = parent_of(path);
      piece.size = size;
      piece.mtime = mtime_ns / 1'000'000'000;
      const size_t slash = path.rfind('/');
      piece.facts = piece_facts(
          slash == std::string::npos ? path : path.substr(slash + 1),
          bytes.data(), bytes.size(), start == 0);
      r.pieces.push_back(std::move(piece));
    } else {
      r.damage = why;
    }
  }
  ::close(fd);
  return r;
}

}  // namespace collection
