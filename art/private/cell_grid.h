// The grid a format loader writes its cells into: the caller's art buffer
// seen as rows of 80 to 255 cells, or a growable buffer that grows, zero-
// filled, with the rows written; either way at most the buffer's most_rows
// rows. Every loader of a format other than ANSI
// and BIN writes its cells through this one class, so that the buffer's
// shape is known in one place.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "art/art.h"
#include "art/loaded_art.h"

namespace art {

class CellGrid {
 public:
  // A grid for art of `art_width` columns: narrower art still takes rows of
  // 80 cells, wider art loses its columns past the 255th.
  CellGrid(ArtBuffer buffer, int art_width)
      : growable_(buffer.growable),
        cells_(growable_ != nullptr ? nullptr : buffer.cells),
        width_(std::clamp(art_width, kArtColumns, kStandardMaxColumns)),
        stride_(2 * static_cast<size_t>(width_)),
        rows_(growable_ != nullptr ? buffer.most_rows
              : cells_ == nullptr
                  ? 0
                  : static_cast<int>(std::min<size_t>(
                        buffer.most_rows, buffer.bytes / stride_))) {
    if (growable_ != nullptr) growable_->clear();
  }

  // Rows left from before the last clear are blanked here, so that the
  // caller's buffer holds only what was written since.
  ~CellGrid() {
    for (int r = 0; clears_ != 0 && r < rows_touched_; ++r) bring_up_to_date(r);
    if (growable_ != nullptr && clears_ != 0)
      growable_->resize(static_cast<size_t>(rows_in_use_) * stride_);
  }
  CellGrid(const CellGrid&) = delete;
  CellGrid& operator=(const CellGrid&) = delete;

  int width() const { return width_; }
  int rows() const { return rows_; }
  // One past the lowest row written to.
  int rows_written() const { return rows_written_; }

  // Writes one cell; false (and nothing written) outside the grid.
  bool put(int row, int col, uint8_t ch, uint8_t attr) {
    uint8_t* cell = span(row, col, 1);
    if (cell == nullptr) return false;
    cell[0] = ch;
    cell[1] = attr;
    return true;
  }

  // Where `count` cells from (row, col) on lie, all inside one row of the
  // grid, for a loader to write in bulk; null when they do not all fit.
  uint8_t* span(int row, int col, int count) {
    if (row < 0 || row >= rows_ || col < 0 || count < 0 || col + count > width_)
      return nullptr;
    if (row >= rows_written_ || clears_ != 0) note_write(row);
    return cells_ + static_cast<size_t>(row) * stride_ + 2 * size_t(col);
  }

  // Blanks every cell written so far: zero bytes, as the caller hands the
  // buffer over. Each row is blanked when it is next written, or when the
  // grid goes: clears after rows far down cost no more than a row each.
  void clear() {
    if (rows_written_ == 0) return;
    if (row_clears_.empty()) row_clears_.assign(static_cast<size_t>(rows_), 0);
    ++clears_;
    rows_written_ = 0;
  }

 private:
  // What a write to a row below those written so far, or after a clear,
  // takes: a growable buffer grows (only grows while the grid lives: rows
  // from before a clear are blanked in place, and the buffer is cut to the
  // rows in use at the end), and a row from before a clear is blanked.
  // Apart from span, so that the loaders' per-cell path stays small.
  [[gnu::noinline]] void note_write(int row) {
    if (growable_ != nullptr && row >= rows_written_) {
      const size_t needed = static_cast<size_t>(row + 1) * stride_;
      if (growable_->size() < needed) {
        growable_->resize(needed, 0);
        cells_ = growable_->data();
      }
      rows_in_use_ = row + 1;
    }
    rows_written_ = std::max(rows_written_, row + 1);
    rows_touched_ = std::max(rows_touched_, rows_written_);
    if (clears_ != 0) bring_up_to_date(row);
  }

  // Blanks row r if a clear came after its last write.
  void bring_up_to_date(int r) {
    uint32_t& seen = row_clears_[static_cast<size_t>(r)];
    if (seen == clears_) return;
    seen = clears_;
    std::memset(cells_ + static_cast<size_t>(r) * stride_, 0, stride_);
  }

  std::vector<uint8_t>* growable_;
  uint8_t* cells_;
  int width_;
  size_t stride_;
  int rows_;
  int rows_written_ = 0;
  int rows_touched_ = 0;  // one past the lowest row ever written
  int rows_in_use_ = 0;   // a growable buffer's rows: to the lowest written
                          // since the last clear, or as they were before it
  uint32_t clears_ = 0;   // clears so far
  std::vector<uint32_t> row_clears_;  // the clears each row has seen
};

// Cells in reading order, rows of `art_width` cells, written into a grid:
// what the binary formats store. Cells past the grid's width are dropped,
// and nothing is written below its last row.
class CellStream {
 public:
  CellStream(CellGrid& grid, int art_width)
      : grid_(grid),
        art_width_(std::max(art_width, 1)),
        kept_(std::min(art_width_, grid.width())) {}

  // Whether the grid's rows are all used up.
  bool full() const { return row_ >= grid_.rows(); }
  // The rows begun so far.
  int rows_begun() const { return row_ + (col_ > 0 ? 1 : 0); }

  void put(uint8_t ch, uint8_t attr) {
    if (cells_ == nullptr && !begin_row()) return;
    if (col_ < kept_) {
      cells_[2 * col_] = ch;
      cells_[2 * col_ + 1] = attr;
    }
    if (++col_ == art_width_) next_row();
  }

  // `count` cells of character and attribute bytes from `pairs`.
  void put_cells(const uint8_t* pairs, size_t count) {
    while (count > 0) {
      if (cells_ == nullptr && !begin_row()) return;
      const int take =
          static_cast<int>(std::min<size_t>(count, size_t(art_width_ - col_)));
      if (col_ < kept_) {
        std::memcpy(cells_ + 2 * col_, pairs,
                    2 * static_cast<size_t>(std::min(take, kept_ - col_)));
      }
      pairs += 2 * static_cast<size_t>(take);
      count -= static_cast<size_t>(take);
      col_ += take;
      if (col_ == art_width_) next_row();
    }
  }

 private:
  bool begin_row() {
    if (full()) return false;
    cells_ = grid_.span(row_, 0, kept_);
    return true;
  }
  void next_row() {
    col_ = 0;
    ++row_;
    cells_ = nullptr;
  }

  CellGrid& grid_;
  const int art_width_;
  const int kept_;
  int row_ = 0;
  int col_ = 0;
  uint8_t* cells_ = nullptr;  // the current row, once begun
};

}  // namespace art
