#include "program/load_entry.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "art/art.h"
#include "art/read_art.h"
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

// Loads the file that `file` opened (or did not) and hands the art to the
// viewer: art::bin at its buffer, art::tottal_y its rows.
art::LoadedArt load_into_bin(art::DosFileReader& file, art::ArtKind kind,
                             art::DecoderMode decoding) {
  const bool classic = decoding == art::DecoderMode::kClassic;
  std::vector<uint8_t>& tall = state.tall_art;
  // The classic layout clears its 64000 bytes; the standard one's buffer is
  // sized and zero-filled by the load.
  if (classic) {
    art::bin = state.classic_bin;
    art::bin_bytes = art::kArtBytes;
    std::memset(art::bin, 0, art::kArtBytes);
  }
  art::tottal_y = 0;
  const art::ArtBuffer buffer{classic ? state.classic_bin : nullptr,
                              classic ? size_t{art::kArtBytes} : 0, &tall};
  art::LoadedArt loaded =
      art::read_art(file.is_open() ? &file : nullptr, file.why_not_open(),
                    {kind, decoding, false, !classic}, art::ansi_state, buffer);
  art::tottal_y = std::max(art::tottal_y, loaded.last_row);
  size_t art_bytes = art::kArtBytes;
  if (loaded.decoding == art::DecoderMode::kStandard)
    art_bytes = hand_to_viewer(tall, loaded);
  art::tottal_y =
      viewer_rows(art::tottal_y, loaded.width, art_bytes, loaded.decoding);
  return loaded;
}

}  // namespace

art::LoadedArt load_entry(const char* fn, int16_t kind,
                          art::DecoderMode decoding) {
  if (kind != catalogue::kKindBin && decoding == art::DecoderMode::kClassic) {
    std::memset(art::bin, 0, art::kArtBytes);
    art::tottal_y = 0;
    art::bin2ansi(fn);
    art::LoadedArt loaded;
    loaded.cells = art::bin;
    art::tottal_y = viewer_rows(art::tottal_y, loaded.width, art::bin_bytes,
                                art::DecoderMode::kClassic);
    return loaded;
  }
  art::DosFileReader file(fn, false);
  return load_into_bin(
      file,
      kind == catalogue::kKindBin ? art::ArtKind::kBin : art::ArtKind::kAnsi,
      decoding);
}

art::LoadedArt load_long_entry(const char* name, art::ArtKind kind,
                               art::DecoderMode decoding) {
  // One opening: a member that the library cannot unpack says why there,
  // and one that opens is read through the same handle.
  art::DosFileReader file(name, true);
  if (!file.is_open()) {
    art::LoadedArt failed;
    failed.unreadable = true;
    failed.notice = file.why_not_open();
    if (failed.notice.empty()) failed.notice = "cannot be opened";
    return failed;
  }
  return load_into_bin(file, kind, decoding);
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
