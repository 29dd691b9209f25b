// Runs of plain characters, as both ANSI decoders copy them into cells: a
// line of text is one long run, so it goes eight bytes at a time.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace art {

// Whether any of eight bytes is below 0x20. A borrow can only spill into
// bytes above one that is, so the answer for the word as a whole is exact.
inline bool has_control_byte(uint64_t eight) {
  constexpr uint64_t kEach = 0x0101010101010101;
  return ((eight - 0x20 * kEach) & ~eight & 0x80 * kEach) != 0;
}

// Whether a table of the bytes that end a run marks only bytes below 0x20,
// as copy_plain_run needs.
constexpr bool stops_only_controls(const std::array<bool, 256>& stops) {
  for (int b = 0x20; b < 256; ++b)
    if (stops[b]) return false;
  return true;
}

// Copies the bytes from `q` up to `run_end` or to the first byte that
// `stops` marks, whichever comes first, into the cells from `cell` on, each
// with the attribute `attr`; returns where it stopped. Eight bytes none of
// which is below 0x20 are copied without a look at each, which is why
// `stops` may mark only bytes below 0x20. `attr` is a copy, so that the
// compiler need not take the stores into the cells to change it.
inline const uint8_t* copy_plain_run(const uint8_t* q,
                                     const uint8_t* const run_end,
                                     const std::array<bool, 256>& stops,
                                     uint8_t* cell, const uint8_t attr) {
  while (run_end - q >= 8) {
    uint64_t eight;
    std::memcpy(&eight, q, 8);
    if (has_control_byte(eight)) break;
    for (int k = 0; k < 8; ++k) {
      cell[2 * k] = q[k];
      cell[2 * k + 1] = attr;
    }
    cell += 16;
    q += 8;
  }
  while (q < run_end && !stops[*q]) {
    cell[0] = *q;
    cell[1] = attr;
    cell += 2;
    ++q;
  }
  return q;
}

}  // namespace art
