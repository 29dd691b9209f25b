#include "menu/menu.h"

#include <cstring>

#include "catalogue/catalogue.h"

namespace menu {

namespace {

constexpr int kFirstListRow = 15;
constexpr int kListRows = 8;
constexpr int kDigitRow = 12;
constexpr int kDigitColumn = 37;
constexpr uint8_t kHighlight = 0x30;  // black on cyan

struct Span {
  int first;
  int last;  // inclusive
};

// The list row's fields.
constexpr Span kNameColumns = {4, 11};
constexpr Span kAuthorColumns = {15, 25};
constexpr Span kTitleColumns = {29, 60};
constexpr int kKindColumn = 63;
constexpr Span kTagColumns = {66, 70};
// The highlight bars: name, author, title, tag with the five blanks after it,
// and the kind mark.
constexpr Span kHighlightSpans[] = {
    {4, 11}, {15, 25}, {29, 60}, {66, 75}, {kKindColumn, kKindColumn}};

constexpr char kTag[5] = {'<', 'K', 'e', 'Z', '>'};

// Kind mark, code page 437: the AE ligature in red for an ANSI file, the
// sharp s in green for a BIN file.
constexpr uint8_t kAnsiMark = 0x92, kAnsiMarkAttribute = 0x04;
constexpr uint8_t kBinMark = 0xE1, kBinMarkAttribute = 0x02;

uint8_t* cell(uint8_t* screen, int row, int column) {
  return screen + row * pc::kRowBytes + column * 2;
}

// Writes the character bytes of one field, the template's attributes kept.
void put_chars(uint8_t* row, int first_column, const char* bytes, int count) {
  for (int t = 0; t < count; ++t) {
    row[(first_column + t) * 2] = static_cast<uint8_t>(bytes[t]);
  }
}

void put_entry(uint8_t* tmp, int row, int16_t entry) {
  if (entry < 0 || static_cast<size_t>(entry) >= catalogue::ansi.size() ||
      static_cast<size_t>(entry) >= catalogue::status.size()) {
    return;
  }
  const catalogue::ANSI& e = catalogue::ansi[entry];
  uint8_t* r = cell(tmp, row, 0);

  // The base name only: the point and the extension never show.
  for (int t = 0; t <= kNameColumns.last - kNameColumns.first; ++t) {
    if (e.name[t] == '.') break;
    r[(kNameColumns.first + t) * 2] = static_cast<uint8_t>(e.name[t]);
  }
  put_chars(r, kAuthorColumns.first, e.author,
            kAuthorColumns.last - kAuthorColumns.first + 1);
  put_chars(r, kTitleColumns.first, e.disc,
            kTitleColumns.last - kTitleColumns.first + 1);
  put_chars(r, kTagColumns.first, kTag, sizeof kTag);

  uint8_t* mark = cell(tmp, row, kKindColumn);
  if (catalogue::status[entry] == catalogue::kKindBin) {
    mark[0] = kBinMark;
    mark[1] = kBinMarkAttribute;
  } else {
    mark[0] = kAnsiMark;
    mark[1] = kAnsiMarkAttribute;
  }
}

}  // namespace

void makescreen(uint8_t* tmp, const uint8_t* menu, int16_t video,
                int16_t /*color*/, int16_t tottal, int16_t off, int16_t y) {
  std::memcpy(tmp, menu, kScreenBytes);
  cell(tmp, kDigitRow, kDigitColumn)[0] = static_cast<uint8_t>('1' + video);

  if (tottal < kListRows) {
    for (int i = 0; i < tottal; ++i) {
      put_entry(tmp, kFirstListRow + i, static_cast<int16_t>(i));
    }
  } else {
    for (int i = 0; i < kListRows; ++i) {
      put_entry(tmp, kFirstListRow + i, static_cast<int16_t>(off + i));
    }
  }

  if (y < 0 || y >= kListRows) return;
  const int highlighted = kFirstListRow + y;
  for (const Span& span : kHighlightSpans) {
    for (int c = span.first; c <= span.last; ++c) {
      cell(tmp, highlighted, c)[1] = kHighlight;
    }
  }
}

}  // namespace menu
