#include <algorithm>
#include <cstring>

#include "art/art.h"
#include "catalogue/catalogue.h"
#include "display/display.h"
#include "palette/palette.h"
#include "platform/pc.h"
#include "program/load_entry.h"
#include "program/program.h"

namespace program {

namespace {

constexpr int kViewMode = 0x69;
constexpr uint8_t kFlatGrey = 0x07;  // light grey on black

// The attribute controller's mode control register, its index as written
// to port 0x3C0 with the palette address source set.
constexpr uint8_t kAttrModeControlIndex =
    pc::attribute::kModeControl | pc::attribute::kPaletteAddressSource;

// Sets or clears the blink-enable bit; the rest of the register is kept.
// The attribute controller takes an index and then a value at the same port,
// through a flip-flop that a read of input status register 1 puts back at
// the index. That read is made only when `reset_flip_flop`: on this machine
// it waits for the next retrace edge.
void set_blink(bool enabled, bool reset_flip_flop) {
  if (reset_flip_flop) pc::inportb(pc::kInputStatus1);
  pc::outportb(pc::kAttrIndexData, kAttrModeControlIndex);
  const uint8_t mode = pc::inportb(pc::kAttrDataRead);
  pc::outportb(
      pc::kAttrIndexData,
      static_cast<uint8_t>(enabled ? mode | pc::attribute::kBlinkEnable
                                   : mode & ~pc::attribute::kBlinkEnable));
}

}  // namespace

display::ViewEnd openentry(int16_t k, const display::ViewerOptions& viewer) {
  palette::setp(palette::npal);

  // The name as a C string: the field holds at most 12 bytes and is not
  // terminated when full. An index outside the tables is an empty entry.
  char fn[sizeof(catalogue::ANSI::name) + 1] = {};
  int16_t kind = catalogue::kKindAnsi;
  if (k >= 0 && static_cast<size_t>(k) < catalogue::ansi.size() &&
      static_cast<size_t>(k) < catalogue::status.size()) {
    std::memcpy(fn, catalogue::ansi[k].name, sizeof catalogue::ansi[k].name);
    kind = catalogue::status[k];
  }

  return show_art(load_entry(fn, kind), viewer);
}

display::ViewEnd show_art(const art::LoadedArt& loaded,
                          const display::ViewerOptions& viewer) {
  const bool standard = art::decoder_mode == art::DecoderMode::kStandard;
  const int16_t width = loaded.width;

  pc::textmode(kViewMode);
  if (palette::color == 1) {
    palette::setp(palette::dpal);
  } else if (palette::color == 2) {
    // Every attribute byte of the buffer that the viewer can read.
    const int bytes = standard ? art::tottal_y * width * 2 : art::kArtBytes;
    for (int i = 1; i < bytes; i += 2) art::bin[i] = kFlatGrey;
  }

  // iCE colours: bit 7 of an attribute brightens the background for as long
  // as the viewer runs. The mode set just made leaves the flip-flop
  // anywhere; after the viewer, its last wait for a retrace has reset it.
  const bool ice = standard && loaded.ice;
  if (ice) set_blink(false, true);
  // The modern viewer's keys and wide rows take art its 16-bit motion
  // reaches; taller art scrolls as the standard viewer scrolls it.
  const bool modern_view =
      viewer.modern && art::tottal_y <= display::kModernViewerMaxRows;
  display::ViewEnd end = display::ViewEnd::kKey;
  if (modern_view) {
    end = display::view_ansi(art::bin, static_cast<int16_t>(art::tottal_y),
                             width, viewer);
  } else if (standard) {
    display::view_tall(art::bin, art::tottal_y, width, loaded.notice);
  } else {
    display::view_ansi(art::bin, static_cast<int16_t>(art::tottal_y), width);
  }
  if (ice) set_blink(true, false);
  // The Enter or Esc that ended the viewer is normally still queued; taking
  // it here keeps it from the menu. A slideshow's piece ends by itself.
  if (end == display::ViewEnd::kKey) pc::getch();
  palette::setp(palette::npal);
  return end;
}

}  // namespace program
