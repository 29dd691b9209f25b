// One road from a file to a loaded piece: whoever opened the file (the
// program through the PC's DOS calls, export through a host stream) hands
// its reader to read_art, which reads the start once, tells the kind by name
// and then by content, takes the SAUCE record from the far end where the
// start does not hold it, and loads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "art/ansi_state.h"
#include "art/loaded_art.h"

namespace art {

// A file open for reading, and the memory its bytes are read into.
class ArtReader {
 public:
  virtual ~ArtReader() = default;
  // The length the file claims, or -1 when it says none.
  virtual int64_t length() = 0;
  // Up to `count` bytes from `offset`: the number read, 0 at the end, -1 on
  // an error.
  virtual int64_t read_at(int64_t offset, uint8_t* to, size_t count) = 0;
  // Memory for `bytes` of the file, or null when there is none; handed back
  // through release.
  virtual uint8_t* allocate(size_t bytes) = 0;
  virtual void release(uint8_t* bytes) = 0;
};

// What is asked of read_art.
struct ArtRequest {
  ArtKind kind = ArtKind::kAnsi;  // as the file's name gives it
  DecoderMode mode = DecoderMode::kClassic;
  // The record even where the decoding takes none (classic ANSI and BIN):
  // a picture takes its cell width, aspect and ROM font from it. Classic
  // viewing reads no more than its decoding takes.
  bool record_wanted = false;
  // The ANSI bytes of a standard decoding kept in the result (ansi_bytes),
  // for playback.
  bool keep_bytes = false;
};

// Loads the file that `reader` reads into `buffer`, as load() does. Classic
// mode reads ANSI and BIN files by their name alone, its own way (one read
// of at most 65535 bytes, or the first 4000 bytes straight into
// `buffer.cells`); otherwise up to 32 MiB are read and the bytes decide the
// kind where they show it beyond doubt (kind_for_content). The result's
// `decoding` says which layout the cells have: classic ones in
// `buffer.cells` (a buffer of kArtBytes, cleared by the caller), the others
// in `buffer.growable` (or `buffer.cells` without one). A null `reader` is a
// file that did not open: `why_not_open` is the reason, when known.
LoadedArt read_art(ArtReader* reader, std::string_view why_not_open,
                   const ArtRequest& request, AnsiState& state,
                   ArtBuffer buffer);

// A file of the current folder of the PC, opened read-only by its 8.3 name
// (pc::open) or by its long name (pc::lfn_open); its bytes go into memory
// of the PC's (pc::malloc). Closed when the reader goes.
class DosFileReader final : public ArtReader {
 public:
  DosFileReader(const char* fn, bool long_name);
  ~DosFileReader() override;
  DosFileReader(const DosFileReader&) = delete;
  DosFileReader& operator=(const DosFileReader&) = delete;

  bool is_open() const { return handle_ >= 0; }
  // Why the file did not open, as the platform tells it; empty when it did,
  // or when nothing more is known.
  const std::string& why_not_open() const { return why_not_open_; }

  int64_t length() override;
  int64_t read_at(int64_t offset, uint8_t* to, size_t count) override;
  uint8_t* allocate(size_t bytes) override;
  void release(uint8_t* bytes) override;

 private:
  int handle_ = -1;
  int64_t position_ = 0;
  std::string why_not_open_;
};

// read_art for the file `fn` of the current folder (by its long name when
// `long_name`), opened through the PC.
LoadedArt read_dos_file(const char* fn, bool long_name,
                        const ArtRequest& request, AnsiState& state,
                        ArtBuffer buffer);

}  // namespace art
