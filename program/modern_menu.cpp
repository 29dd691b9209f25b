// The menu loop of modern mode: the entries of a folder or pack by long
// name, folders and packs entered and left, jumps, search, the info panel
// and the results of a search over the whole collection. It runs on the
// classic program's start-up, slides, viewer and shut-down.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "art/art.h"
#include "art/art_size.h"
#include "catalogue/browse_list.h"
#include "catalogue/pack_notes.h"
#include "display/display.h"
#include "menu/browse_screen.h"
#include "menu/key_help.h"
#include "palette/palette.h"
#include "platform/cp437.h"
#include "platform/pc.h"
#include "program/gallery.h"
#include "program/load_entry.h"
#include "program/program.h"
#include "program/search_prompt.h"
#include "program/slideshow.h"

namespace program {

namespace {

using catalogue::BrowseEntry;

constexpr int kKeyBackspace = 8;
constexpr int kKeyTab = 9;
constexpr int kKeyHome = 71;
constexpr int kKeyEnd = 79;
constexpr int kKeyF1 = 59;
constexpr int kKeyF3 = 61;
constexpr int kKeyF4 = 62;
constexpr int kKeyF5 = 63;
// How long a typed prefix is kept: about a second of retraces.
constexpr int kPrefixRetraces = 70;
// The results of a collection search that the menu holds at most, and the
// hits asked for at a time while it fills. A search finding more shows the
// first ones in path order and says so.
constexpr int64_t kMostResults = 10000;
constexpr int kHitsAtATime = 500;
// The cells of the status line that the search prompt takes.
constexpr size_t kPromptCells = 50;

struct Key {
  int code = 0;
  bool extended = false;  // a key without a character: its scan code
  bool is(int c) const { return !extended && code == c; }
  bool is_extended(int c) const { return extended && code == c; }
  bool printable() const { return !extended && (code >= 0x20 && code != 0x7F); }
};

enum class Search { kOff, kTyping, kFound };

struct Browser {
  std::vector<BrowseEntry> entries;
  menu::BrowsePage page;
  // The text mode the menu is drawn for, the entries a page of it shows,
  // and its cells.
  pc::ScreenSize screen;
  int rows = menu::list_rows(pc::ScreenSize{});
  std::vector<uint8_t> cells;
  // The preview of modes from 132 columns (p turns it off and on): the
  // piece it shows, named by its folder and name, and its first screen.
  bool preview = true;
  std::string preview_of;
  std::vector<uint8_t> preview_cells;
  menu::BrowsePreview preview_art;
  std::vector<std::string> entered;  // the names gone into, innermost last
  bool info = false;
  menu::DecodedShape decoded;  // for the info panel of a file without SAUCE
  catalogue::ContainerNotes notes;  // for the info panel of a folder or pack
  int panel_first = 0;              // the info panel's first line shown
  bool help = false;                // the help screen (F1) is up
  int help_first = 0;
  catalogue::BrowseSort sort;  // the list's order, kept from folder to folder
  std::string prefix;          // typed letters of a jump
  Search search = Search::kOff;
  std::string query;
  display::ViewerOptions viewer;  // the viewer's keys and slideshow
  Slideshow show;                 // s and --slideshow: its order and seed
  // The mouse: whether there is one, and the entry and BIOS tick of the
  // last click, for a second click on it to open it.
  bool mouse = false;
  int clicked = -1;
  uint32_t clicked_at = 0;
  art::DecoderMode decoding = art::DecoderMode::kStandard;
  // The search over the whole collection: the prompt's text while it is
  // open, with the note it covers, and while its results are shown, the
  // folder it was opened from as it was left.
  bool prompt_open = false;
  std::string collection_query;
  std::string note_under_prompt;
  bool in_results = false;
  std::vector<BrowseEntry> folder_entries;
  menu::BrowsePage folder_page;
  bool note_until_key = false;  // the note goes at the next key
  // The pieces looked at for an animation, by folder and name.
  std::unordered_set<std::string> looked_at;
};

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string text) {
  for (char& c : text) c = lower(c);
  return text;
}

// The name after the last '/': a search result is named by its whole path.
std::string_view file_name(std::string_view name) {
  const size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

int last_index(const Browser& b) {
  return std::max(0, static_cast<int>(b.entries.size()) - 1);
}

// Highlights entry k (kept in the list), moving the page only as far as
// needed to show it.
void select(Browser& b, int k) {
  k = std::clamp(k, 0, last_index(b));
  b.page.selected = k;
  if (k < b.page.top) b.page.top = k;
  if (k >= b.page.top + b.rows) b.page.top = k - b.rows + 1;
  const int last_top = std::max(0, static_cast<int>(b.entries.size()) - b.rows);
  b.page.top = std::clamp(b.page.top, 0, last_top);
}

// A page up or down: the page and the highlight move together, the
// highlight stopping at the first or last entry.
void page_by(Browser& b, int rows) {
  const int last_top = std::max(0, static_cast<int>(b.entries.size()) - b.rows);
  b.page.top = std::clamp(b.page.top + rows, 0, last_top);
  select(b, b.page.selected + rows);
}

// The favourite marks of the entries listed, as the machine's list has them.
void mark_favourites(Browser& b) {
  for (BrowseEntry& e : b.entries)
    e.favourite =
        pc::is_favourite(pc::lfn_collection_path(e.name.c_str())) != 0;
}

// The folder that the entries' years are read from: its collection path
// where the host knows it, as the index reads them, else the path shown.
std::string year_folder(const menu::BrowsePage& page) {
  return page.year_path.empty() ? page.path : page.year_path;
}

// Puts the entries read in the list's order, with their favourite marks.
void arrange(Browser& b) {
  b.page.year_path = pc::lfn_collection_path("");
  if (!b.page.year_path.empty() && b.page.year_path.back() == '/')
    b.page.year_path.pop_back();
  if (b.sort != catalogue::BrowseSort{})
    catalogue::sort_entries(b.entries, b.sort, year_folder(b.page));
  b.page.order =
      b.sort == catalogue::BrowseSort{} ? "" : catalogue::sort_text(b.sort);
  mark_favourites(b);
}

// Highlights the entry named `name`, or the first.
void select_named(Browser& b, const std::string& name) {
  int k = 0;
  for (size_t i = 0; i < b.entries.size(); ++i) {
    if (b.entries[i].name == name) k = static_cast<int>(i);
  }
  select(b, k);
}

// F3: the next order of the list, the highlight staying on its entry.
void cycle_sort(Browser& b) {
  const std::string name =
      b.entries.empty() ? ""
                        : b.entries[static_cast<size_t>(b.page.selected)].name;
  b.sort = catalogue::next_sort(b.sort);
  catalogue::sort_entries(b.entries, b.sort, year_folder(b.page));
  b.page.order =
      b.sort == catalogue::BrowseSort{} ? "" : catalogue::sort_text(b.sort);
  select_named(b, name);
  b.page.note =
      "sorted by " + catalogue::sort_text(b.sort) + " (F3: the next order)";
  b.note_until_key = true;
}

// `*`: marks the highlighted piece or pack as a favourite, or unmarks it.
void toggle_favourite(Browser& b) {
  if (b.entries.empty()) return;
  BrowseEntry& e = b.entries[static_cast<size_t>(b.page.selected)];
  const std::string path = pc::lfn_collection_path(e.name.c_str());
  const bool marked = !e.favourite;
  const bool kept = pc::set_favourite(path.c_str(), marked ? 1 : 0) == 0;
  e.favourite = pc::is_favourite(path.c_str()) != 0;
  const std::string name(file_name(e.name));
  b.page.note = !kept    ? std::string(pc::favourites_failure())
                : marked ? name + ": a favourite (fav:yes finds it)"
                         : name + ": no longer a favourite";
  b.note_until_key = true;
}

// Reads the current folder and highlights the entry named `name`, or the
// first.
void read_folder(Browser& b, const std::string& name) {
  b.entries = catalogue::read_browse_list();
  b.page.path = pc::lfn_getcwd();
  arrange(b);
  b.page.top = 0;
  b.page.note = b.entries.empty() ? "no art, folders or packs here" : "";
  select_named(b, name);
}

void find_decoded_shape(Browser& b) {
  b.decoded = {};
  b.notes = {};
  b.panel_first = 0;
  if (b.entries.empty()) return;
  const BrowseEntry& e = b.entries[static_cast<size_t>(b.page.selected)];
  if (catalogue::is_container(e.kind)) {
    b.notes = catalogue::read_container_notes(e.name);
    return;
  }
  const auto kind = catalogue::art_kind_of(e.kind);
  if (!kind || e.sauce.present) return;
  const art::LoadedArt loaded =
      load_long_entry(e.name.c_str(), *kind, b.decoding);
  if (loaded.unreadable) return;
  b.decoded.known = true;
  const art::ArtSize size = art::loaded_size(loaded);
  b.decoded.width = size.width;
  b.decoded.rows = size.rows;
}

bool matches(const BrowseEntry& e, const std::string& query) {
  for (const std::string* text :
       {&e.name, &e.sauce.title, &e.sauce.author, &e.sauce.group}) {
    if (lowered(*text).find(query) != std::string::npos) return true;
  }
  return false;
}

// The first match at or after entry `from`, going round; false for none.
bool find_match(Browser& b, int from) {
  const std::string query = lowered(b.query);
  const int count = static_cast<int>(b.entries.size());
  for (int i = 0; i < count; ++i) {
    const int k = (from + i) % count;
    if (matches(b.entries[static_cast<size_t>(k)], query)) {
      select(b, k);
      return true;
    }
  }
  return false;
}

void show_search(Browser& b, bool found) {
  b.page.note = "/" + b.query + (found ? "" : "   (no match)") +
                (b.search == Search::kFound ? "   Enter or n: next" : "");
}

void jump_to_prefix(Browser& b) {
  const std::string prefix = lowered(b.prefix);
  for (size_t i = 0; i < b.entries.size(); ++i) {
    if (lowered(std::string(file_name(b.entries[i].name)))
            .compare(0, prefix.size(), prefix) == 0) {
      select(b, static_cast<int>(i));
      return;
    }
  }
}

// The first file (not a folder or pack) after entry k, or -1.
int next_file(const Browser& b, int k) {
  for (int i = k + 1; i < static_cast<int>(b.entries.size()); ++i) {
    if (!catalogue::is_container(b.entries[static_cast<size_t>(i)].kind))
      return i;
  }
  return -1;
}

void open_selected(Browser& b) {
  if (b.entries.empty()) return;
  const BrowseEntry& e = b.entries[static_cast<size_t>(b.page.selected)];
  if (catalogue::is_container(e.kind)) {
    const std::string name = e.name;
    if (pc::lfn_chdir(name.c_str()) != 0) {
      const std::string why = pc::open_failure();
      b.page.note = name + ": " + (why.empty() ? "cannot be opened" : why);
      return;
    }
    b.entered.push_back(name);
    read_folder(b, "");
    return;
  }
  // In a slideshow each piece that scrolls to its end opens the next file
  // of the folder; a key ends the show.
  for (;;) {
    const BrowseEntry& piece = b.entries[static_cast<size_t>(b.page.selected)];
    palette::setp(palette::npal);
    const art::LoadedArt loaded = load_long_entry(
        piece.name.c_str(), *catalogue::art_kind_of(piece.kind), b.decoding);
    // The reason goes on the status line instead of a blank viewer.
    if (loaded.unreadable) {
      b.page.note = std::string(file_name(piece.name)) + ": " +
                    (loaded.notice.empty() ? "cannot be read" : loaded.notice);
      return;
    }
    const display::ViewEnd end = show_art(loaded, b.viewer);
    b.page.note = viewer_notice(loaded);
    if (end != display::ViewEnd::kSlideshowNext) return;
    const int next = next_file(b, b.page.selected);
    if (next < 0) return;
    select(b, next);
  }
}

// `s`: a slideshow of every piece below the highlighted folder or pack, or
// from the highlighted file on through all below the folder shown.
void start_slideshow(Browser& b) {
  if (b.entries.empty() || b.in_results) return;
  const BrowseEntry& e = b.entries[static_cast<size_t>(b.page.selected)];
  b.show.viewer = b.viewer;
  b.show.decoding = b.decoding;
  if (catalogue::is_container(e.kind)) {
    const std::string name = e.name;
    if (pc::lfn_chdir(name.c_str()) != 0) return;
    b.page.note = run_slideshow(b.show, slideshow_pieces(), 0, false);
    pc::lfn_chdir("..");
    return;
  }
  std::vector<SlidePiece> pieces = slideshow_pieces();
  size_t first = 0;
  while (first < pieces.size() &&
         (!pieces[first].folders.empty() || pieces[first].name != e.name))
    ++first;
  if (first == pieces.size()) first = 0;
  b.page.note = run_slideshow(b.show, std::move(pieces), first, true);
}

// F5: the highlighted piece's text to the clipboard.
void copy_selected_text(Browser& b) {
  if (b.entries.empty()) return;
  const BrowseEntry& e = b.entries[static_cast<size_t>(b.page.selected)];
  const auto kind = catalogue::art_kind_of(e.kind);
  if (!kind) return;
  const art::LoadedArt loaded =
      load_long_entry(e.name.c_str(), *kind, b.decoding);
  const std::string name(file_name(e.name));
  if (loaded.unreadable || loaded.cells == nullptr) {
    b.page.note = name + ": " +
                  (loaded.notice.empty() ? "cannot be read" : loaded.notice);
    return;
  }
  const std::string text =
      pc::cells_utf8_text(loaded.cells, loaded.width, loaded.last_row + 1);
  b.page.note = pc::copy_to_clipboard(text)
                    ? "the text of " + name + " is copied"
                    : "no clipboard here to copy " + name + " to";
}

// Back up to the folder or pack this one was entered from; false at the top.
bool leave_folder(Browser& b) {
  if (b.entered.empty() || pc::lfn_chdir("..") != 0) return false;
  const std::string name = b.entered.back();
  b.entered.pop_back();
  read_folder(b, name);
  return true;
}

// The first results of the last collection search, up to kMostResults, as
// menu entries named by their paths.
std::vector<BrowseEntry> result_entries(int64_t found) {
  std::vector<BrowseEntry> entries;
  const int64_t wanted = std::min(found, kMostResults);
  std::vector<pc::search_hit> hits(kHitsAtATime);
  for (int64_t first = 0; first < wanted;) {
    const int asked =
        static_cast<int>(std::min<int64_t>(kHitsAtATime, wanted - first));
    const int given = pc::search_hits(first, asked, hits.data());
    if (given <= 0) break;
    for (int i = 0; i < given; ++i) {
      const pc::search_hit& hit = hits[static_cast<size_t>(i)];
      const auto kind = catalogue::kind_for_name(file_name(hit.path));
      if (!kind) continue;
      BrowseEntry e;
      e.name = hit.path;
      e.utf8 = catalogue::reads_as_utf8(e.name);
      e.kind = *kind;
      e.sauce.author = hit.author;
      e.sauce.group = hit.group;
      e.sauce.title = hit.title;
      entries.push_back(std::move(e));
    }
    first += given;
  }
  return entries;
}

// Runs the collection search typed at the prompt and shows its results, or
// says on the status line why there are none.
void search_collection(Browser& b) {
  const std::string& query = b.collection_query;
  const int64_t found = pc::search_collection(query.c_str());
  b.note_until_key = true;
  if (found <= 0) {
    b.page.note = found < 0 ? std::string(pc::search_failure())
                            : "no piece matches " + query;
    return;
  }
  if (!b.in_results) {
    if (pc::lfn_chdir_collection(("?" + query).c_str()) != 0) {
      b.page.note = "the collection cannot be opened here";
      return;
    }
    b.in_results = true;
    b.folder_entries = std::move(b.entries);
    b.folder_page = b.page;
    b.folder_page.note = b.note_under_prompt;
  }
  b.entries = result_entries(found);
  b.page = {};
  b.page.path = "?" + query;
  arrange(b);
  select(b, 0);
  const std::string count = std::to_string(found);
  b.page.note =
      found > kMostResults
          ? "the first " + std::to_string(kMostResults) + " of " + count +
                " pieces found for " + query
          : count + (found == 1 ? " piece" : " pieces") + " found for " + query;
}

// Back from the results to the folder the search was opened from.
void leave_results(Browser& b) {
  pc::lfn_chdir("..");
  b.in_results = false;
  b.entries = std::move(b.folder_entries);
  b.folder_entries.clear();
  b.page = b.folder_page;
  // The order or the marks may have changed meanwhile.
  const std::string name =
      b.entries.empty() ? ""
                        : b.entries[static_cast<size_t>(b.page.selected)].name;
  arrange(b);
  if (b.sort == catalogue::BrowseSort{})
    std::sort(b.entries.begin(), b.entries.end(), catalogue::browse_before);
  const int top = b.page.top;
  select_named(b, name);
  b.page.top = top;
  select(b, b.page.selected);
}

// A result's list row gives what the index holds; the info panel wants the
// record itself and the size, read from the piece where it lies.
void read_result_file(Browser& b) {
  if (!b.in_results || b.entries.empty()) return;
  BrowseEntry& e = b.entries[static_cast<size_t>(b.page.selected)];
  const int handle = pc::lfn_open(e.name.c_str(), pc::O_READ_ONLY);
  if (handle < 0) return;
  e.size = pc::filelength(handle);
  pc::close(handle);
  e.sauce = catalogue::read_entry_sauce(e.name.c_str());
}

void collection_prompt_key(Browser& b, const Key& key) {
  switch (prompt_key(b.collection_query, key.code, key.extended)) {
    case PromptStep::kEditing:
      b.page.note = prompt_line(b.collection_query, kPromptCells);
      return;
    case PromptStep::kCancel:
      b.prompt_open = false;
      b.page.note = b.note_under_prompt;
      return;
    case PromptStep::kRun:
      b.prompt_open = false;
      b.page.note = b.note_under_prompt;
      search_collection(b);
      return;
  }
}

Key read_key() {
  Key key;
  key.code = pc::getch();
  if (key.code == 0) {
    key.extended = true;
    key.code = pc::getch();
  }
  return key;
}

// Waits up to `retraces` retraces for a key; true when one is there.
bool key_within(int retraces) {
  for (int i = 0; i < retraces; ++i) {
    if (pc::kbhit()) return true;
    display::waitretrace();
  }
  return pc::kbhit() != 0;
}

// Composes the page for a mode of `size` into `screen`, with the preview
// where the mode has room for one and the info panel when it is open.
void compose_page(Browser& b, uint8_t* screen, pc::ScreenSize size);

// The 80x25 page in state.tmp, for the slides in and out.
void compose(Browser& b) { compose_page(b, state.tmp, pc::ScreenSize{}); }

// Whether an entry is an ANSI piece, the only kind that animates.
bool is_ansi(const BrowseEntry& e) {
  return e.kind == catalogue::BrowseKind::kAnsi ||
         e.kind == catalogue::BrowseKind::kIceAnsi;
}

// Loads the first screen of the highlighted piece for the preview, unless
// it shows already; a folder, a pack or a file that does not open shows
// none.
void follow_preview(Browser& b) {
  if (b.entries.empty()) {
    b.preview_of.clear();
    b.preview_art = {};
    return;
  }
  BrowseEntry& e = b.entries[static_cast<size_t>(b.page.selected)];
  const std::string of = b.page.path + '/' + e.name;
  if (of == b.preview_of) return;
  b.preview_of = of;
  b.preview_art = {};
  const auto kind = catalogue::art_kind_of(e.kind);
  if (!kind) return;
  const art::LoadedArt loaded =
      load_long_entry(e.name.c_str(), *kind, b.decoding);
  // The piece loaded tells whether it is an animation, as the list marks.
  if (is_ansi(e) && b.looked_at.insert(of).second) e.animated = loaded.animated;
  if (loaded.unreadable || loaded.cells == nullptr || loaded.width <= 0) return;
  const size_t row_bytes = 2 * static_cast<size_t>(loaded.width);
  const int rows = static_cast<int>(std::min<size_t>(
      static_cast<size_t>(b.rows), art::bin_bytes / row_bytes));
  b.preview_cells.assign(loaded.cells, loaded.cells + rows * row_bytes);
  b.preview_art = {b.preview_cells.data(), loaded.width, rows};
}

void compose_page(Browser& b, uint8_t* screen, pc::ScreenSize size) {
  const bool preview = b.preview && menu::preview_columns(size) > 0;
  if (preview) follow_preview(b);
  menu::compose_screen_browse(screen, size, video, b.entries, b.page,
                              preview ? &b.preview_art : nullptr);
  if (b.info && !b.entries.empty())
    b.panel_first = menu::compose_screen_info(
        screen, size, b.entries[static_cast<size_t>(b.page.selected)],
        b.decoded, b.notes, b.panel_first);
  if (b.help)
    b.help_first = menu::compose_screen_help(screen, size, b.help_first);
}

// Whether the highlighted ANSI piece is an animation, looked at once: its
// kind mark then says so.
void look_for_animation(Browser& b) {
  if (b.entries.empty()) return;
  BrowseEntry& e = b.entries[static_cast<size_t>(b.page.selected)];
  if (!is_ansi(e)) return;
  if (!b.looked_at.insert(b.page.path + '/' + e.name).second) return;
  e.animated = load_long_entry(e.name.c_str(), *catalogue::art_kind_of(e.kind),
                               b.decoding)
                   .animated;
}

// Composes the page for the mode set and puts it on the screen.
void show_page(Browser& b) {
  // The preview, where the mode has one, loads the piece and looks itself.
  if (!b.preview || menu::preview_columns(b.screen) == 0) look_for_animation(b);
  b.cells.resize(static_cast<size_t>(b.screen.columns) * b.screen.rows * 2);
  compose_page(b, b.cells.data(), b.screen);
  std::memcpy(pc::txtscr, b.cells.data(), b.cells.size());
}

// Sets the largest text mode the display shows whole, unless it is set
// already: at the menu's first page, after the viewer (which shows 80x25)
// and when the window or terminal was resized.
void follow_display(Browser& b) {
  const pc::ScreenSize fit = pc::fitting_screen();
  if (fit == b.screen && fit == pc::screen_size()) return;
  if (fit == pc::ScreenSize{}) {
    pc::textmode(pc::C80);
  } else if (!pc::set_text_mode(fit.columns, fit.rows)) {
    return;
  }
  b.screen = fit;
  b.rows = menu::list_rows(fit);
  b.preview_of.clear();  // the preview's rows follow the list's
  select(b, b.page.selected);
}

// The list moved by `rows` under the highlight, which stays on the page.
void scroll_list(Browser& b, int rows) {
  const int last_top = std::max(0, static_cast<int>(b.entries.size()) - b.rows);
  b.page.top = std::clamp(b.page.top + rows, 0, last_top);
  b.page.selected =
      std::clamp(b.page.selected, b.page.top,
                 std::min(b.page.top + b.rows - 1, last_index(b)));
}

// The mouse in the list: a click highlights the entry under it, a second
// click on it within half a second (9 BIOS ticks) opens it, and each notch
// of the wheel scrolls the list three rows.
void mouse_input(Browser& b) {
  constexpr int kWheelRows = 3;
  constexpr uint32_t kDoubleClickTicks = 9;
  const int before = b.page.selected;
  if (const int notches = pc::mouse_wheel(); notches != 0 && !b.prompt_open)
    scroll_list(b, notches * kWheelRows);
  const pc::MouseButtonCount press = pc::mouse_presses(0);
  pc::mouse_presses(1);  // the other buttons do nothing here
  pc::mouse_presses(2);
  if (press.count == 0 || b.prompt_open || b.entries.empty()) {
    if (b.info && b.page.selected != before) find_decoded_shape(b);
    return;
  }
  const int row = press.y / 8 - menu::first_list_row(b.screen);
  const int k = b.page.top + row;
  if (row < 0 || row >= b.rows || k > last_index(b)) return;
  const uint32_t now = pc::timer_ticks();
  const bool second =
      press.count > 1 ||
      (k == b.clicked && now - b.clicked_at <= kDoubleClickTicks);
  select(b, k);
  b.prefix.clear();
  if (second) {
    b.clicked = -1;
    b.info = false;
    open_selected(b);
    return;
  }
  b.clicked = k;
  b.clicked_at = now;
  if (b.info && b.page.selected != before) {
    read_result_file(b);
    find_decoded_shape(b);
  }
}

// Waits for a key; on a display that can be resized, only until the size
// that fits changes (then false, and no key taken), and with a mouse, only
// until it has been handled (false too, for the page to be drawn again).
bool wait_key_or_resize(Browser& b) {
  if (b.mouse) {
    switch (pc::wait_for_input(b.screen)) {
      case pc::InputWait::kKey:
        return true;
      case pc::InputWait::kMouse:
        mouse_input(b);
        return false;
      case pc::InputWait::kScreenChanged:
      case pc::InputWait::kPictures:
        return false;
    }
  }
  if (!pc::screen_resizable()) return true;
  return pc::wait_key_or_screen_change(b.screen);
}

// A key while the search is on; false when it ends the search and is
// still to be handled as a menu key.
bool search_key(Browser& b, const Key& key) {
  if (key.is(kKeyEsc)) {
    b.search = Search::kOff;
    b.page.note.clear();
    return true;
  }
  if (key.is(kKeyEnter) || (b.search == Search::kFound && key.is('n'))) {
    b.search = Search::kFound;
    show_search(b, find_match(b, b.page.selected + 1));
    return true;
  }
  if (b.search == Search::kTyping) {
    if (key.is(kKeyBackspace)) {
      if (!b.query.empty()) b.query.pop_back();
      show_search(b, b.query.empty() || find_match(b, b.page.selected));
      return true;
    }
    if (key.printable()) {
      b.query += static_cast<char>(key.code);
      show_search(b, find_match(b, b.page.selected));
      return true;
    }
  }
  b.search = Search::kOff;
  b.page.note.clear();
  return false;
}

// Whether `key` goes on with a letter jump: a letter or digit, or, inside a
// prefix, a blank, '-', '_' or '.' as names hold between their words. Any
// other key ends the prefix and does its own work.
bool continues_prefix(const Browser& b, const Key& key) {
  if (key.extended || !key.printable()) return false;
  const char c = static_cast<char>(key.code);
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
      (c >= '0' && c <= '9'))
    return true;
  return !b.prefix.empty() && (c == ' ' || c == '-' || c == '_' || c == '.');
}

// A key that scrolls a panel's lines, starting at `first`: true when it is
// one.
bool scroll_key(const Key& key, int& first) {
  if (!key.extended) return false;
  switch (key.code) {
    case kKeyUp:
      first = std::max(0, first - 1);
      return true;
    case kKeyDown:
      ++first;
      return true;
    case kKeyPgUp:
      first = std::max(0, first - menu::kPanelRows);
      return true;
    case kKeyPgDn:
      first += menu::kPanelRows;
      return true;
    case kKeyHome:
      first = 0;
      return true;
    case kKeyEnd:
      first = 1 << 20;  // kept to the last page as it is drawn
      return true;
    default:
      return false;
  }
}

// F4: the gallery of the folder or pack until F4 again, on the entry
// highlighted there. Enter opens a piece in the viewer and comes back to
// its tile, or goes into a folder or pack, whose gallery follows; Esc goes
// up to the folder this one was entered from, or at the top, to the list.
void show_gallery(Browser& b) {
  GalleryPlace place{b.page.selected, 0};
  for (;;) {
    const GalleryEnd end = run_gallery(b.entries, b.page.path, place);
    select(b, end.selected);
    if (end.action == GalleryAction::kList) break;
    if (end.action == GalleryAction::kLeave) {
      if (!leave_folder(b)) break;
      place = {b.page.selected, 0};
      continue;
    }
    const bool into = catalogue::is_container(
        b.entries[static_cast<size_t>(b.page.selected)].kind);
    open_selected(b);
    if (into) place = {};
    place.selected = b.page.selected;
  }
  // Back to the text mode of the list.
  if (b.screen == pc::ScreenSize{} ||
      !pc::set_text_mode(b.screen.columns, b.screen.rows))
    pc::textmode(pc::C80);
}

}  // namespace

int modern_main(const Options& options) {
  if (!start_up(options.decoding)) return 0;
  Browser b;
  b.viewer = options.viewer;
  b.viewer.modern = true;
  b.decoding = options.decoding;
  b.sort = options.sort;
  read_folder(b, options.start_entry);
  // A favourites file that could not be read says so at once.
  if (const std::string problem = pc::favourites_failure(); !problem.empty()) {
    b.page.note = problem;
    b.note_until_key = true;
  }
  b.mouse = pc::mouse_reset() > 0;
  b.show.shuffled = options.shuffle;
  b.show.seed = options.seed;
  if (options.viewer.slideshow) {
    // --slideshow: the show over all below the folder starts at once, from
    // the file named on the command line where one is.
    b.show.viewer = b.viewer;
    b.show.decoding = b.decoding;
    std::vector<SlidePiece> pieces = slideshow_pieces();
    size_t first = 0;
    while (first < pieces.size() && !options.start_entry.empty() &&
           (!pieces[first].folders.empty() ||
            pieces[first].name != options.start_entry))
      ++first;
    const bool named = first < pieces.size() && !options.start_entry.empty();
    b.page.note =
        run_slideshow(b.show, std::move(pieces), named ? first : 0, named);
  }
  compose(b);
  if (!bring_in_menu()) return 0;
  // --baud with a FILE: it plays at once.
  if (b.viewer.play_first && !options.start_entry.empty()) open_selected(b);

  for (;;) {
    follow_display(b);
    show_page(b);
    if (!b.prefix.empty() && !key_within(kPrefixRetraces)) {
      b.prefix.clear();
      continue;
    }
    if (!wait_key_or_resize(b)) continue;
    const Key key = read_key();
    const int before = b.page.selected;
    if (b.note_until_key) {
      b.note_until_key = false;
      b.page.note.clear();
    }
    if (!continues_prefix(b, key)) b.prefix.clear();
    if (b.help) {
      // Keys that scroll the help scroll it; any other closes it.
      if (!scroll_key(key, b.help_first)) b.help = false;
    } else if (b.prompt_open) {
      collection_prompt_key(b, key);
    } else if (b.search != Search::kOff && search_key(b, key)) {
      // handled by the search
    } else if (key.is_extended(kKeyF1)) {
      b.help = true;
      b.help_first = 0;
    } else if (b.info && scroll_key(key, b.panel_first)) {
      // the panel's lines scroll; the list underneath stays
    } else if (key.is_extended(kKeyF3)) {
      cycle_sort(b);
    } else if (key.is('*')) {
      toggle_favourite(b);
    } else if (key.is(kKeyEsc)) {
      if (b.info) {
        b.info = false;
      } else if (b.in_results) {
        leave_results(b);
      } else if (!leave_folder(b)) {
        break;
      }
    } else if (key.is(kKeyBackspace)) {
      b.info = false;
      if (b.in_results) {
        leave_results(b);
      } else {
        leave_folder(b);
      }
    } else if (key.is('?')) {
      b.info = false;
      b.prefix.clear();
      b.prompt_open = true;
      b.collection_query.clear();
      b.note_under_prompt = b.page.note;
      b.page.note = prompt_line(b.collection_query, kPromptCells);
    } else if (key.is(kKeyEnter)) {
      b.info = false;
      open_selected(b);
    } else if (key.is(kKeyTab) || (key.is('i') && b.prefix.empty())) {
      b.info = !b.info;
      if (b.info) {
        read_result_file(b);
        find_decoded_shape(b);
      }
    } else if (key.is('p') && b.prefix.empty() &&
               menu::preview_columns(b.screen) > 0) {
      b.preview = !b.preview;
    } else if (key.is('s') && b.prefix.empty()) {
      b.info = false;
      start_slideshow(b);
    } else if (key.is_extended(kKeyF5)) {
      copy_selected_text(b);
    } else if (key.is('/')) {
      b.search = Search::kTyping;
      b.query.clear();
      b.prefix.clear();
      show_search(b, true);
    } else if (key.is_extended(kKeyUp)) {
      select(b, b.page.selected - 1);
    } else if (key.is_extended(kKeyDown)) {
      select(b, b.page.selected + 1);
    } else if (key.is_extended(kKeyPgUp)) {
      page_by(b, -b.rows);
    } else if (key.is_extended(kKeyPgDn)) {
      page_by(b, b.rows);
    } else if (key.is_extended(kKeyHome)) {
      select(b, 0);
    } else if (key.is_extended(kKeyEnd)) {
      select(b, last_index(b));
    } else if (key.is_extended(kKeyF6)) {
      cycle_color();
    } else if (key.is_extended(kKeyF4) && !b.in_results) {
      b.info = false;
      show_gallery(b);
    } else if (continues_prefix(b, key) && !b.info) {
      // (no jumps under the info panel: the list stays as it is)
      b.prefix += static_cast<char>(key.code);
      jump_to_prefix(b);
    }
    if (b.info && b.page.selected != before) {
      read_result_file(b);
      find_decoded_shape(b);
    }
  }

  // The way out slides the 80x25 page away, as it came in.
  compose(b);
  shut_down();
  return 0;
}

}  // namespace program
