// The file side of the loaders, and bin2ansi over them. Classic ANSI: one
// open, one read of the whole file, one close; then the bytes are decoded in
// memory. Standard mode reads more than one DOS read gives, and its BIN files
// too.
#include <algorithm>
#include <cstdint>
#include <string>

#include "art/ansi_decoder.h"
#include "art/art.h"
#include "art/loaded_art.h"
#include "art/sauce.h"
#include "platform/pc.h"

namespace art {

namespace {

// The most that one DOS read delivers.
constexpr unsigned kDosReadMax = 65535;

// A file open for reading and a buffer for its start. Whatever length the
// file claims (it may be huge, growing or a device), no more than a decoding
// takes is allocated or read.
struct OpenedFile {
  int handle = -1;
  int64_t length = 0;        // what the file claims
  size_t size = 0;           // of the buffer: the length, at most the limit
  uint8_t* bytes = nullptr;  // null: nothing is open or allocated
};

// Opens `fn` read-only and allocates a buffer for up to `max_bytes` of it;
// the file mode comes from _fmode, which the program sets to untranslated at
// start-up. A file that cannot be opened, an empty one (which gets no
// buffer) or one there is no memory for is left closed.
OpenedFile open_with_buffer(const char* fn, size_t max_bytes) {
  const int handle = pc::open(fn, pc::O_READ_ONLY);
  if (handle < 0) return {};
  const int64_t length = pc::filelength(handle);
  const size_t size =
      length > 0 ? static_cast<size_t>(std::min<int64_t>(length, max_bytes))
                 : 0;
  uint8_t* bytes = size > 0 ? static_cast<uint8_t*>(pc::malloc(size)) : nullptr;
  if (bytes == nullptr) {
    pc::close(handle);
    return {};
  }
  return {handle, length, size, bytes};
}

// A file's bytes for the standard loaders: its start, up to
// kStandardMaxBytes, and the record of a file longer than that.
struct StandardFile {
  uint8_t* bytes = nullptr;  // null: nothing could be read
  size_t got = 0;
  // Set when the file is longer than what was read: `sauce` is then its
  // record, read from its end.
  bool far_record = false;
  SauceInfo sauce;
};

// Opens and reads `fn` whole, in as many reads as DOS needs; a file longer
// than the standard decoding takes has its record read from its end apart.
// The caller frees `bytes`. Nothing is had from a file that cannot be opened
// or read, or an empty one.
StandardFile read_standard(const char* fn) {
  StandardFile file;
  // temp: the buffer for the file's bytes, size bytes long.
  const auto [handle, length, size, temp] =
      open_with_buffer(fn, kStandardMaxBytes);
  if (temp == nullptr) return file;
  size_t got = 0;
  while (got < size) {
    const unsigned want =
        static_cast<unsigned>(std::min<size_t>(size - got, kDosReadMax));
    const int r = pc::read(handle, temp + got, want);
    if (r <= 0) break;
    got += std::min(static_cast<size_t>(r), static_cast<size_t>(want));
  }
  if (got == 0) {
    pc::close(handle);
    pc::farfree(temp);
    return file;
  }
  if (got == size && static_cast<int64_t>(size) < length) {
    // The record is at the far end; all that was read is art.
    uint8_t record[kSauceRecordBytes];
    const int64_t at = length - kSauceRecordBytes;
    if (pc::lseek(handle, at, pc::SEEK_FROM_START) == at &&
        pc::read(handle, record, kSauceRecordBytes) == kSauceRecordBytes)
      file.sauce = read_sauce(record, kSauceRecordBytes);
    file.far_record = true;
  }
  // Otherwise, after a short read too, the bytes that arrived are taken as
  // the whole file.
  pc::close(handle);
  file.bytes = temp;
  file.got = got;
  return file;
}

// A file the platform could not open, with the reason it gave (a zip
// member that is encrypted or damaged), says so in the notice; the cells
// stay as a file that could not be read leaves them.
LoadedArt with_open_failure(LoadedArt art) {
  const char* why = pc::open_failure();
  if (why != nullptr && *why != '\0') {
    art.notice = std::string("cannot be shown: ") + why;
    art.unreadable = true;
  }
  return art;
}

}  // namespace

LoadedArt load_file(const char* fn, ArtKind kind, DecoderMode mode,
                    AnsiState& state, ArtBuffer buffer) {
  const ArtSource nothing;
  if (fn == nullptr || buffer.cells == nullptr)
    return load(nothing, kind, mode, state, buffer);
  if (mode == DecoderMode::kStandard || !is_classic_kind(kind)) {
    StandardFile file = read_standard(fn);
    ArtSource source{file.bytes, file.got, std::nullopt};
    if (file.far_record) source.far_record = file.sauce;
    const LoadedArt art = load(source, kind, mode, state, buffer);
    if (file.bytes == nullptr) return with_open_failure(art);
    pc::farfree(file.bytes);
    return art;
  }
  if (kind == ArtKind::kBin) {
    // Straight into the buffer; a file that cannot be opened leaves it blank.
    const int handle = pc::open(fn, pc::O_READ_ONLY);
    if (handle < 0)
      return with_open_failure(load(nothing, kind, mode, state, buffer));
    pc::read(handle, buffer.cells,
             static_cast<unsigned>(
                 std::min(buffer.bytes, source_bytes_for(kind, mode))));
    pc::close(handle);
    return load(nothing, kind, mode, state, buffer);
  }
  const OpenedFile file = open_with_buffer(fn, kClassicMaxBytes);
  if (file.bytes == nullptr)
    return with_open_failure(load(nothing, kind, mode, state, buffer));
  const int got =
      pc::read(file.handle, file.bytes, static_cast<unsigned>(file.size));
  pc::close(file.handle);
  // A short read decodes the bytes that did arrive.
  const ArtSource source{
      file.bytes, got > 0 ? std::min(static_cast<size_t>(got), file.size) : 0,
      std::nullopt};
  const LoadedArt art = load(source, kind, mode, state, buffer);
  pc::farfree(file.bytes);
  return art;
}

void bin2ansi(const char* fn) {
  if (bin == nullptr) return;
  const LoadedArt art =
      load_file(fn, ArtKind::kAnsi, decoder_mode, ansi_state, {bin, bin_bytes});
  tottal_y = std::max(tottal_y, art.last_row);
}

}  // namespace art
