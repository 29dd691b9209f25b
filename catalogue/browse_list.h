// The catalogue of modern mode: the entries of the current folder or pack
// with their long names, kinds, sizes and SAUCE records, read when the
// folder is entered and kept in browsing order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "art/loaded_art.h"
#include "art/sauce.h"

namespace catalogue {

enum class BrowseKind : uint8_t {
  kFolder,
  kPack,
  kAnsi,
  kBin,
  kXbin,
  kAdf,
  kIdf,
  kTundra,
  kPcboard,
  kAvatar,
  kIceAnsi,
  kText,  // plain text: .ASC, .NFO, .DIZ, .TXT
};

struct BrowseEntry {
  std::string name;  // the real name, bytes as stored
  // The name is UTF-8, as the host's names are when they read as it, or as
  // a zip's UTF-8 flag says; otherwise code page 437.
  bool utf8 = false;
  BrowseKind kind = BrowseKind::kAnsi;
  int64_t size = 0;
  art::SauceInfo sauce;    // present only for art with a record
  bool favourite = false;  // marked by the user (the menu's `*`)
  // Found to draw over itself as an animation does (art::LoadedArt::
  // animated), once the modern menu has looked.
  bool animated = false;
};

// The art kind a file name stands for, by its extension in any letter case;
// nothing for a file that packview does not read.
std::optional<BrowseKind> kind_for_name(std::string_view name);
// The loader of an art kind; nothing for a folder or a pack.
std::optional<art::ArtKind> art_kind_of(BrowseKind kind);
bool is_container(BrowseKind kind);

// True when `bytes` are well-formed UTF-8 holding at least one character
// beyond ASCII (pc::reads_as_utf8): for a path made of several names.
bool reads_as_utf8(std::string_view bytes);

// The year a piece is from: its SAUCE date's, else that of the innermost
// year folder (`19xx` or `20xx`) on its path, the entry's name taken as a
// path below `folder`; 0 when neither tells.
int year_of(const BrowseEntry& entry, std::string_view folder);

// Name order: letters without case, runs of digits by their value ("2"
// before "10"), ties broken bytewise so that the order is total.
int natural_compare(std::string_view a, std::string_view b);
// Browsing order: folders and packs first, then files, each by name.
bool browse_before(const BrowseEntry& a, const BrowseEntry& b);

// The orders the list can be sorted in. Folders and packs stay first in
// every order; within them and within the files, entries are in the order
// of the key (author, group: letters without case as natural_compare has
// them; year: year_of; size: bytes), those with nothing for the key (no
// record, no year) last, and entries of the same key by name. Reversed
// turns the key's order and the names' round, the empty ones still last.
enum class BrowseOrder : uint8_t { kName, kAuthor, kGroup, kYear, kSize };
struct BrowseSort {
  BrowseOrder by = BrowseOrder::kName;
  bool reversed = false;
  bool operator==(const BrowseSort&) const = default;
};
// The order after `sort` in the cycle of the menu's sort key: name, author,
// group, year, size, then the same five reversed, then name again.
BrowseSort next_sort(BrowseSort sort);
// "name", "author", "group", "year", "size", with ", reversed" after it
// when reversed: the words of the status line and of --sort.
std::string sort_text(BrowseSort sort);
// The order --sort names: one of the five keys, alone or followed by
// ",reversed"; nothing for another word.
std::optional<BrowseSort> sort_for_text(std::string_view text);
// Sorts `entries`, the entries of `folder`, in `sort` order (year_of takes
// the folder).
void sort_entries(std::vector<BrowseEntry>& entries, BrowseSort sort,
                  std::string_view folder);

// The SAUCE record of the file `name` of the current folder, with its
// comment block, read from the file's end through the platform.
art::SauceInfo read_entry_sauce(const char* name);

// The entries of the current folder: sub-folders, packs and the art files
// packview reads, each art file's record read, in browsing order.
std::vector<BrowseEntry> read_browse_list();

}  // namespace catalogue
