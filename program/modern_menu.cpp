// The menu loop of modern mode: the entries of a folder or pack by long
// name, folders and packs entered and left, jumps, search and the info
// panel. It runs on the classic program's start-up, slides, viewer and
// shut-down.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "art/art.h"
#include "catalogue/browse_list.h"
#include "display/display.h"
#include "menu/browse_screen.h"
#include "menu/menu.h"
#include "palette/palette.h"
#include "platform/pc.h"
#include "program/load_entry.h"
#include "program/program.h"

namespace program {

namespace {

using catalogue::BrowseEntry;

constexpr int kKeyBackspace = 8;
constexpr int kKeyTab = 9;
constexpr int kKeyHome = 71;
constexpr int kKeyEnd = 79;
// How long a typed prefix is kept: about a second of retraces.
constexpr int kPrefixRetraces = 70;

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
  std::vector<std::string> entered;  // the names gone into, innermost last
  bool info = false;
  menu::DecodedShape decoded;  // for the info panel of a file without SAUCE
  std::string prefix;          // typed letters of a jump
  Search search = Search::kOff;
  std::string query;
  display::ViewerOptions viewer;  // the viewer's keys and slideshow
};

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string text) {
  for (char& c : text) c = lower(c);
  return text;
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
  if (k >= b.page.top + menu::kBrowseRows)
    b.page.top = k - menu::kBrowseRows + 1;
  const int last_top =
      std::max(0, static_cast<int>(b.entries.size()) - menu::kBrowseRows);
  b.page.top = std::clamp(b.page.top, 0, last_top);
}

// A page up or down: the page and the highlight move together, the
// highlight stopping at the first or last entry.
void page_by(Browser& b, int rows) {
  const int last_top =
      std::max(0, static_cast<int>(b.entries.size()) - menu::kBrowseRows);
  b.page.top = std::clamp(b.page.top + rows, 0, last_top);
  select(b, b.page.selected + rows);
}

// Reads the current folder and highlights the entry named `name`, or the
// first.
void read_folder(Browser& b, const std::string& name) {
  b.entries = catalogue::read_browse_list();
  b.page.path = pc::lfn_getcwd();
  b.page.top = 0;
  b.page.note = b.entries.empty() ? "no art, folders or packs here" : "";
  int k = 0;
  for (size_t i = 0; i < b.entries.size(); ++i) {
    if (b.entries[i].name == name) k = static_cast<int>(i);
  }
  select(b, k);
}

void find_decoded_shape(Browser& b) {
  b.decoded = {};
  if (b.entries.empty()) return;
  const BrowseEntry& e = b.entries[static_cast<size_t>(b.page.selected)];
  const auto kind = catalogue::art_kind_of(e.kind);
  if (!kind || e.sauce.present) return;
  const art::LoadedArt loaded = load_long_entry(e.name.c_str(), *kind);
  if (loaded.unreadable) return;
  b.decoded.known = true;
  b.decoded.width = loaded.width;
  if (*kind == art::ArtKind::kBin) {
    const size_t row_bytes = 2 * static_cast<size_t>(loaded.width);
    b.decoded.rows = static_cast<int>(
        (loaded.sauce.data_length + row_bytes - 1) / row_bytes);
  } else {
    b.decoded.rows = loaded.last_row + 1;
  }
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
    if (lowered(b.entries[i].name).compare(0, prefix.size(), prefix) == 0) {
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
        piece.name.c_str(), *catalogue::art_kind_of(piece.kind));
    // The reason goes on the status line instead of a blank viewer.
    if (loaded.unreadable) {
      b.page.note = piece.name + ": " +
                    (loaded.notice.empty() ? "cannot be read" : loaded.notice);
      return;
    }
    const display::ViewEnd end = show_art(loaded, b.viewer);
    b.page.note = loaded.notice;
    if (end != display::ViewEnd::kSlideshowNext) return;
    const int next = next_file(b, b.page.selected);
    if (next < 0) return;
    select(b, next);
  }
}

// `s`: a slideshow from the highlighted file (or the first file after a
// highlighted folder or pack).
void start_slideshow(Browser& b) {
  if (b.entries.empty()) return;
  if (catalogue::is_container(
          b.entries[static_cast<size_t>(b.page.selected)].kind)) {
    const int next = next_file(b, b.page.selected);
    if (next < 0) return;
    select(b, next);
  }
  const bool was = b.viewer.slideshow;
  b.viewer.slideshow = true;
  open_selected(b);
  b.viewer.slideshow = was;
}

// Back up to the folder or pack this one was entered from; false at the top.
bool leave_folder(Browser& b) {
  if (b.entered.empty() || pc::lfn_chdir("..") != 0) return false;
  const std::string name = b.entered.back();
  b.entered.pop_back();
  read_folder(b, name);
  return true;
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

void compose(const Browser& b) {
  menu::compose_browse(state.tmp, menu::MENU, video, b.entries, b.page);
  if (b.info && !b.entries.empty())
    menu::compose_info(
        state.tmp, b.entries[static_cast<size_t>(b.page.selected)], b.decoded);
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

}  // namespace

int modern_main(const display::ViewerOptions& viewer) {
  if (!start_up()) return 0;
  Browser b;
  b.viewer = viewer;
  b.viewer.modern = true;
  read_folder(b, start_entry);
  compose(b);
  if (!bring_in_menu()) return 0;

  for (;;) {
    compose(b);
    std::memcpy(pc::txtscr, state.tmp, kScreenBytes);
    if (!b.prefix.empty() && !key_within(kPrefixRetraces)) {
      b.prefix.clear();
      continue;
    }
    const Key key = read_key();
    const int before = b.page.selected;
    if (b.search != Search::kOff && search_key(b, key)) {
      // handled by the search
    } else if (key.is(kKeyEsc)) {
      if (b.info) {
        b.info = false;
      } else if (!leave_folder(b)) {
        break;
      }
    } else if (key.is(kKeyBackspace)) {
      b.info = false;
      leave_folder(b);
    } else if (key.is(kKeyEnter)) {
      b.info = false;
      open_selected(b);
    } else if (key.is(kKeyTab) || (key.is('i') && b.prefix.empty())) {
      b.info = !b.info;
      if (b.info) find_decoded_shape(b);
    } else if (key.is('s') && b.prefix.empty()) {
      b.info = false;
      start_slideshow(b);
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
      page_by(b, -menu::kBrowseRows);
    } else if (key.is_extended(kKeyPgDn)) {
      page_by(b, menu::kBrowseRows);
    } else if (key.is_extended(kKeyHome)) {
      select(b, 0);
    } else if (key.is_extended(kKeyEnd)) {
      select(b, last_index(b));
    } else if (key.is_extended(kKeyF6)) {
      cycle_color();
    } else if (key.printable() && (key.code != ' ' || !b.prefix.empty())) {
      b.prefix += static_cast<char>(key.code);
      jump_to_prefix(b);
    }
    if (b.info && b.page.selected != before) find_decoded_shape(b);
  }

  compose(b);
  shut_down();
  return 0;
}

}  // namespace program
