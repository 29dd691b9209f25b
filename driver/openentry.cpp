#include <cstring>

#include "art/art.h"
#include "catalogue/catalogue.h"
#include "display/display.h"
#include "driver/program.h"
#include "palette/palette.h"
#include "platform/pc.h"

namespace driver {

namespace {

constexpr unsigned kBinBytes = 4000;  // a BIN file shows its first 25 rows
constexpr int16_t kBinRows = 25;
constexpr int16_t kViewerMinRows = 26;  // the presenter's window
constexpr int kViewMode = 0x69;
constexpr uint8_t kFlatGrey = 0x07;  // light grey on black

}  // namespace

void openentry(int16_t k) {
  palette::setp(palette::npal);
  std::memset(art::bin, 0, art::kArtBytes);
  art::tottal_y = 0;

  // The name as a C string: the field holds at most 12 bytes and is not
  // terminated when full. An index outside the tables is an empty entry.
  char fn[sizeof(catalogue::ANSI::name) + 1] = {};
  int16_t kind = catalogue::kKindAnsi;
  if (k >= 0 && static_cast<size_t>(k) < catalogue::ansi.size() &&
      static_cast<size_t>(k) < catalogue::status.size()) {
    std::memcpy(fn, catalogue::ansi[k].name, sizeof catalogue::ansi[k].name);
    kind = catalogue::status[k];
  }

  if (kind == catalogue::kKindBin) {
    // A file that cannot be opened leaves the buffer blank: 26 empty rows.
    const int handle = pc::open(fn, pc::O_READ_ONLY);
    if (handle >= 0) pc::read(handle, art::bin, kBinBytes);
    art::tottal_y = kBinRows;
    if (handle >= 0) pc::close(handle);
  } else {
    art::bin2ansi(fn);
  }

  // The last row reached becomes a row count; the viewer needs a full window
  // and can never be handed more rows than the buffer holds.
  art::tottal_y = static_cast<int16_t>(art::tottal_y + 1);
  if (art::tottal_y < kViewerMinRows) art::tottal_y = kViewerMinRows;
  if (art::tottal_y > art::kArtRows) art::tottal_y = art::kArtRows;

  pc::textmode(kViewMode);
  if (palette::color == 1) {
    palette::setp(palette::dpal);
  } else if (palette::color == 2) {
    for (int i = 1; i < art::kArtBytes; i += 2) art::bin[i] = kFlatGrey;
  }

  display::view_ansi(art::bin, art::tottal_y, art::kArtColumns);
  // The Enter or Esc that ended the viewer is normally still queued; taking
  // it here keeps it from the menu.
  pc::getch();
  palette::setp(palette::npal);
}

}  // namespace driver
