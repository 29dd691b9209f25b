#include "collection/reader.h"

#include <archive.h>
#include <archive_entry.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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
  if (got < length) {
    *why = "became shorter while it was read";
    return false;
  }
  return true;
}

std::string parent_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string size_text(int64_t bytes) {
  if (bytes >= (int64_t{1} << 20) && bytes % (int64_t{1} << 20) == 0)
    return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

struct ZipContext {
  const ReadLimits& limits;
  int64_t unpacked = 0;  // bytes unpacked so far from the zip on disk
  FileResult* result;
};

void read_archive(const uint8_t* bytes, size_t length, const std::string& zip,
                  int depth, ZipContext* context, std::string* damage);

// Unpacks the current member into `out`, up to the caps. False with the
// reason when it is damaged or too big.
bool unpack_member(archive* a, int64_t cap, ZipContext* context,
                   std::vector<uint8_t>* out, std::string* why) {
  out->clear();
  uint8_t block[64 * 1024];
  for (;;) {
    const la_ssize_t n = archive_read_data(a, block, sizeof block);
    if (n == 0) return true;
    if (n < 0) {
      const char* e = archive_error_string(a);
      *why = e ? e : "cannot be unpacked";
      return false;
    }
    context->unpacked += n;
    if (context->unpacked > context->limits.total_bytes) {
      *why = "the zip unpacks to more than " +
             size_text(context->limits.total_bytes);
      return false;
    }
    if (static_cast<int64_t>(out->size()) + n > cap) {
      *why = "unpacks to more than " + size_text(cap);
      return false;
    }
    out->insert(out->end(), block, block + n);
  }
}

void read_archive(const uint8_t* bytes, size_t length, const std::string& zip,
                  int depth, ZipContext* context, std::string* damage) {
  archive* a = archive_read_new();
  archive_read_support_format_zip(a);
  if (archive_read_open_memory(a, bytes, length) != ARCHIVE_OK) {
    const char* e = archive_error_string(a);
    *damage = e ? e : "not a zip";
    archive_read_free(a);
    return;
  }
  FileResult& r = *context->result;
  std::vector<uint8_t> data;
  for (;;) {
    archive_entry* entry = nullptr;
    const int rc = archive_read_next_header(a, &entry);
    if (rc == ARCHIVE_EOF) break;
    if (rc == ARCHIVE_FATAL || rc == ARCHIVE_RETRY) {
      const char* e = archive_error_string(a);
      *damage = e ? e : "damaged";
      break;
    }
    if (archive_entry_filetype(entry) != AE_IFREG) continue;
    const char* name = archive_entry_pathname(entry);
    if (!name || !*name) continue;
    const std::string member = name;
    const FileKind kind = kind_of_name(member);
    if (kind == FileKind::kOther) continue;
    const std::string path = zip + "/" + member;
    if (kind == FileKind::kZip && depth >= context->limits.zip_depth) {
      r.problems.push_back({path, "zips nested too deep to open"});
      continue;
    }
    const int64_t cap =
        kind == FileKind::kInfo
            ? std::min(context->limits.member_bytes, context->limits.info_bytes)
            : context->limits.member_bytes;
    std::string why;
    if (!unpack_member(a, cap, context, &data, &why)) {
      // A text only too long for the cap is still kept in part.
      if (kind == FileKind::kInfo && data.size() >= static_cast<size_t>(cap) &&
          context->unpacked <= context->limits.total_bytes) {
        why.clear();
      } else {
        r.problems.push_back({path, why});
        continue;
      }
    }
    if (kind == FileKind::kPiece) {
      PieceRecord piece;
      piece.path = path;
      piece.pack = zip;
      piece.pack_is_zip = true;
      piece.size = static_cast<int64_t>(data.size());
      piece.mtime = archive_entry_mtime(entry);
      piece.facts = piece_facts(member, data.data(), data.size());
      r.pieces.push_back(std::move(piece));
    } else if (kind == FileKind::kInfo) {
      r.infos.push_back(
          {path, zip, true, cp437_text(data.data(), data.size())});
    } else {
      std::string inner_damage;
      const std::vector<uint8_t> inner = std::move(data);
      data = {};
      read_archive(inner.data(), inner.size(), path, depth + 1, context,
                   &inner_damage);
      if (!inner_damage.empty()) r.problems.push_back({path, inner_damage});
    }
  }
  archive_read_free(a);
}

}  // namespace

FileResult read_collection_file(const std::string& path, FileKind kind,
                                int64_t size, int64_t mtime_ns,
                                const ReadLimits& limits) {
  FileResult r;
  r.path = path;
  r.kind = kind;
  r.size = size;
  r.mtime_ns = mtime_ns;
  std::string why;
  const int fd = pc::open_regular_file(path, &why);
  if (fd < 0) {
    r.damage = "cannot be opened: " + why;
    return r;
  }
  std::vector<uint8_t> bytes;
  if (kind == FileKind::kZip) {
    if (size > limits.zip_bytes) {
      r.damage = "bigger than " + size_text(limits.zip_bytes) + ", not read";
    } else if (read_exactly(fd, 0, size, &bytes, &why)) {
      ZipContext context{limits, 0, &r};
      read_archive(bytes.data(), bytes.size(), path, 1, &context, &r.damage);
    } else {
      r.damage = why;
    }
  } else if (kind == FileKind::kInfo) {
    if (read_exactly(fd, 0, std::min(size, limits.info_bytes), &bytes, &why)) {
      r.infos.push_back({path, parent_of(path), false,
                         cp437_text(bytes.data(), bytes.size())});
    } else {
      r.damage = why;
    }
  } else {
    // A huge piece is not art anyone will view whole: its record is what
    // the index wants.
    const int64_t start =
        size > limits.piece_bytes ? size - limits.piece_bytes : 0;
    if (read_exactly(fd, start, size - start, &bytes, &why)) {
      PieceRecord piece;
      piece.path = path;
      piece.pack = parent_of(path);
      piece.size = size;
      piece.mtime = mtime_ns / 1'000'000'000;
      const size_t slash = path.rfind('/');
      piece.facts = piece_facts(
          slash == std::string::npos ? path : path.substr(slash + 1),
          bytes.data(), bytes.size());
      if (start > 0) piece.facts.width = piece.facts.height = std::nullopt;
      r.pieces.push_back(std::move(piece));
    } else {
      r.damage = why;
    }
  }
  ::close(fd);
  return r;
}

}  // namespace collection
