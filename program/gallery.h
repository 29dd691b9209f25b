// The gallery of modern mode (F4): the folder or pack as a grid of
// pictures of its pieces in the graphics mode, the highlight moved by the
// arrows, PgUp/PgDn, Home/End and the wheel. Pictures come from the host's
// maker as they are made, the visible tiles' first; moving never waits.
#pragma once

#include <string>
#include <vector>

#include "catalogue/browse_list.h"
#include "program/gallery_sheet.h"

namespace program {

// How the gallery was left, and the entry highlighted then.
enum class GalleryAction {
  kList,   // F4: back to the list
  kOpen,   // Enter: open the entry (the viewer, or into a folder or pack)
  kLeave,  // Esc or Backspace: up to the folder this one was entered from
};
struct GalleryEnd {
  GalleryAction action = GalleryAction::kList;
  int selected = 0;
};

// Where the gallery stands, kept across a visit to the viewer.
struct GalleryPlace {
  int selected = 0;
  int top_row = 0;
};

// Moves the highlight as a key does: the arrows by a tile or a row,
// PgUp/PgDn by the rows shown, Home/End to the ends, `wheel` notches by a
// row each; then keeps the highlighted row shown. `key` is getch's
// second code of an extended key, 0 for none.
GalleryPlace move_in_gallery(const GalleryLayout& layout, int count,
                             GalleryPlace place, int key, int wheel);

// Shows the gallery of `entries` (the current folder's), `title` above it,
// from `place`, until a key leaves it; `place` follows. The pictures are
// asked for in modern mode's decoding and look.
GalleryEnd run_gallery(const std::vector<catalogue::BrowseEntry>& entries,
                       const std::string& title, GalleryPlace& place);

// The name a tile of `entry` shows, as glyphs.
std::vector<uint8_t> tile_name(const catalogue::BrowseEntry& entry);

// The first piece (a file packview reads) of folder or pack `name` of the
// current folder, as a path below it ("name/first.ans"); empty for none.
std::string first_piece_of(const std::string& name);

}  // namespace program
