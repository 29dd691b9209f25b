// The file side of the loaders: a file's bytes read once, its kind told, its
// record found, and the loader called over memory.
#include "art/read_art.h"

#include <algorithm>
#include <optional>
#include <string>

#include "art/ansi_decoder.h"
#include "art/art.h"
#include "art/sauce.h"
#include "platform/pc.h"

namespace art {

namespace {

// The most that one DOS read delivers.
constexpr size_t kDosReadMax = 65535;

// A file that did not open. The reason, when the platform gave one (a zip
// member that is encrypted or damaged), is the notice; the cells stay as a
// file that could not be read leaves them.
LoadedArt not_opened(std::string_view why, const ArtRequest& request,
                     AnsiState& state, ArtBuffer buffer) {
  LoadedArt art = load({}, request.kind, request.mode, state, buffer);
  if (!why.empty()) {
    art.notice = "cannot be shown: " + std::string(why);
    art.unreadable = true;
  }
  return art;
}

// The record of a file from its last 128 bytes; a default one when they
// cannot be read.
SauceInfo far_record(ArtReader& reader, int64_t length) {
  uint8_t record[kSauceRecordBytes];
  if (length < kSauceRecordBytes ||
      reader.read_at(length - kSauceRecordBytes, record, sizeof record) !=
          kSauceRecordBytes)
    return {};
  return read_sauce(record, sizeof record);
}

// Reads up to `count` bytes from the start, in as many reads as it takes;
// a read that gives nothing ends it.
size_t read_start(ArtReader& reader, uint8_t* to, size_t count) {
  size_t got = 0;
  while (got < count) {
    const int64_t r =
        reader.read_at(static_cast<int64_t>(got), to + got, count - got);
    if (r <= 0) break;
    got += std::min(static_cast<size_t>(r), count - got);
  }
  return got;
}

// Classic ANSI and BIN: the bytes the classic decoding takes and no more,
// BIN straight into the buffer.
LoadedArt read_classic(ArtReader& reader, int64_t length,
                       const ArtRequest& request, AnsiState& state,
                       ArtBuffer buffer) {
  const size_t most = source_bytes_for(request.kind, request.mode);
  LoadedArt art;
  if (request.kind == ArtKind::kBin) {
    // Whatever length the file claims: a short file gives what it has.
    if (buffer.cells != nullptr)
      read_start(reader, buffer.cells, std::min(buffer.bytes, most));
    art = load({}, request.kind, request.mode, state, buffer);
  } else {
    const size_t wanted = static_cast<size_t>(
        std::min<int64_t>(length, static_cast<int64_t>(most)));
    ArtSource source;
    if (length > 0) source.file_length = static_cast<uint64_t>(length);
    uint8_t* bytes = wanted > 0 ? reader.allocate(wanted) : nullptr;
    if (bytes != nullptr) {
      source.bytes = bytes;
      source.length = read_start(reader, bytes, wanted);
      if (source.file_length <= source.length) source.file_length = 0;
    }
    art = load(source, request.kind, request.mode, state, buffer);
    if (bytes != nullptr) reader.release(bytes);
  }
  if (request.record_wanted) art.sauce = far_record(reader, length);
  return art;
}

}  // namespace

LoadedArt read_art(ArtReader* reader, std::string_view why_not_open,
                   const ArtRequest& request, AnsiState& state,
                   ArtBuffer buffer) {
  if (reader == nullptr)
    return not_opened(why_not_open, request, state, buffer);
  const int64_t length = std::max<int64_t>(reader->length(), 0);
  if (request.mode == DecoderMode::kClassic && is_classic_kind(request.kind))
    return read_classic(*reader, length, request, state, buffer);

  // The whole file up to what the standard loaders take; nothing is had
  // from an empty file, one there is no memory for, or one that gives no
  // byte.
  const size_t size = static_cast<size_t>(
      std::min<int64_t>(length, static_cast<int64_t>(kStandardMaxBytes)));
  uint8_t* bytes = size > 0 ? reader->allocate(size) : nullptr;
  size_t got = bytes != nullptr ? read_start(*reader, bytes, size) : 0;
  ArtSource source;
  ArtKind kind = request.kind;
  if (got > 0) {
    source.bytes = bytes;
    // A file longer than what was read has its record at the far end, and
    // all that was read is art. Otherwise, after a short read too, the
    // bytes that arrived are taken as the whole file.
    if (got == size && static_cast<int64_t>(size) < length)
      source.far_record = far_record(*reader, length);
    kind = kind_for_content(
        bytes, got,
        source.far_record ? *source.far_record : read_sauce(bytes, got), kind);
    // Classic mode takes a file its bytes show to be ANSI or BIN as far as
    // its own decoding goes.
    if (request.mode == DecoderMode::kClassic && is_classic_kind(kind)) {
      got = std::min(got, source_bytes_for(kind, request.mode));
      source.far_record.reset();
    }
    source.length = got;
    if (length > static_cast<int64_t>(got))
      source.file_length = static_cast<uint64_t>(length);
  }
  LoadedArt art = load(source, kind, request.mode, state, buffer);
  if (request.record_wanted && art.decoding == DecoderMode::kClassic)
    art.sauce = far_record(*reader, length);
  if (request.keep_bytes &&
      (kind == ArtKind::kAnsi || kind == ArtKind::kIceAnsi) &&
      art.decoding == DecoderMode::kStandard && source.bytes != nullptr) {
    art.ansi_bytes.assign(
        source.bytes,
        source.bytes + std::min(art.sauce.data_length, source.length));
  }
  if (bytes != nullptr) reader->release(bytes);
  return art;
}

DosFileReader::DosFileReader(const char* fn, bool long_name) {
  if (fn == nullptr) return;
  handle_ = long_name ? pc::lfn_open(fn, pc::O_READ_ONLY)
                      : pc::open(fn, pc::O_READ_ONLY);
  if (handle_ < 0) {
    const char* why = pc::open_failure();
    if (why != nullptr) why_not_open_ = why;
  }
}

DosFileReader::~DosFileReader() {
  if (handle_ >= 0) pc::close(handle_);
}

int64_t DosFileReader::length() {
  return handle_ >= 0 ? pc::filelength(handle_) : -1;
}

int64_t DosFileReader::read_at(int64_t offset, uint8_t* to, size_t count) {
  if (handle_ < 0) return -1;
  if (offset != position_) {
    if (pc::lseek(handle_, offset, pc::SEEK_FROM_START) != offset) return -1;
    position_ = offset;
  }
  // One DOS read at a time, each of at most 65535 bytes.
  size_t got = 0;
  while (got < count) {
    const unsigned want =
        static_cast<unsigned>(std::min(count - got, kDosReadMax));
    const int r = pc::read(handle_, to + got, want);
    if (r <= 0) break;
    got += std::min(static_cast<size_t>(r), static_cast<size_t>(want));
    position_ += r;
    if (static_cast<unsigned>(r) < want) break;
  }
  return static_cast<int64_t>(got);
}

uint8_t* DosFileReader::allocate(size_t bytes) {
  return static_cast<uint8_t*>(pc::malloc(bytes));
}

void DosFileReader::release(uint8_t* bytes) { pc::farfree(bytes); }

LoadedArt read_dos_file(const char* fn, bool long_name,
                        const ArtRequest& request, AnsiState& state,
                        ArtBuffer buffer) {
  if (fn == nullptr || (buffer.cells == nullptr && buffer.growable == nullptr))
    return load({}, request.kind, request.mode, state, buffer);
  DosFileReader file(fn, long_name);
  return read_art(file.is_open() ? &file : nullptr, file.why_not_open(),
                  request, state, buffer);
}

LoadedArt load_file(const char* fn, ArtKind kind, DecoderMode mode,
                    AnsiState& state, ArtBuffer buffer) {
  return read_dos_file(fn, false, {kind, mode, false}, state, buffer);
}

}  // namespace art
