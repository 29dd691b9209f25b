#include "program/slideshow.h"

#include <algorithm>
#include <numeric>
#include <random>

#include "catalogue/browse_list.h"
#include "menu/browse_screen.h"
#include "palette/palette.h"
#include "platform/pc.h"
#include "program/load_entry.h"
#include "program/program.h"

namespace program {

namespace {

constexpr int kMostDepth = 16;
constexpr size_t kMostPieces = 100000;

void gather(std::vector<std::string>& folders, int depth,
            std::vector<SlidePiece>& pieces) {
  for (const catalogue::BrowseEntry& e : catalogue::read_browse_list()) {
    if (pieces.size() >= kMostPieces) return;
    if (catalogue::is_container(e.kind)) {
      if (depth >= kMostDepth || pc::lfn_chdir(e.name.c_str()) != 0) continue;
      folders.push_back(e.name);
      gather(folders, depth + 1, pieces);
      folders.pop_back();
      pc::lfn_chdir("..");
    } else if (catalogue::art_kind_of(e.kind)) {
      pieces.push_back({folders, e.name});
    }
  }
}

// Shuffles `order` from `from` on (those before stay), Fisher and Yates' way
// with the Mersenne twister, whose numbers the language fixes: one seed, one
// order anywhere.
void shuffle_from(std::vector<size_t>& order, size_t from, uint32_t seed) {
  std::mt19937 random(seed);
  for (size_t i = order.size(); i > from + 1; --i) {
    const size_t j = from + random() % (i - from);
    std::swap(order[i - 1], order[j]);
  }
}

// Moves from the folders `at` (below the show's start) to `to`; false, and
// back at the start, when one of them no longer opens.
bool go_to(std::vector<std::string>& at, const std::vector<std::string>& to) {
  size_t same = 0;
  while (same < at.size() && same < to.size() && at[same] == to[same]) ++same;
  while (at.size() > same) {
    pc::lfn_chdir("..");
    at.pop_back();
  }
  for (size_t i = same; i < to.size(); ++i) {
    if (pc::lfn_chdir(to[i].c_str()) != 0) {
      go_to(at, {});
      return false;
    }
    at.push_back(to[i]);
  }
  return true;
}

}  // namespace

std::vector<SlidePiece> slideshow_pieces() {
  std::vector<SlidePiece> pieces;
  std::vector<std::string> folders;
  gather(folders, 0, pieces);
  return pieces;
}

std::string slide_banner(const std::string& name, const art::SauceInfo& sauce) {
  // A name in UTF-8 shows in the code page's glyphs, as the menu shows it.
  const std::vector<uint8_t> glyphs =
      menu::name_glyphs(name, catalogue::reads_as_utf8(name));
  std::string banner = sauce.title.empty()
                           ? std::string(glyphs.begin(), glyphs.end())
                           : sauce.title;
  if (!sauce.author.empty()) banner += " by " + sauce.author;
  if (!sauce.group.empty()) banner += " / " + sauce.group;
  return banner;
}

std::string run_slideshow(Slideshow& show, std::vector<SlidePiece> pieces,
                          size_t first, bool first_first) {
  // Indices into `pieces`, in the order of the show; the ones after `next`
  // are still to come.
  std::vector<size_t> order(pieces.size() - std::min(first, pieces.size()));
  std::iota(order.begin(), order.end(), first);
  if (show.shuffled) shuffle_from(order, first_first ? 1 : 0, show.seed);
  std::vector<std::string> at;
  std::string note;
  size_t shown = 0;
  display::ViewerOptions viewer = show.viewer;
  viewer.modern = true;
  viewer.slideshow = true;
  for (size_t next = 0; next < order.size(); ++next) {
    const SlidePiece& piece = pieces[order[next]];
    if (!go_to(at, piece.folders)) continue;
    const auto kind = catalogue::kind_for_name(piece.name);
    const auto art_kind = kind ? catalogue::art_kind_of(*kind) : std::nullopt;
    if (!art_kind) continue;
    palette::setp(palette::npal);
    viewer.banner = slide_banner(
        piece.name, catalogue::read_entry_sauce(piece.name.c_str()));
    const art::LoadedArt loaded =
        load_long_entry(piece.name.c_str(), *art_kind, show.decoding);
    if (loaded.unreadable) {
      note = piece.name + ": " +
             (loaded.notice.empty() ? "cannot be read" : loaded.notice);
      continue;
    }
    ++shown;
    const display::ViewEnd end = show_art(loaded, viewer);
    if (end == display::ViewEnd::kSlideshowShuffle) {
      // The pieces still to come, shuffled by a seed of their own place or
      // put back in list order.
      show.shuffled = !show.shuffled;
      if (show.shuffled) {
        shuffle_from(order, next + 1, show.seed + static_cast<uint32_t>(next));
      } else {
        std::sort(order.begin() + static_cast<std::ptrdiff_t>(next) + 1,
                  order.end());
      }
      continue;
    }
    if (end != display::ViewEnd::kSlideshowNext) break;
  }
  go_to(at, {});
  if (note.empty())
    note = "slideshow: " + std::to_string(shown) + " of " +
           std::to_string(order.size()) +
           (order.size() == 1 ? " piece shown" : " pieces shown");
  return note;
}

}  // namespace program
