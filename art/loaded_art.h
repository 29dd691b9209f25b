// Loading a piece of art: the bytes of a file in, the cells of an art buffer
// and what the file said about their shape out. The core works on bytes in
// memory; load_file reads a file through the PC the program runs on, the way
// the program reads it, and hands the bytes on.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "art/ansi_state.h"
#include "art/art.h"
#include "art/sauce.h"

namespace art {

// The formats a loader reads. Each is a loader over memory into LoadedArt.
enum class ArtKind : uint8_t {
  kAnsi,       // ANSI escape-coded text
  kBin,        // raw cells, character then attribute
  kXbin,       // XBIN: header, optional palette and font, cells (RLE or raw)
  kAdf,        // ArtWorx: palette of 64, 8x16 font, 80 columns of cells
  kIdf,        // iCE Draw: bounds, run-length packed cells, font, palette
  kTundra,     // TundraDraw: characters with 24-bit colours
  kPcboard,    // PCBoard: @X colour codes, @CLS@, ANSI sequences
  kAvatar,     // Avatar/0 commands
  kIceAnsi,    // ANSI with iCE colours always on
  kPlainText,  // code page 437 text
};

// The kind a file's name gives by its extension (any letter case): .ANS,
// .BIN, .XB, .ADF, .IDF, .TND, .PCB, .AVT, .ICE, and .ASC, .NFO, .DIZ, .TXT
// for plain text. None for any other name.
std::optional<ArtKind> kind_for_name(std::string_view name);
// The kind of the file at `path` (its name after the last '/') as a piece
// to list, in the menu and in the collection index alike: kind_for_name of
// its name, none for a name that is only an extension (".ans").
std::optional<ArtKind> piece_kind_for_name(std::string_view path);
// Whether the file at `path` is one of the notes that come with art (.NFO,
// .DIZ, .TXT) rather than art: the menu lists them as plain text beside the
// art, and the collection index counts none of them as a piece (it keeps an
// NFO's or a DIZ's text as its pack's).
bool is_notes_name(std::string_view path);
// The kind that a file's own bytes show where they leave no doubt, else
// `by_name`: an XBIN, IDF or TundraDraw header, an ADF version byte with a
// palette of 6-bit values and room for its font (not in a file named as BIN,
// whose raw cells may begin so), or a SAUCE record whose data
// type (BinaryText, XBin) or character file type (PCBoard, Avatar,
// TundraDraw) names the format; a character record of ASCII or ANSI text
// makes a file named as a binary format text. `bytes` is the start of the
// file (its first 4 KiB and more suffice) and `sauce` its record.
ArtKind kind_for_content(const uint8_t* bytes, size_t length,
                         const SauceInfo& sauce, ArtKind by_name);
// Whether `kind` is one of the two that the classic decoding reads its own
// way (ANSI and BIN); the others load alike in both modes.
constexpr bool is_classic_kind(ArtKind kind) {
  return kind == ArtKind::kAnsi || kind == ArtKind::kBin;
}

// The memory a loader writes its cells into, handed in by the caller and
// cleared by it as it sees fit: a loader writes only the cells the art gives.
// With `growable`, a standard loader ignores `cells` and `bytes` and sizes
// that vector, zero-filled, to the art instead.
struct ArtBuffer {
  uint8_t* cells = nullptr;
  size_t bytes = 0;
  std::vector<uint8_t>* growable = nullptr;
  // The most rows a loader of a format beyond ANSI and BIN lays out.
  int most_rows = kStandardMaxRows;
};

// A file's bytes in memory. `bytes` is the whole file as a rule; when it is
// only the start of a longer one, `far_record` is that file's SAUCE record as
// read from its real end (a default SauceInfo when that could not be read),
// and all of `bytes` is art.
struct ArtSource {
  const uint8_t* bytes = nullptr;
  size_t length = 0;
  std::optional<SauceInfo> far_record;
  // The whole file's length when more than `length` of it was not read; 0
  // when all of it was, or when it is not known.
  uint64_t file_length = 0;
};

// The 16 text colours a piece carries (XBIN, ADF, IDF): 6-bit red, green,
// blue, entry n for text colour n.
using ArtPalette = std::array<std::array<uint8_t, 3>, 16>;

// A character set a piece carries: `count` glyphs (256 or 512) of `height`
// scan lines (1 to 32), 8 dots wide, one byte a scan line with bit 7 the
// leftmost dot; glyph g's lines start at byte g * height.
struct ArtFont {
  int count = 256;
  int height = 16;
  std::vector<uint8_t> bits;
};

// Colours beyond the 16 text colours, as 0xRRGGBB, for a plane of `rows()`
// rows of `width()` cells; kTextColour leaves a cell to its attribute. Only
// the rows given a colour hold entries, so that the memory follows the
// colours and not the size of the picture. Empty when the piece uses the
// text colours only.
class TrueColours {
 public:
  static constexpr uint32_t kTextColour = 0xFF000000;

  TrueColours() = default;
  // A plane of `rows` rows of `width` cells, all kTextColour.
  TrueColours(int width, size_t rows)
      : width_(width > 0 ? static_cast<size_t>(width) : 0), rows_(rows) {}

  bool empty() const { return width_ == 0 || rows_ == 0; }
  size_t width() const { return width_; }
  size_t rows() const { return rows_; }
  size_t cells() const { return width_ * rows_; }

  // Row r's `width()` foreground (background) colours; null when the row
  // holds none or lies past the plane.
  const uint32_t* fore_row(size_t r) const { return stored(r, 0); }
  const uint32_t* back_row(size_t r) const { return stored(r, width_); }
  // The colours of one cell, by its place in the order of the cells or by
  // row and column; kTextColour past the plane.
  uint32_t fore(size_t cell) const {
    return width_ == 0 ? kTextColour : fore(cell / width_, cell % width_);
  }
  uint32_t back(size_t cell) const {
    return width_ == 0 ? kTextColour : back(cell / width_, cell % width_);
  }
  uint32_t fore(size_t r, size_t col) const {
    const uint32_t* row = fore_row(r);
    return row != nullptr && col < width_ ? row[col] : kTextColour;
  }
  uint32_t back(size_t r, size_t col) const {
    const uint32_t* row = back_row(r);
    return row != nullptr && col < width_ ? row[col] : kTextColour;
  }

  // Row r's colours to write, all kTextColour until written; the plane
  // reaches down to row r. Good until the next row is given entries.
  struct WritableRow {
    uint32_t* fore;
    uint32_t* back;
  };
  WritableRow writable_row(size_t r) {
    rows_ = std::max(rows_, r + 1);
    if (r >= slots_.size()) slots_.resize(r + 1, kNoSlot);
    if (slots_[r] == kNoSlot) {
      slots_[r] = static_cast<uint32_t>(colours_.size() / (2 * width_));
      colours_.resize(colours_.size() + 2 * width_, kTextColour);
    }
    uint32_t* row = colours_.data() + size_t{slots_[r]} * 2 * width_;
    return {row, row + width_};
  }
  // Whether row r holds entries of its own.
  bool has_row(size_t r) const { return stored(r, 0) != nullptr; }
  // The plane from now `rows` rows deep: rows past them are dropped, rows
  // added hold no colours.
  void set_rows(size_t rows) {
    rows_ = rows;
    if (slots_.size() > rows) slots_.resize(rows);
  }

 private:
  static constexpr uint32_t kNoSlot = UINT32_MAX;
  const uint32_t* stored(size_t r, size_t offset) const {
    if (r >= slots_.size() || slots_[r] == kNoSlot) return nullptr;
    return colours_.data() + size_t{slots_[r]} * 2 * width_ + offset;
  }

  size_t width_ = 0;
  size_t rows_ = 0;
  // Row r's entries, when it has them: width_ foregrounds then width_
  // backgrounds from slots_[r] * 2 * width_ on in colours_.
  std::vector<uint32_t> slots_;
  std::vector<uint32_t> colours_;
};

// What a load leaves: cells in the buffer, rows of `width` cells from
// `cells` on, and their shape.
struct LoadedArt {
  uint8_t* cells = nullptr;       // the buffer that was handed in
  ArtKind kind = ArtKind::kAnsi;  // the loader the bytes went to
  // The layout the cells have, which the viewer shows them by: classic (80
  // columns, at most 400 rows, in the classic buffer of kArtBytes) for ANSI
  // and BIN read the classic way, standard for every other load.
  DecoderMode decoding = DecoderMode::kClassic;
  int16_t width = kArtColumns;
  // The last row the loader reached, counted from 0: what the program keeps
  // in tottal_y while an entry loads. 25 for a BIN file in classic mode, and
  // at least 25 for one in standard mode.
  int32_t last_row = 0;
  bool ice = false;  // attribute bit 7 a bright background, not blinking
  SauceInfo sauce;   // the file's record, in standard mode
  // What some formats carry besides cells; the standard colours and the
  // system's font when absent.
  std::optional<ArtPalette> palette;
  std::optional<ArtFont> font;
  TrueColours true_colours;
  // One line for the viewer and for export when the file could not be read
  // as its format, or when part of it was cut; empty when all is well.
  std::string notice;
  bool unreadable = false;  // nothing of the file could be read as art
  // A standard ANSI decoding found the art drawing over itself, as an
  // animation does (StandardArt::animated).
  bool animated = false;
  // The ANSI bytes that were decoded, when the request kept them
  // (ArtRequest::keep_bytes), for playing the piece as it arrived.
  std::vector<uint8_t> ansi_bytes;
};

// The most of a file that a loader of `kind` in `mode` takes: the classic
// ANSI decoding 65535 bytes, a classic BIN file its first 4000, the standard
// loaders and those of the other formats in any mode 32 MiB.
size_t source_bytes_for(ArtKind kind, DecoderMode mode);

// Loads `source` as `kind` with the decoding of `mode` into `buffer`.
// Classic mode wants a buffer of kArtBytes (400 rows of 80 cells) and uses
// and leaves `state` as the file leaves it; standard mode lays the art out at
// the width the SAUCE record gives, as many rows as the buffer holds up to
// kStandardMaxRows (or into a growable buffer sized to the art), and starts
// from a state of its own. Where part of the file is left out, `notice` says
// so. An empty source
// loads as a file that could not be read: no cells, row 0 for ANSI, 25 for
// BIN. The other kinds load the same way in both modes, at the width their
// format gives, as many rows as the buffer holds; a file that cannot be read
// as its kind is `unreadable` with a `notice` saying why, and gets no cells.
LoadedArt load(const ArtSource& source, ArtKind kind, DecoderMode mode,
               AnsiState& state, ArtBuffer buffer);

// read_art (art/read_art.h) for the file named `fn` of the current folder,
// opened through the platform by its 8.3 name.
LoadedArt load_file(const char* fn, ArtKind kind, DecoderMode mode,
                    AnsiState& state, ArtBuffer buffer);

}  // namespace art
