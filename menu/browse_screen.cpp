#include "menu/browse_screen.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/cp437.h"

namespace menu {

namespace {

using catalogue::BrowseEntry;
using catalogue::BrowseKind;
using Glyphs = std::vector<uint8_t>;

constexpr int kFirstListRow = 15;
constexpr int kStatusRow = 14;
constexpr int kHelpRow = 24;
constexpr int kDigitRow = 12;
constexpr int kDigitColumn = 37;
constexpr uint8_t kHighlight = 0x30;  // black on cyan
constexpr uint8_t kStatusAttribute = 0x07;

struct Span {
  int first;
  int last;  // inclusive
  int width() const { return last - first + 1; }
};

// The template's fields; the name takes the blank cell before its bar too.
constexpr Span kNameColumns = {4, 12};
constexpr Span kAuthorColumns = {15, 25};
constexpr Span kTitleColumns = {29, 60};
constexpr int kKindColumn = 63;
constexpr Span kGroupColumns = {66, 75};
constexpr Span kLineColumns = {4, 75};  // the status and help lines
// The info panel: its frame's corners, and the cells of a line inside it.
constexpr int kInfoTop = 1, kInfoBottom = 23, kInfoLeft = 3, kInfoRight = 76;
constexpr size_t kInfoTextCells = kInfoRight - kInfoLeft - 3;
constexpr Span kHighlightSpans[] = {kNameColumns,
                                    kAuthorColumns,
                                    kTitleColumns,
                                    kGroupColumns,
                                    {kKindColumn, kKindColumn}};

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

uint8_t* cell(uint8_t* screen, int row, int column) {
  return screen + row * pc::kRowBytes + column * 2;
}

// Writes glyphs from `first_column` on, the template's attributes kept, and
// blanks the rest of the span.
void put_glyphs(uint8_t* screen, int row, Span span, const Glyphs& glyphs) {
  const Glyphs fitted = fit_glyphs(glyphs, static_cast<size_t>(span.width()));
  for (int c = span.first; c <= span.last; ++c) {
    const size_t i = static_cast<size_t>(c - span.first);
    cell(screen, row, c)[0] = i < fitted.size() ? fitted[i] : ' ';
  }
}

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
  return entries.empty()
             ? "empty"
             : number_text(page.selected + 1) + " of " +
                   number_text(static_cast<int64_t>(entries.size()));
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

void compose_browse(uint8_t* tmp, const uint8_t* menu, int16_t video,
                    const std::vector<BrowseEntry>& entries,
                    const BrowsePage& page) {
  std::memcpy(tmp, menu, pc::kScreenBytes);
  cell(tmp, kDigitRow, kDigitColumn)[0] = static_cast<uint8_t>('1' + video);

  for (int i = 0; i < kBrowseRows; ++i) {
    const size_t k = static_cast<size_t>(page.top + i);
    if (page.top + i < 0 || k >= entries.size()) break;
    const BrowseEntry& e = entries[k];
    const int row = kFirstListRow + i;
    put_glyphs(tmp, row, kNameColumns, name_glyphs(row_name(e), e.utf8));
    put_glyphs(tmp, row, kAuthorColumns, text_glyphs(e.sauce.author));
    put_glyphs(tmp, row, kTitleColumns, text_glyphs(e.sauce.title));
    put_glyphs(tmp, row, kGroupColumns, text_glyphs(e.sauce.group));
    const Mark mark = mark_of(e.kind);
    cell(tmp, row, kKindColumn)[0] = mark.glyph;
    cell(tmp, row, kKindColumn)[1] = mark.attribute;
  }

  // The status line: where the list is, and the highlighted entry's place.
  const std::string place = place_text(entries, page);
  const int place_first =
      kLineColumns.last - static_cast<int>(place.size()) + 1;
  for (int c = kLineColumns.first; c <= kLineColumns.last; ++c)
    cell(tmp, kStatusRow, c)[1] = kStatusAttribute;
  put_glyphs(
      tmp, kStatusRow, {kLineColumns.first, place_first - 2},
      where_glyphs(entries, page,
                   static_cast<size_t>(place_first - 1 - kLineColumns.first)));
  put_glyphs(tmp, kStatusRow, {place_first, kLineColumns.last},
             text_glyphs(place));
  put_glyphs(tmp, kHelpRow, kLineColumns,
             text_glyphs("  \x18\x19 Home End  Enter open  Bksp back  / ? find"
                         "  Tab info  F6  Esc quit"));

  const int y = page.selected - page.top;
  if (entries.empty() || y < 0 || y >= kBrowseRows) return;
  const int highlighted = kFirstListRow + y;
  for (const Span& span : kHighlightSpans) {
    for (int c = span.first; c <= span.last; ++c) {
      cell(tmp, highlighted, c)[1] = kHighlight;
    }
  }
}

std::vector<Glyphs> info_lines(const BrowseEntry& entry,
                               const DecodedShape& decoded) {
  std::vector<Glyphs> lines;
  lines.push_back(name_glyphs(entry.name, entry.utf8));
  // A search result is named by its path, which keeps its end, the file's
  // name, when the panel is too narrow for it.
  Glyphs& name = lines.back();
  if (entry.name.find('/') != std::string::npos &&
      name.size() > kInfoTextCells) {
    name.erase(name.begin(),
               name.end() - static_cast<std::ptrdiff_t>(kInfoTextCells));
    name.front() = kCutStartMark;
  }
  lines.emplace_back();
  const art::SauceInfo& s = entry.sauce;
  const std::string size = number_text(entry.size) + " bytes";
  if (entry.kind == BrowseKind::kFolder) {
    lines.push_back(text_glyphs("a folder: Enter goes in"));
    return lines;
  }
  if (entry.kind == BrowseKind::kPack) {
    lines.push_back(text_glyphs("a zip pack: Enter goes in"));
    lines.push_back(labelled("File size  ", text_glyphs(size)));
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

void compose_info(uint8_t* tmp, const BrowseEntry& entry,
                  const DecodedShape& decoded) {
  constexpr int kTop = kInfoTop, kBottom = kInfoBottom, kLeft = kInfoLeft,
                kRight = kInfoRight;
  constexpr uint8_t kFrame = 0x1B, kText = 0x1F;
  for (int row = kTop; row <= kBottom; ++row) {
    for (int c = kLeft; c <= kRight; ++c) {
      uint8_t glyph = ' ';
      const bool edge_row = row == kTop || row == kBottom;
      const bool edge_column = c == kLeft || c == kRight;
      if (edge_row && edge_column) {
        glyph = row == kTop ? (c == kLeft ? 0xC9 : 0xBB)
                            : (c == kLeft ? 0xC8 : 0xBC);
      } else if (edge_row) {
        glyph = 0xCD;
      } else if (edge_column) {
        glyph = 0xBA;
      }
      cell(tmp, row, c)[0] = glyph;
      cell(tmp, row, c)[1] = edge_row || edge_column ? kFrame : kText;
    }
  }
  std::vector<Glyphs> lines = info_lines(entry, decoded);
  constexpr int kRoom = kBottom - kTop - 1;
  if (static_cast<int>(lines.size()) > kRoom) {
    const size_t left_out = lines.size() - kRoom + 1;
    lines.resize(kRoom - 1);
    lines.push_back(
        text_glyphs("  (" + number_text(left_out) + " more comment lines)"));
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    put_glyphs(tmp, kTop + 1 + static_cast<int>(i), {kLeft + 2, kRight - 2},
               lines[i]);
  }
}

namespace {

// The screen's rows: the header, the headings, then the list; the status
// and key lines last.
constexpr int kScreenHeaderRow = 0;
constexpr int kScreenHeadingRow = 1;
constexpr int kScreenFirstListRow = 2;
constexpr uint8_t kHeaderAttribute = 0x1F;   // bright white on blue
constexpr uint8_t kHeadingAttribute = 0x0B;  // bright cyan
constexpr uint8_t kRowAttribute = 0x07;
constexpr uint8_t kYearAttribute = 0x03;
constexpr int kYearCells = 4;
constexpr int kSizeCells = 9;
constexpr int kLeastNameCells = 30;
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
// rest; where that leaves them fewer than 30 cells together the name takes
// it all.
ScreenColumns screen_columns(int columns) {
  ScreenColumns c{};
  c.mark = 1;
  const int first = 3;
  const int last = columns - 2;
  c.size = {last - kSizeCells + 1, last};
  c.year = {c.size.first - 1 - kYearCells, c.size.first - 2};
  const int room = c.year.first - 1 - first;  // name .. title, blanks too
  if (room < 2 * kLeastNameCells + 3) {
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
  if (screen == pc::ScreenSize{}) return kBrowseRows;
  return screen.rows - kScreenFirstListRow - 2;
}

int first_list_row(pc::ScreenSize screen) {
  return screen == pc::ScreenSize{} ? kFirstListRow : kScreenFirstListRow;
}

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
    const Mark mark = mark_of(e.kind);
    uint8_t* mark_cell = screen_cell(screen, columns, row, cols.mark);
    mark_cell[0] = mark.glyph;
    mark_cell[1] = mark.attribute;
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
    if (const int year = catalogue::year_of(e, page.path))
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
  put_screen_glyphs(screen, columns, help_row, line,
                    text_glyphs("  \x18\x19 PgUp PgDn Home End  Enter open  "
                                "Bksp back  / ? find  Tab info  F6  Esc quit"),
                    kHeadingAttribute);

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

void compose_screen_info(uint8_t* screen, pc::ScreenSize size,
                         const BrowseEntry& entry,
                         const DecodedShape& decoded) {
  // The 80x25 panel, drawn on a page of its own and set in the middle.
  std::vector<uint8_t> page(pc::kScreenBytes, 0);
  compose_info(page.data(), entry, decoded);
  const int left = (size.columns - pc::kScreenColumns) / 2;
  const int top = (size.rows - pc::kScreenRows) / 2;
  for (int row = kInfoTop; row <= kInfoBottom; ++row) {
    std::memcpy(screen_cell(screen, size.columns, top + row, left + kInfoLeft),
                cell(page.data(), row, kInfoLeft),
                static_cast<size_t>(kInfoRight - kInfoLeft + 1) * 2);
  }
}

}  // namespace menu
