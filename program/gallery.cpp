#include "program/gallery.h"

#include <algorithm>
#include <optional>

#include "menu/browse_screen.h"
#include "platform/cp437.h"
#include "platform/pc.h"

namespace program {

namespace {

using catalogue::BrowseEntry;

// Key codes as getch gives them.
constexpr int kEnter = 13, kEsc = 27, kBackspace = 8;
constexpr int kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77;
constexpr int kEnd = 79, kDown = 80, kPgDn = 81, kF4 = 62;

// Each visit's requests carry a number of their own in their high bits, so
// that a picture of an earlier visit finishing late is passed over.
constexpr int kIndexBits = 24;
constexpr int kNotAsked = -1;
constexpr int kFinished = -2;
uint64_t visits = 0;

struct Gallery {
  const std::vector<BrowseEntry>* entries = nullptr;
  GalleryLayout layout;
  pc::PixelSize size{0, 0};
  std::vector<GalleryTile> tiles;
  std::vector<std::optional<pc::Thumbnail>> pictures;
  // The priority a tile was last asked at; kNotAsked, or kFinished once
  // its picture (or the word that there is none) came.
  std::vector<int> asked;
  std::vector<std::optional<std::string>> piece;  // what its picture shows
  uint64_t visit = 0;
  int waiting = 0;     // pictures asked for and not yet finished
  std::string notice;  // the maker's, shown on the status line
};

int count_of(const Gallery& g) { return static_cast<int>(g.tiles.size()); }

// The piece a tile's picture shows: the file itself, or the first piece of
// a folder or pack ("" when it holds none).
const std::string& piece_of(Gallery& g, int k) {
  auto& piece = g.piece[static_cast<size_t>(k)];
  if (!piece) {
    const BrowseEntry& e = (*g.entries)[static_cast<size_t>(k)];
    piece = catalogue::is_container(e.kind) ? first_piece_of(e.name) : e.name;
  }
  return *piece;
}

void ask(Gallery& g, int k, int priority) {
  const int asked = g.asked[static_cast<size_t>(k)];
  if (asked == kFinished || asked == priority) return;
  const std::string& piece = piece_of(g, k);
  if (piece.empty()) return;
  if (asked == kNotAsked) ++g.waiting;
  g.asked[static_cast<size_t>(k)] = priority;
  pc::ThumbnailRequest request;
  request.id = g.visit << kIndexBits | static_cast<uint64_t>(k);
  request.width = g.layout.tile_width;
  request.max_height = g.layout.picture_height;
  request.priority = priority;
  request.modern = true;
  pc::request_thumbnail(piece.c_str(), request);
}

// The shown rows' tiles first, at priority 0, then the rest by their
// distance from them; a tile asked for already keeps its place unless it
// came into view.
void ask_for_pictures(Gallery& g, int top_row, bool all) {
  if (!pc::thumbnails_available()) return;
  const int columns = g.layout.columns;
  const int first = top_row * columns;
  const int end =
      std::min(count_of(g), (top_row + g.layout.rows_shown) * columns);
  for (int k = first; k < end; ++k) ask(g, k, 0);
  if (!all) return;
  const int rows = g.layout.rows_of(count_of(g));
  for (int distance = 1; distance < rows; ++distance) {
    for (int row :
         {top_row + g.layout.rows_shown - 1 + distance, top_row - distance}) {
      if (row < 0 || row >= rows) continue;
      for (int k = row * columns;
           k < std::min(count_of(g), (row + 1) * columns); ++k)
        if (g.asked[static_cast<size_t>(k)] == kNotAsked) ask(g, k, distance);
    }
  }
}

void take_pictures(Gallery& g) {
  for (pc::ThumbnailResult& result : pc::take_thumbnails()) {
    if (result.id >> kIndexBits != g.visit) continue;
    const size_t k = result.id & ((uint64_t{1} << kIndexBits) - 1);
    if (k >= g.tiles.size() || g.asked[k] < 0) continue;
    if (result.picture) g.pictures[k] = std::move(result.picture);
    g.asked[k] = kFinished;  // never asked again
    --g.waiting;
  }
  if (std::string notice = pc::take_thumbnail_notice(); !notice.empty())
    g.notice = std::move(notice);
  for (size_t k = 0; k < g.tiles.size(); ++k)
    g.tiles[k].picture = g.pictures[k] ? &*g.pictures[k] : nullptr;
}

std::vector<uint8_t> ascii(const std::string& text) {
  return {text.begin(), text.end()};
}

void draw(const Gallery& g, const std::string& title,
          const GalleryPlace& place) {
  uint32_t* pixels = pc::graphics_frame();
  if (pixels == nullptr) return;
  const GalleryLayout& l = g.layout;
  draw_gallery_line(menu::name_glyphs(title, catalogue::reads_as_utf8(title)),
                    0, kGalleryTitle, l, pc::rom_font_8x16(), pixels, l.height);
  draw_gallery_tiles(l, g.tiles, place.top_row, l.rows_shown, place.selected,
                     pc::rom_font_8x16(), pixels, l.height);
  std::string status = "F4 list  Enter open  Esc back   " +
                       std::to_string(place.selected + 1) + "/" +
                       std::to_string(count_of(g));
  if (g.waiting > 0)
    status += "   " + std::to_string(g.waiting) + " pictures to come";
  if (!g.notice.empty()) status += "   " + g.notice;
  if (count_of(g) == 0) status = "no art, folders or packs here   F4 list";
  draw_gallery_line(ascii(status), l.height - l.status_height, kGalleryName, l,
                    pc::rom_font_8x16(), pixels, l.height);
}

// Sets the graphics mode of the screen's size and lays the grid out for
// it, unless it is set already.
void follow_screen(Gallery& g, GalleryPlace& place) {
  const pc::PixelSize size = pc::graphics_screen();
  if (size == g.size && pc::graphics_size() == size) return;
  if (!pc::set_graphics_mode(size)) return;
  const bool first = g.size == pc::PixelSize{0, 0};
  const int width = g.layout.tile_width;
  g.size = size;
  g.layout = gallery_layout(size);
  // Pictures of another width are made again.
  if (!first && g.layout.tile_width != width) {
    pc::cancel_thumbnails();
    ++visits;
    g.visit = visits;
    std::fill(g.pictures.begin(), g.pictures.end(), std::nullopt);
    std::fill(g.asked.begin(), g.asked.end(), kNotAsked);
    g.waiting = 0;
  }
  place = move_in_gallery(g.layout, count_of(g), place, 0, 0);
  ask_for_pictures(g, place.top_row, true);
}

}  // namespace

GalleryPlace move_in_gallery(const GalleryLayout& l, int count,
                             GalleryPlace place, int key, int wheel) {
  const int last = std::max(count - 1, 0);
  int k = place.selected;
  const int page = l.columns * l.rows_shown;
  switch (key) {
    case kLeft:
      k -= 1;
      break;
    case kRight:
      k += 1;
      break;
    case kUp:
      k -= l.columns;
      break;
    case kDown:
      k += l.columns;
      break;
    case kPgUp:
      k -= page;
      break;
    case kPgDn:
      k += page;
      break;
    case kHome:
      k = 0;
      break;
    case kEnd:
      k = last;
      break;
    default:
      break;
  }
  k += wheel * l.columns;
  // Up from the first row stays; a move past the last tile stops on it,
  // but Right on it stays.
  if (k < 0) k = key == kUp ? place.selected : 0;
  if (k > last) k = key == kRight ? place.selected : last;
  place.selected = std::clamp(k, 0, last);
  // A page moves the rows shown with the highlight.
  if (key == kPgUp) place.top_row -= l.rows_shown;
  if (key == kPgDn) place.top_row += l.rows_shown;
  const int rows = l.rows_of(count);
  place.top_row =
      std::clamp(place.top_row, 0, std::max(rows - l.rows_shown, 0));
  const int row = place.selected / l.columns;
  if (row < place.top_row) place.top_row = row;
  if (row >= place.top_row + l.rows_shown)
    place.top_row = row - l.rows_shown + 1;
  place.top_row =
      std::clamp(place.top_row, 0, std::max(rows - l.rows_shown, 0));
  return place;
}

std::vector<uint8_t> tile_name(const BrowseEntry& entry) {
  const std::string_view name = entry.name;
  const size_t slash = name.rfind('/');
  return menu::name_glyphs(
      slash == std::string_view::npos ? name : name.substr(slash + 1),
      entry.utf8);
}

std::string first_piece_of(const std::string& name) {
  if (pc::lfn_chdir(name.c_str()) != 0) return "";
  std::string piece;
  for (const BrowseEntry& e : catalogue::read_browse_list()) {
    if (!catalogue::is_container(e.kind)) {
      piece = name + "/" + e.name;
      break;
    }
  }
  pc::lfn_chdir("..");
  return piece;
}

namespace {

// The last click on a tile, for a second one to open it.
struct Click {
  int tile = -1;
  uint32_t at = 0;  // BIOS ticks
};

// A click moves the highlight to the tile under the pointer; a second click
// on it within half a second (nine ticks, as the list takes them) opens it:
// true then. The driver gives the pointer in cells of 8 by 8 of its own,
// which the graphics mode shows 8 by 16 pixels each.
bool clicked_open(const Gallery& g, GalleryPlace& place, Click& click) {
  constexpr uint32_t kDoubleClickTicks = 9;
  const pc::MouseButtonCount press = pc::mouse_presses(0);
  pc::mouse_presses(1);  // the other buttons do nothing here
  pc::mouse_presses(2);
  if (press.count == 0) return false;
  const int x = press.x + 4, y = press.y / 8 * pc::kCellLines + 8;
  const int k = g.layout.tile_at(x, y, place.top_row, count_of(g));
  if (k < 0) return false;
  const uint32_t now = pc::timer_ticks();
  const bool second = press.count > 1 ||
                      (k == click.tile && now - click.at <= kDoubleClickTicks);
  place.selected = k;
  click = second ? Click{} : Click{k, now};
  return second;
}

}  // namespace

GalleryEnd run_gallery(const std::vector<BrowseEntry>& entries,
                       const std::string& title, GalleryPlace& place) {
  Gallery g;
  g.entries = &entries;
  g.visit = ++visits;
  for (const BrowseEntry& e : entries)
    g.tiles.push_back({tile_name(e), catalogue::is_container(e.kind), nullptr});
  g.pictures.resize(entries.size());
  g.asked.assign(entries.size(), kNotAsked);
  g.piece.resize(entries.size());
  pc::_setcursortype(pc::NOCURSOR);
  GalleryEnd end;
  Click click;
  for (;;) {
    follow_screen(g, place);
    take_pictures(g);
    draw(g, title, place);
    if (!pc::wait_key_screen_or_pictures(pc::fitting_screen())) {
      const int wheel = pc::mouse_wheel();
      if (wheel != 0) {
        place = move_in_gallery(g.layout, count_of(g), place, 0, wheel);
        ask_for_pictures(g, place.top_row, false);
      }
      if (clicked_open(g, place, click)) {
        end.action = GalleryAction::kOpen;
        break;
      }
      continue;
    }
    int code = pc::getch();
    const bool extended = code == 0;
    if (extended) code = pc::getch();
    if (!extended && code == kEnter && !entries.empty()) {
      end.action = GalleryAction::kOpen;
      break;
    }
    if (!extended && (code == kEsc || code == kBackspace)) {
      end.action = GalleryAction::kLeave;
      break;
    }
    if (extended && code == kF4) {
      end.action = GalleryAction::kList;
      break;
    }
    if (extended) {
      place = move_in_gallery(g.layout, count_of(g), place, code, 0);
      ask_for_pictures(g, place.top_row, false);
    }
  }
  pc::cancel_thumbnails();
  end.selected = place.selected;
  return end;
}

}  // namespace program
