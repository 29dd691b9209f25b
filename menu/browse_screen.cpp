#include "menu/browse_screen.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "menu/key_help.h"
#include "platform/cp437.h"

namespace menu {

namespace {

using catalogue::BrowseEntry;
using catalogue::BrowseKind;
using Glyphs = std::vector<uint8_t>;

constexpr uint8_t kHighlight = 0x30;  // black on cyan
constexpr uint8_t kStatusAttribute = 0x07;

struct Span {
  int first;
  int last;  // inclusive
  int width() const { return last - first + 1; }
};

// A mark of its own for each kind: the classic marks for ANSI and BIN, the
// identity sign in yellow for a folder, the house in cyan for a pack, and a
// glyph and colour of its own for each other format.
struct Mark {
  uint8_t glyph;
  uint8_t attribute;
};
Mark mark_of(BrowseKind kind) {
  switch (kind) {
    case BrowseKind::kFolder:
      return {0xF0, 0x0E};
    case BrowseKind::kPack:
      return {0x7F, 0x0B};
    case BrowseKind::kBin:
      return {0xE1, 0x02};
    case BrowseKind::kXbin:
      return {0xEA, 0x05};  // omega
    case BrowseKind::kAdf:
      return {0x9B, 0x03};  // cent sign
    case BrowseKind::kIdf:
      return {0x8C, 0x06};  // i circumflex
    case BrowseKind::kTundra:
      return {0x9D, 0x0D};  // yen sign
    case BrowseKind::kPcboard:
      return {0x9F, 0x09};  // florin
    case BrowseKind::kAvatar:
      return {0xE0, 0x0A};  // alpha
    case BrowseKind::kIceAnsi:
      return {0x92, 0x0C};  // the ANSI mark, bright
    case BrowseKind::kText:
      return {0xF7, 0x07};  // almost equal
    case BrowseKind::kAnsi:
      break;
  }
  return {0x92, 0x04};
}
// An animation's mark, whatever its kind.
Mark mark_of(const catalogue::BrowseEntry& e) {
  return e.animated ? Mark{kAnimationMark.glyph, kAnimationMark.attribute}
                    : mark_of(e.kind);
}

}  // namespace

KindMark kind_mark(BrowseKind kind) {
  const Mark mark = mark_of(kind);
  return {mark.glyph, mark.attribute};
}

namespace {

Glyphs text_glyphs(std::string_view text) { return {text.begin(), text.end()}; }

std::string number_text(int64_t n) { return std::to_string(n); }

// "CCYYMMDD" as a date, or the characters as they are.
std::string date_text(const std::string& date) {
  const bool digits = date.size() == 8 &&
                      std::all_of(date.begin(), date.end(),
                                  [](char c) { return c >= '0' && c <= '9'; });
  if (!digits) return date;
  return date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2);
}

std::string type_text(const art::SauceInfo& s) {
  static constexpr std::array<const char*, 9> kDataTypes = {
      "none",        "character", "bitmap",  "vector",    "audio",
      "binary text", "XBin",      "archive", "executable"};
  static constexpr std::array<const char*, 9> kCharacterTypes = {
      "ASCII",  "ANSI", "ANSImation", "RIP script", "PCBoard",
      "Avatar", "HTML", "source",     "TundraDraw"};
  static constexpr std::array<const char*, 14> kBitmapTypes = {
      "GIF", "PCX", "LBM/IFF", "TGA", "FLI", "FLC", "BMP",
      "GL",  "DL",  "WPG",     "PNG", "JPG", "MPG", "AVI"};
  static constexpr std::array<const char*, 10> kArchiveTypes = {
      "ZIP", "ARJ", "LZH", "ARC", "TAR", "ZOO", "RAR", "UC2", "PAK", "SQZ"};
  std::string data = s.data_type < kDataTypes.size()
                         ? kDataTypes[s.data_type]
                         : "type " + number_text(s.data_type);
  std::string file = "file type " + number_text(s.file_type);
  if (s.data_type == 1 && s.file_type < kCharacterTypes.size()) {
    file = kCharacterTypes[s.file_type];
  } else if (s.data_type == 2 && s.file_type < kBitmapTypes.size()) {
    file = kBitmapTypes[s.file_type];
  } else if (s.data_type == 7 && s.file_type < kArchiveTypes.size()) {
    file = kArchiveTypes[s.file_type];
  } else if (s.data_type == 5) {
    file = "width " + number_text(s.file_type * 2);
  } else if (s.data_type == 0 || s.data_type == 6) {
    return data;
  }
  return data + ", " + file;
}

// Width and height as the record gives them.
std::string shape_text(const art::SauceInfo& s, int64_t file_size) {
  if (s.data_type == 5) {
    const int width = s.file_type * 2;
    if (width == 0) return "not given";
    const int64_t data =
        static_cast<int64_t>(s.data_length > 0 ? s.data_length : file_size);
    return number_text(width) + " x " + number_text(data / (2 * width));
  }
  if (s.tinfo1 == 0 && s.tinfo2 == 0) return "not given";
  return number_text(s.tinfo1) + " x " + number_text(s.tinfo2);
}

std::string flags_text(const art::SauceInfo& s) {
  static constexpr const char* kSpacing[] = {"not given", "8 pixels",
                                             "9 pixels", "invalid"};
  static constexpr const char* kAspect[] = {"not given", "stretched", "square",
                                            "invalid"};
  return std::string("iCE ") + ((s.flags & 1) ? "yes" : "no") +
         "   letter spacing " + kSpacing[(s.flags >> 1) & 3] + "   aspect " +
         kAspect[(s.flags >> 3) & 3];
}

Glyphs labelled(std::string_view label, Glyphs value) {
  Glyphs line = text_glyphs(label);
  line.insert(line.end(), value.begin(), value.end());
  return line;
}

// The name as a list row shows it: as in the classic menu, without the
// extension that the kind mark beside it already tells (.ans, .bin, .zip);
// a folder's name whole. The status line shows the whole name.
std::string_view row_name(const BrowseEntry& e) {
  std::string_view name = e.name;
  if (e.kind == BrowseKind::kFolder) return name;
  // A search result is named by its path; its row shows the file's name.
  if (const size_t slash = name.rfind('/'); slash != std::string_view::npos)
    name = name.substr(slash + 1);
  const size_t point = name.rfind('.');
  return point == std::string_view::npos || point == 0 ? name
                                                       : name.substr(0, point);
}

}  // namespace

Glyphs name_glyphs(std::string_view name, bool utf8) {
  if (!utf8) return text_glyphs(name);
  return text_glyphs(pc::cp437_of_utf8(name, static_cast<char>(kStandIn)));
}

Glyphs fit_glyphs(Glyphs glyphs, size_t width) {
  if (glyphs.size() <= width) return glyphs;
  glyphs.resize(width);
  if (width > 0) glyphs.back() = kCutMark;
  return glyphs;
}

namespace {

// "N of M", the highlighted entry's place, or "empty".
std::string place_text(const std::vector<BrowseEntry>& entries,
                       const BrowsePage& page) {
  const std::string order = page.order.empty() ? "" : "by " + page.order + "  ";
  return order + (entries.empty()
                      ? "empty"
                      : number_text(page.selected + 1) + " of " +
                            number_text(static_cast<int64_t>(entries.size())));
}

// The status line's text in `room` cells: the note, or the path of the
// highlighted entry, the full name the list row cuts; a path too long for
// the line loses its start, not the name.
Glyphs where_glyphs(const std::vector<BrowseEntry>& entries,
                    const BrowsePage& page, size_t room) {
  std::string where = page.note;
  if (where.empty()) {
    where = page.path;
    if (!entries.empty() && page.selected >= 0 &&
        static_cast<size_t>(page.selected) < entries.size()) {
      // A search result's path says all there is to say of where it is.
      const std::string& name =
          entries[static_cast<size_t>(page.selected)].name;
      where = name.find('/') != std::string::npos ? name : where + "/" + name;
    }
  }
  Glyphs glyphs = name_glyphs(where, catalogue::reads_as_utf8(where));
  if (page.note.empty() && glyphs.size() > room) {
    glyphs.erase(glyphs.begin(),
                 glyphs.end() - static_cast<std::ptrdiff_t>(room));
    glyphs.front() = kCutStartMark;
  }
  return glyphs;
}

}  // namespace

std::vector<Glyphs> text_lines(std::string_view text) {
  std::vector<Glyphs> lines(1);
  for (const char ch : text) {
    const auto c = static_cast<uint8_t>(ch);
    if (c == 0x1A) break;
    if (c == '\r') continue;
    if (c == '\n') {
      lines.emplace_back();
    } else if (c == '\t') {
      lines.back().resize((lines.back().size() / 8 + 1) * 8, ' ');
    } else {
      lines.back().push_back(c);
    }
  }
  const auto blank = [](const Glyphs& line) {
    return std::all_of(line.begin(), line.end(),
                       [](uint8_t c) { return c == ' '; });
  };
  while (!lines.empty() && blank(lines.back())) lines.pop_back();
  return lines;
}

namespace {

// A folder's or pack's notes under headings of their names.
void add_notes(std::vector<Glyphs>& lines,
               const catalogue::ContainerNotes& notes) {
  const std::pair<const std::string*, const std::string*> parts[] = {
      {&notes.diz_name, &notes.diz}, {&notes.nfo_name, &notes.nfo}};
  for (const auto& [name, text] : parts) {
    if (name->empty()) continue;
    lines.emplace_back();
    lines.push_back(name_glyphs(*name, catalogue::reads_as_utf8(*name)));
    for (Glyphs& line : text_lines(*text))
      lines.push_back(labelled("  ", std::move(line)));
  }
}

}  // namespace

std::vector<Glyphs> info_lines(const BrowseEntry& entry,
                               const DecodedShape& decoded,
                               const catalogue::ContainerNotes& notes,
                               size_t text_cells) {
  std::vector<Glyphs> lines;
  lines.push_back(name_glyphs(entry.name, entry.utf8));
  // A search result is named by its path, which keeps its end, the file's
  // name, when the panel is too narrow for it.
  Glyphs& name = lines.back();
  if (entry.name.find('/') != std::string::npos && name.size() > text_cells) {
    name.erase(name.begin(),
               name.end() - static_cast<std::ptrdiff_t>(text_cells));
    name.front() = kCutStartMark;
  }
  lines.emplace_back();
  const art::SauceInfo& s = entry.sauce;
  const std::string size = number_text(entry.size) + " bytes";
  if (entry.kind == BrowseKind::kFolder) {
    lines.push_back(text_glyphs("a folder: Enter goes in"));
    add_notes(lines, notes);
    return lines;
  }
  if (entry.kind == BrowseKind::kPack) {
    lines.push_back(text_glyphs("a zip pack: Enter goes in"));
    lines.push_back(labelled("File size  ", text_glyphs(size)));
    add_notes(lines, notes);
    return lines;
  }
  if (!s.present) {
    lines.push_back(text_glyphs("no SAUCE record"));
    lines.push_back(labelled("File size  ", text_glyphs(size)));
    lines.push_back(
        labelled("Size       ",
                 text_glyphs(decoded.known
                                 ? number_text(decoded.width) + " x " +
                                       number_text(decoded.rows) + " as decoded"
                                 : "not known")));
    return lines;
  }
  lines.push_back(labelled("Title      ", text_glyphs(s.title)));
  lines.push_back(labelled("Author     ", text_glyphs(s.author)));
  lines.push_back(labelled("Group      ", text_glyphs(s.group)));
  lines.push_back(labelled("Date       ", text_glyphs(date_text(s.date))));
  lines.push_back(labelled("File size  ", text_glyphs(size)));
  lines.push_back(labelled("Type       ", text_glyphs(type_text(s))));
  lines.push_back(
      labelled("Size       ", text_glyphs(shape_text(s, entry.size))));
  lines.push_back(labelled("Flags      ", text_glyphs(flags_text(s))));
  lines.push_back(
      labelled("Font       ",
               text_glyphs(s.font_name.empty() ? "not given" : s.font_name)));
  if (!s.comment_lines.empty()) {
    lines.push_back(text_glyphs("Comments"));
    for (const std::string& comment : s.comment_lines)
      lines.push_back(labelled("  ", text_glyphs(comment)));
  }
  return lines;
}

int compose_panel(uint8_t* tmp, const std::vector<Glyphs>& lines, int first,
                  const std::vector<uint8_t>* marks) {
  return compose_screen_panel(tmp, {pc::kScreenColumns, pc::kScreenRows}, lines,
                              first, marks);
}

int compose_info(uint8_t* tmp, const BrowseEntry& entry,
                 const DecodedShape& decoded,
                 const catalogue::ContainerNotes& notes, int first) {
  return compose_screen_info(tmp, {pc::kScreenColumns, pc::kScreenRows}, entry,
                             decoded, notes, first);
}

namespace {

constexpr uint8_t kHeaderAttribute = 0x1F;   // bright white on blue
constexpr uint8_t kHeadingAttribute = 0x0B;  // bright cyan
constexpr uint8_t kRowAttribute = 0x07;
constexpr uint8_t kYearAttribute = 0x03;
// The info panel: at least 74 x 23 cells (80x25 less its margins), and
// kInfoMargin columns left free either side.
constexpr int kLeastInfoWidth = 74;
constexpr int kLeastInfoHeight = 23;
constexpr int kInfoMargin = 3;
constexpr int kYearCells = 4;
constexpr int kSizeCells = 9;
constexpr int kLeastNameCells = 30;
// The author, group and title together, at the least: 80 columns leave
// them 28 cells beside a name of 30.
constexpr int kLeastSharedCells = 24;
// The preview: the piece's first screen, up to 80 columns of it, where the
// list keeps at least kLeastListColumns.
constexpr int kLeastListColumns = 59;

struct ScreenColumns {
  int mark;
  Span name, author, group, title, year, size;
};

// Mark, name, author, group, title, year and size in a list `columns`
// wide, one blank between each: the name takes two fifths of what the fixed
// columns leave (at least 30 cells), the author, group and title share the
// rest; where that leaves them fewer than kLeastSharedCells together the
// name takes it all.
ScreenColumns screen_columns(int columns) {
  ScreenColumns c{};
  c.mark = 1;
  const int first = 3;
  const int last = columns - 2;
  c.size = {last - kSizeCells + 1, last};
  c.year = {c.size.first - 1 - kYearCells, c.size.first - 2};
  const int room = c.year.first - 1 - first;  // name .. title, blanks too
  if (room < kLeastNameCells + 3 + kLeastSharedCells) {
    c.name = {first, first + room - 1};
    c.author = c.group = c.title = {c.name.last + 1, c.name.last};
    return c;
  }
  const int name = std::max(kLeastNameCells, room * 2 / 5);
  const int rest = room - name - 3;
  const int author = rest * 3 / 10, group = rest / 4;
  c.name = {first, first + name - 1};
  c.author = {c.name.last + 2, c.name.last + 1 + author};
  c.group = {c.author.last + 2, c.author.last + 1 + group};
  c.title = {c.group.last + 2, c.year.first - 2};
  return c;
}

uint8_t* screen_cell(uint8_t* screen, int columns, int row, int column) {
  return screen + (static_cast<size_t>(row) * columns + column) * 2;
}

// Writes glyphs in attribute `attribute` over `span` of a row, blanks after
// them; cut with kCutMark when longer.
void put_screen_glyphs(uint8_t* screen, int columns, int row, Span span,
                       const Glyphs& glyphs, uint8_t attribute) {
  const Glyphs fitted = fit_glyphs(glyphs, static_cast<size_t>(span.width()));
  for (int c = span.first; c <= span.last; ++c) {
    const size_t i = static_cast<size_t>(c - span.first);
    uint8_t* at = screen_cell(screen, columns, row, c);
    at[0] = i < fitted.size() ? fitted[i] : ' ';
    at[1] = attribute;
  }
}

// A size in at most kSizeCells characters: bytes, else kilobytes.
std::string size_text(int64_t size) {
  std::string text = number_text(size);
  if (text.size() > static_cast<size_t>(kSizeCells))
    text = number_text(size / 1024) + "K";
  return text;
}

}  // namespace

int list_rows(pc::ScreenSize screen) {
  return screen.rows - kScreenFirstListRow - 2;
}

int first_list_row(pc::ScreenSize /*screen*/) { return kScreenFirstListRow; }

int name_cells(int columns) { return screen_columns(columns).name.width(); }

int preview_columns(pc::ScreenSize screen) {
  if (screen.columns < kLeastPreviewScreenColumns) return 0;
  return std::min(pc::kScreenColumns, screen.columns - kLeastListColumns - 1);
}

void compose_screen_browse(uint8_t* screen, pc::ScreenSize size, int16_t video,
                           const std::vector<BrowseEntry>& entries,
                           const BrowsePage& page,
                           const BrowsePreview* preview) {
  const int columns = size.columns;
  for (size_t i = 0; i < static_cast<size_t>(columns) * size.rows; ++i) {
    screen[2 * i] = ' ';
    screen[2 * i + 1] = kRowAttribute;
  }
  // With a preview the list keeps the left part, the piece the right.
  const int shown = preview != nullptr ? preview_columns(size) : 0;
  const int list = shown > 0 ? columns - shown - 1 : columns;
  const ScreenColumns cols = screen_columns(list);
  const Span whole = {0, columns - 1};
  const std::string colours = "colours " + number_text(video + 1) + " ";
  put_screen_glyphs(screen, columns, kScreenHeaderRow, whole,
                    text_glyphs(" packview"), kHeaderAttribute);
  put_screen_glyphs(screen, columns, kScreenHeaderRow,
                    {columns - static_cast<int>(colours.size()), columns - 1},
                    text_glyphs(colours), kHeaderAttribute);
  const std::pair<Span, const char*> headings[] = {{cols.name, "Name"},
                                                   {cols.author, "Author"},
                                                   {cols.group, "Group"},
                                                   {cols.title, "Title"},
                                                   {cols.year, "Year"}};
  for (const auto& [span, text] : headings)
    if (span.width() > 0)
      put_screen_glyphs(screen, columns, kScreenHeadingRow, span,
                        text_glyphs(text), kHeadingAttribute);
  put_screen_glyphs(screen, columns, kScreenHeadingRow, cols.size,
                    text_glyphs("     Size"), kHeadingAttribute);

  const int rows = list_rows(size);
  for (int i = 0; i < rows; ++i) {
    const size_t k = static_cast<size_t>(page.top + i);
    if (page.top + i < 0 || k >= entries.size()) break;
    const BrowseEntry& e = entries[k];
    const int row = kScreenFirstListRow + i;
    const Mark mark = mark_of(e);
    uint8_t* mark_cell = screen_cell(screen, columns, row, cols.mark);
    mark_cell[0] = mark.glyph;
    mark_cell[1] = mark.attribute;
    if (e.favourite) {
      uint8_t* favourite = screen_cell(screen, columns, row, 0);
      favourite[0] = kFavouriteMark.glyph;
      favourite[1] = kFavouriteMark.attribute;
    }
    const bool described = cols.title.width() > 0 &&
                           (!e.sauce.author.empty() || !e.sauce.group.empty() ||
                            !e.sauce.title.empty());
    // Without a record the name runs on across the empty columns.
    const Span name =
        described ? cols.name : Span{cols.name.first, cols.title.last};
    put_screen_glyphs(screen, columns, row, name,
                      name_glyphs(row_name(e), e.utf8), kRowAttribute);
    if (described) {
      put_screen_glyphs(screen, columns, row, cols.author,
                        text_glyphs(e.sauce.author), kRowAttribute);
      put_screen_glyphs(screen, columns, row, cols.group,
                        text_glyphs(e.sauce.group), kRowAttribute);
      put_screen_glyphs(screen, columns, row, cols.title,
                        text_glyphs(e.sauce.title), kRowAttribute);
    }
    if (const int year = catalogue::year_of(
            e, page.year_path.empty() ? page.path : page.year_path))
      put_screen_glyphs(screen, columns, row, cols.year,
                        text_glyphs(number_text(year)), kYearAttribute);
    if (!catalogue::is_container(e.kind) || e.kind == BrowseKind::kPack) {
      std::string text = size_text(e.size);
      text.insert(0, static_cast<size_t>(kSizeCells) - text.size(), ' ');
      put_screen_glyphs(screen, columns, row, cols.size, text_glyphs(text),
                        kRowAttribute);
    }
  }

  // The status line and the keys, as on the 80x25 page.
  const int status_row = size.rows - 2, help_row = size.rows - 1;
  const std::string place = place_text(entries, page);
  const Span line = {1, columns - 2};
  const int place_first = line.last - static_cast<int>(place.size()) + 1;
  put_screen_glyphs(
      screen, columns, status_row, {line.first, place_first - 2},
      where_glyphs(entries, page,
                   static_cast<size_t>(place_first - 1 - line.first)),
      kStatusAttribute);
  put_screen_glyphs(screen, columns, status_row, {place_first, line.last},
                    text_glyphs(place), kStatusAttribute);
  put_key_line(screen_cell(screen, columns, help_row, line.first), line.width(),
               kHeadingAttribute, kRowAttribute);

  if (shown > 0) {
    // The piece's first screen at one cell a cell, below the header, as
    // many rows as the list has.
    const int left = columns - shown;
    for (int r = 0; r < rows; ++r) {
      uint8_t* to = screen_cell(screen, columns, kScreenFirstListRow + r, left);
      std::memset(to, 0, static_cast<size_t>(shown) * 2);
      if (r >= preview->rows) continue;
      const int take = std::min(shown, preview->width);
      std::memcpy(to,
                  preview->cells + static_cast<size_t>(r) * preview->width * 2,
                  static_cast<size_t>(take) * 2);
    }
  }

  const int y = page.selected - page.top;
  if (entries.empty() || y < 0 || y >= rows) return;
  for (int c = 1; c <= list - 2; ++c) {
    uint8_t* at = screen_cell(screen, columns, kScreenFirstListRow + y, c);
    if (c != cols.mark) at[1] = kHighlight;
  }
}

int compose_screen_info(uint8_t* screen, pc::ScreenSize size,
                        const BrowseEntry& entry, const DecodedShape& decoded,
                        const catalogue::ContainerNotes& notes, int first) {
  const int most_width = size.columns - 2 * kInfoMargin;
  return compose_screen_panel(
      screen, size,
      info_lines(entry, decoded, notes, static_cast<size_t>(most_width - 4)),
      first);
}

int compose_screen_panel(uint8_t* screen, pc::ScreenSize size,
                         const std::vector<Glyphs>& lines, int first,
                         const std::vector<uint8_t>* marks) {
  constexpr uint8_t kFrame = 0x1B, kText = 0x1F;
  // The panel fills 80x25 but for a margin; a larger mode widens it to its
  // longest line and heightens it to its lines, as far as the margin lets.
  const int most_width = size.columns - 2 * kInfoMargin;
  size_t longest = 0;
  for (const Glyphs& line : lines) longest = std::max(longest, line.size());
  const int width = std::clamp(static_cast<int>(longest) + 4, kLeastInfoWidth,
                               std::max(kLeastInfoWidth, most_width));
  const int height = std::clamp(static_cast<int>(lines.size()) + 2,
                                kLeastInfoHeight, size.rows - 2);
  const int top = (size.rows - height) / 2, bottom = top + height - 1;
  const int left = (size.columns - width) / 2, right = left + width - 1;
  for (int row = top; row <= bottom; ++row) {
    for (int c = left; c <= right; ++c) {
      uint8_t glyph = ' ';
      const bool edge_row = row == top || row == bottom;
      const bool edge_column = c == left || c == right;
      if (edge_row && edge_column) {
        glyph =
            row == top ? (c == left ? 0xC9 : 0xBB) : (c == left ? 0xC8 : 0xBC);
      } else if (edge_row) {
        glyph = 0xCD;
      } else if (edge_column) {
        glyph = 0xBA;
      }
      uint8_t* at = screen_cell(screen, size.columns, row, c);
      at[0] = glyph;
      at[1] = edge_row || edge_column ? kFrame : kText;
    }
  }
  // Lines that do not all fit scroll: the bottom edge says which show.
  const int room = height - 2;
  const int count = static_cast<int>(lines.size());
  first = std::clamp(first, 0, std::max(0, count - room));
  for (int i = 0; i < room && first + i < count; ++i) {
    const size_t line = static_cast<size_t>(first + i);
    put_screen_glyphs(screen, size.columns, top + 1 + i, {left + 2, right - 2},
                      lines[line], kText);
    if (marks != nullptr && line < marks->size() && (*marks)[line] != 0)
      screen_cell(screen, size.columns, top + 1 + i, left + 2)[1] =
          (*marks)[line];
  }
  if (count > room) {
    const std::string where = " \x18\x19 lines " + number_text(first + 1) +
                              "-" + number_text(first + room) + " of " +
                              number_text(count) + " ";
    const int at = right - 2 - static_cast<int>(where.size());
    for (size_t i = 0; i < where.size(); ++i)
      screen_cell(screen, size.columns, bottom, at + static_cast<int>(i))[0] =
          static_cast<uint8_t>(where[i]);
  }
  return first;
}

}  // namespace menu
