/*
 * Builds the browsing list of the current folder and puts it in order. read_browse_list walks the
 * folder through the platform's search, gives each match it keeps a kind, sorts with browse_before
 * and then reads the SAUCE records of the art files. sort_entries reorders such a list by a chosen
 * key and takes author, group and year from those records, so they must be read first. Both sorts
 * put containers ahead of files and use natural_compare for names.
 */
#include "catalogue/browse_list.h"

#include <algorithm>

#include "art/piece_year.h"
#include "platform/cp437.h"
#include "platform/pc.h"

namespace catalogue {

namespace {

char lower_ascii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

namespace {

// The browsing list's kinds of art, beside the loaders' own.
struct KindPair {
  BrowseKind browse;
  art::ArtKind art;
};
// Searched in both directions, and the first match wins, so a kind should stand here once on its
// side. Folders and packs have no row, which is why art_kind_of gives nothing for them.
constexpr KindPair kArtKinds[] = {
    {BrowseKind::kAnsi, art::ArtKind::kAnsi},
    {BrowseKind::kBin, art::ArtKind::kBin},
    {BrowseKind::kXbin, art::ArtKind::kXbin},
    {BrowseKind::kAdf, art::ArtKind::kAdf},
    {BrowseKind::kIdf, art::ArtKind::kIdf},
    {BrowseKind::kTundra, art::ArtKind::kTundra},
    {BrowseKind::kPcboard, art::ArtKind::kPcboard},
    {BrowseKind::kAvatar, art::ArtKind::kAvatar},
    {BrowseKind::kIceAnsi, art::ArtKind::kIceAnsi},
    {BrowseKind::kText, art::ArtKind::kPlainText},
};

}  // namespace

std::optional<BrowseKind> kind_for_name(std::string_view name) {
  const std::optional<art::ArtKind> kind = art::piece_kind_for_name(name);
  if (!kind) return std::nullopt;
  for (const KindPair& pair : kArtKinds)
    if (pair.art == *kind) return pair.browse;
  return std::nullopt;
}

std::optional<art::ArtKind> art_kind_of(BrowseKind kind) {
  for (const KindPair& pair : kArtKinds)
    if (pair.browse == kind) return pair.art;
  return std::nullopt;
}

bool is_container(BrowseKind kind) {
  return kind == BrowseKind::kFolder || kind == BrowseKind::kPack;
}

bool reads_as_utf8(std::string_view bytes) { return pc::reads_as_utf8(bytes); }

// Without a record the date is empty and the path has to decide. Folder "packs/1996" and name
// "a.ans" are handed on as "packs/1996/a.ans".
int year_of(const BrowseEntry& entry, std::string_view folder) {
  std::string path(folder);
  path += '/';
  path += entry.name;
  return art::piece_year(entry.sauce.present ? entry.sauce.date : "", path,
                         entry.kind == BrowseKind::kFolder);
}

// Walks both names together, taking two digit runs that meet as one step and other characters one
// at a time. "a2b" and "a10b" match on the a, then the runs have 1 and 2 digits, so "a2b" goes
// first.
int natural_compare(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (is_digit(a[i]) && is_digit(b[j])) {
      size_t a_end = i, b_end = j;
      while (a_end < a.size() && is_digit(a[a_end])) ++a_end;
      while (b_end < b.size() && is_digit(b[b_end])) ++b_end;
      // Leading zeros are passed over but the last digit stays: "007" compares as "7" and "000" as
      // "0".
      size_t a_lead = i, b_lead = j;
      while (a_lead + 1 < a_end && a[a_lead] == '0') ++a_lead;
      while (b_lead + 1 < b_end && b[b_lead] == '0') ++b_lead;
      // With the zeros gone, more digits mean a larger number, and runs of equal length compare by
      // value as text. Nothing is converted to an integer, so a long run cannot overflow.
      const size_t a_digits = a_end - a_lead, b_digits = b_end - b_lead;
      if (a_digits != b_digits) return a_digits < b_digits ? -1 : 1;
      const int by_value =
          a.substr(a_lead, a_digits).compare(b.substr(b_lead, b_digits));
      if (by_value != 0) return by_value < 0 ? -1 : 1;
      i = a_end;
      j = b_end;
      continue;
    }
    const auto ca = static_cast<unsigned char>(lower_ascii(a[i]));
    const auto cb = static_cast<unsigned char>(lower_ascii(b[j]));
    if (ca != cb) return ca < cb ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
  // Names equal so far can still differ in case or leading zeros: "a01" and "a1" tie above, and
  // the bytes put "a01" first. Only identical names give 0.
  const int bytewise = a.compare(b);
  return bytewise < 0 ? -1 : bytewise > 0 ? 1 : 0;
}

bool browse_before(const BrowseEntry& a, const BrowseEntry& b) {
  const bool a_first = is_container(a.kind);
  const bool b_first = is_container(b.kind);
  if (a_first != b_first) return a_first;
  return natural_compare(a.name, b.name) < 0;
}

namespace {

// Indexed by the value of BrowseOrder, so the words must keep the enumerators' sequence and
// kOrders their count.
constexpr const char* kOrderNames[] = {"name", "author", "group", "year",
                                       "size"};
constexpr int kOrders = 5;
constexpr std::string_view kReversed = ",reversed";

}  // namespace

// Size is 4, so the step after it gives 5, which starts the cycle again at name with the direction
// flipped.
BrowseSort next_sort(BrowseSort sort) {
  const int by = static_cast<int>(sort.by) + 1;
  if (by < kOrders) return {static_cast<BrowseOrder>(by), sort.reversed};
  return {BrowseOrder::kName, !sort.reversed};
}

std::string sort_text(BrowseSort sort) {
  std::string text = kOrderNames[static_cast<int>(sort.by)];
  if (sort.reversed) text += ", reversed";
  return text;
}

std::optional<BrowseSort> sort_for_text(std::string_view text) {
  BrowseSort sort;
  // Strictly longer, so that ",reversed" with no key before it stays whole and matches no order.
  if (text.size() > kReversed.size() &&
      text.substr(text.size() - kReversed.size()) == kReversed) {
    sort.reversed = true;
    text.remove_suffix(kReversed.size());
  }
  for (int i = 0; i < kOrders; ++i) {
    if (text == kOrderNames[i]) {
      sort.by = static_cast<BrowseOrder>(i);
      return sort;
    }
  }
  return std::nullopt;
}

void sort_entries(std::vector<BrowseEntry>& entries, BrowseSort sort,
                  std::string_view folder) {
  // The key of each entry, worked out once: a text, or a number; `empty`
  // when the entry has nothing for it.
  struct Keyed {
    size_t index;
    // Views the entry's own author or group, so the entries must stay in place until the sort is
    // over.
    std::string_view text;
    int64_t number = 0;
    bool empty = false;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const BrowseEntry& e = entries[i];
    Keyed k{i, {}};
    switch (sort.by) {
      case BrowseOrder::kName:
        break;
      case BrowseOrder::kAuthor:
        k.text = e.sauce.author;
        k.empty = k.text.empty();
        break;
      case BrowseOrder::kGroup:
        k.text = e.sauce.group;
        k.empty = k.text.empty();
        break;
      case BrowseOrder::kYear:
        k.number = year_of(e, folder);
        k.empty = k.number == 0;
        break;
      case BrowseOrder::kSize:
        k.number = e.size;
        break;
    }
    keyed.push_back(k);
  }
  const auto before = [&](const Keyed& a, const Keyed& b) {
    const BrowseEntry& ea = entries[a.index];
    const BrowseEntry& eb = entries[b.index];
    const bool a_first = is_container(ea.kind);
    if (a_first != is_container(eb.kind)) return a_first;
    // Decided before the direction is applied, so entries without a key stay last when reversed
    // too.
    if (a.empty != b.empty) return b.empty;
    int order = 0;
    if (!a.empty) {
      order = sort.by == BrowseOrder::kAuthor || sort.by == BrowseOrder::kGroup
                  ? natural_compare(a.text, b.text)
                  : (a.number < b.number   ? -1
                     : a.number > b.number ? 1
                                           : 0);
    }
    if (order == 0) order = natural_compare(ea.name, eb.name);
    // Each direction asks for a strict sign instead of negating the other's answer: equal entries
    // must give false both ways, as std::stable_sort requires.
    return sort.reversed ? order > 0 : order < 0;
  };
  std::stable_sort(keyed.begin(), keyed.end(), before);
  std::vector<BrowseEntry> sorted;
  sorted.reserve(entries.size());
  // Moving takes away the strings that the comparison reads, so this has to wait until the sort is
  // done.
  for (const Keyed& k : keyed) sorted.push_back(std::move(entries[k.index]));
  entries = std::move(sorted);
}

art::SauceInfo read_entry_sauce(const char* name) {
  const int handle = pc::lfn_open(name, pc::O_READ_ONLY | pc::O_BINARY_MODE);
  if (handle < 0) return {};
  art::SauceInfo sauce;
  const int64_t length = pc::filelength(handle);
  if (length >= art::kSauceRecordBytes) {
    std::vector<uint8_t> tail(art::kSauceRecordBytes);
    if (pc::lseek(handle, length - art::kSauceRecordBytes,
                  pc::SEEK_FROM_START) >= 0 &&
        pc::read(handle, tail.data(), art::kSauceRecordBytes) ==
            art::kSauceRecordBytes) {
      sauce = art::read_sauce(tail.data(), tail.size());
      // The comment block sits before the record: read the end again, far
      // enough back to hold it.
      if (sauce.present && sauce.comments > 0) {
        // The record may claim more comment lines than the file has room for, so the span is
        // capped at the file's length and the seek below cannot go before its start.
        const auto want = static_cast<int64_t>(std::min<size_t>(
            art::kSauceRecordBytes + art::kSauceCommentIdBytes +
                size_t{sauce.comments} * art::kSauceCommentLineBytes,
            static_cast<size_t>(length)));
        tail.resize(static_cast<size_t>(want));
        if (pc::lseek(handle, length - want, pc::SEEK_FROM_START) >= 0 &&
            pc::read(handle, tail.data(), static_cast<unsigned>(want)) == want)
          sauce = art::read_sauce(tail.data(), tail.size());
      }
    }
  }
  pc::close(handle);
  return sauce;
}

std::vector<BrowseEntry> read_browse_list() {
  std::vector<BrowseEntry> entries;
  pc::lfnblk blk{};
  for (int done = pc::lfn_findfirst(&blk); done == 0;
       done = pc::lfn_findnext(&blk)) {
    BrowseEntry entry;
    entry.name = blk.name;
    entry.size = blk.size;
    if (blk.kind == pc::LFN_FOLDER) {
      entry.kind = BrowseKind::kFolder;
    } else if (blk.kind == pc::LFN_PACK) {
      entry.kind = BrowseKind::kPack;
    } else if (const auto kind = kind_for_name(entry.name)) {
      entry.kind = *kind;
    } else {
      continue;
    }
    entry.utf8 = blk.utf8 != 0;
    entries.push_back(std::move(entry));
  }
  // The order needs only kinds and names, so it can be settled before the records are read.
  std::sort(entries.begin(), entries.end(), browse_before);
  for (BrowseEntry& entry : entries) {
    if (!is_container(entry.kind))
      entry.sauce = read_entry_sauce(entry.name.c_str());
  }
  return entries;
}

}  // namespace catalogue
