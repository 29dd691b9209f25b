#include "program/load_entry.h"

#include <algorithm>
#include <cstring>

#include "art/art.h"
#include "catalogue/catalogue.h"
#include "platform/pc.h"

namespace program {

namespace {

// A BIN file shows its first screen.
constexpr unsigned kBinBytes = pc::kScreenBytes;
constexpr int16_t kBinRows = pc::kScreenRows;
constexpr int16_t kViewerMinRows = 26;  // the presenter's window

// The file as the classic program reads it: its entry's ANSI or BIN bytes
// into 400 rows of 80 cells.
void load_classic(const char* fn, int16_t kind) {
  if (kind == catalogue::kKindBin) {
    // A file that cannot be opened leaves the buffer blank: 26 empty rows.
    const int handle = pc::open(fn, pc::O_READ_ONLY);
    if (handle >= 0) pc::read(handle, art::bin, kBinBytes);
    art::tottal_y = kBinRows;
    if (handle >= 0) pc::close(handle);
  } else {
    art::bin2ansi(fn);
  }
}

}  // namespace

int16_t load_entry(const char* fn, int16_t kind) {
  const bool standard = art::decoder_mode == art::DecoderMode::kStandard;
  // Standard mode clears the whole of its larger buffer; classic's is 64000
  // bytes.
  std::memset(art::bin, 0, standard ? art::bin_bytes : art::kArtBytes);
  art::tottal_y = 0;
  art::tottal_x = art::kArtColumns;
  art::ice_colours = false;

  if (!standard) {
    load_classic(fn, kind);
  } else if (kind == catalogue::kKindBin) {
    art::readbin(fn);
  } else {
    art::bin2ansi(fn);
  }

  // The last row reached becomes a row count; the viewer needs a full window
  // and can never be handed more rows than the buffer holds at this width.
  const int16_t width = standard ? art::tottal_x : int16_t{art::kArtColumns};
  const int16_t most_rows =
      standard ? static_cast<int16_t>(std::min<size_t>(
                     art::kStandardArtRows, art::bin_bytes / (2 * width)))
               : int16_t{art::kArtRows};
  art::tottal_y = static_cast<int16_t>(art::tottal_y + 1);
  if (art::tottal_y < kViewerMinRows) art::tottal_y = kViewerMinRows;
  if (art::tottal_y > most_rows) art::tottal_y = most_rows;
  return width;
}

}  // namespace program
