#include "program/load_entry.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "art/art.h"
#include "catalogue/catalogue.h"
#include "display/display.h"
#include "platform/pc.h"
#include "program/program.h"

namespace program {

namespace {

constexpr int16_t kViewerMinRows = 26;  // the presenter's window

// Points art::bin at a growing buffer's art, a full window of rows at least,
// as the viewer reads it whatever the load gave. The buffer gets blank rows
// up to the most the presenter's pages take (for fonts of few lines); the
// bytes returned end at the window, for the row count.
size_t hand_to_viewer(std::vector<uint8_t>& tall, art::LoadedArt& loaded) {
  const size_t row_bytes = 2 * static_cast<size_t>(loaded.width);
  const size_t window = static_cast<size_t>(kViewerMinRows) * row_bytes;
  const size_t art_bytes = std::max(tall.size(), window);
  const size_t pages = static_cast<size_t>(display::kMostPageRows) * row_bytes;
  if (tall.size() < pages) tall.resize(pages, 0);
  art::bin = tall.data();
  art::bin_bytes = tall.size();
  loaded.cells = art::bin;
  return art_bytes;
}

}  // namespace

art::LoadedArt load_entry(const char* fn, int16_t kind) {
  const art::DecoderMode mode = art::decoder_mode;
  const bool standard = mode == art::DecoderMode::kStandard;
  // Classic mode clears its 64000 bytes; standard mode's buffer is sized
  // and zero-filled by the load.
  if (!standard) std::memset(art::bin, 0, art::kArtBytes);
  art::tottal_y = 0;

  art::LoadedArt loaded;
  loaded.cells = art::bin;
  size_t art_bytes = art::bin_bytes;
  if (kind != catalogue::kKindBin && !standard) {
    art::bin2ansi(fn);
  } else if (!standard) {
    loaded = art::load_file(fn, art::ArtKind::kBin, mode, art::ansi_state,
                            {art::bin, art::bin_bytes});
    art::tottal_y = std::max(art::tottal_y, loaded.last_row);
  } else {
    std::vector<uint8_t>& tall = state.tall_art;
    loaded = art::load_file(
        fn,
        kind == catalogue::kKindBin ? art::ArtKind::kBin : art::ArtKind::kAnsi,
        mode, art::ansi_state, {nullptr, 0, &tall});
    art::tottal_y = std::max(art::tottal_y, loaded.last_row);
    art_bytes = hand_to_viewer(tall, loaded);
  }
  art::tottal_y = viewer_rows(art::tottal_y, loaded.width, art_bytes, mode);
  return loaded;
}

art::LoadedArt load_long_entry(const char* name, art::ArtKind kind) {
  // A member that the library cannot unpack says why at its opening.
  const int probe = pc::lfn_open(name, pc::O_READ_ONLY);
  if (probe < 0) {
    art::LoadedArt failed;
    failed.unreadable = true;
    failed.notice = pc::open_failure();
    if (failed.notice.empty()) failed.notice = "cannot be opened";
    return failed;
  }
  pc::close(probe);
  std::vector<uint8_t>& tall = state.tall_art;
  art::LoadedArt loaded =
      art::load_long_file(name, kind, art::ansi_state, {nullptr, 0, &tall});
  const size_t art_bytes = hand_to_viewer(tall, loaded);
  art::tottal_y = viewer_rows(loaded.last_row, loaded.width, art_bytes,
                              art::DecoderMode::kStandard);
  return loaded;
}

int32_t viewer_rows(int32_t last_row, int16_t width, size_t buffer_bytes,
                    art::DecoderMode mode) {
  // The last row reached becomes a row count; the viewer needs a full window
  // and can never be handed more rows than the buffer holds at this width.
  const int32_t most_rows =
      mode == art::DecoderMode::kStandard
          ? static_cast<int32_t>(std::min<size_t>(
                art::kStandardMaxRows,
                buffer_bytes / (2 * static_cast<size_t>(width))))
          : int32_t{art::kArtRows};
  int32_t rows = last_row + 1;
  if (rows < kViewerMinRows) rows = kViewerMinRows;
  if (rows > most_rows) rows = most_rows;
  return rows;
}

}  // namespace program
