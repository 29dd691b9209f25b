// Modern mode's slideshow: every piece below a folder, its folders and
// packs gone into, in list order or shuffled, each scrolled through by
// itself with its title, author and group over the top row at first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "art/loaded_art.h"
#include "display/display.h"

namespace program {

struct Slideshow {
  display::ViewerOptions viewer;  // the modern viewer's
  art::DecoderMode decoding = art::DecoderMode::kStandard;
  bool shuffled = false;  // r during the show changes it for the rest
  uint32_t seed = 0;      // of the shuffle: the same seed, the same order
};

// One piece of a slideshow: the folders and packs to go into from where the
// show started, and its name in the last.
struct SlidePiece {
  std::vector<std::string> folders;
  std::string name;
};

// The pieces below the current folder, depth first in list order: each
// folder and pack gone into where it stands in the list (down to a depth of
// 16, at most 100,000 pieces). The current folder is as it was after.
std::vector<SlidePiece> slideshow_pieces();

// Shows `pieces` from the `first` on, as listed or shuffled (with
// `first_first`, the first still first), until the last one ends or Enter
// or Esc ends the show; r shuffles the pieces still to come, or puts them
// back in list order.
// Returns a line for the status line: why a piece did not open, or what was
// shown. The current folder is as it was after.
std::string run_slideshow(Slideshow& show, std::vector<SlidePiece> pieces,
                          size_t first, bool first_first);

// The banner of a piece, code page 437: its title (else its name, in the
// code page's glyphs), " by " its author and " / " its group, where its
// record gives them.
std::string slide_banner(const std::string& name, const art::SauceInfo& sauce);

}  // namespace program
