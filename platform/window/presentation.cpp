/*
 * Holds the arithmetic of showing the picture: how many refreshes a retrace lasts, where the
 * picture sits in the output, how large a new window is, and which lines need drawing again. The
 * functions keep no state between calls. changed_lines compares two pictures and yields a band of
 * source lines, the form scale_lines takes; scale_lines writes the destination lines over such a
 * band and returns which they were.
 */
#include "platform/window/private/presentation.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/vga.h"

namespace pc::window {

int refreshes_per_retrace(int hz) {
  if (hz <= 0) return 1;
  // Adding half of kRefreshHz rounds to the nearest: at 70, 104 Hz gives 139 / 70 = 1 and 105 Hz
  // gives 140 / 70 = 2.
  return std::max(1, (hz + kRefreshHz / 2) / kRefreshHz);
}

int shown_height(int picture_width, bool aspect, int picture_height) {
  return aspect ? picture_width * 3 / 4 : picture_height;
}

Rect picture_rect(int out_w, int out_h, int picture_width, bool aspect,
                  int picture_height) {
  int w = picture_width;
  int h = shown_height(picture_width, aspect, picture_height);
  if (out_w <= 0 || out_h <= 0 || w <= 0) return {};
  // k is 0 as soon as one side is too small, which selects the shrinking branches. A 640x480
  // picture in 1920x1080 gets min(3, 2) = 2, so 1280x960 at (320, 60); in 600x300 it becomes
  // 400x300 at (100, 0).
  int k = std::min(out_w / w, out_h / h);
  Rect r;
  if (k >= 1) {
    r.w = w * k;
    r.h = h * k;
  } else if (static_cast<long>(out_w) * h <= static_cast<long>(out_h) * w) {
    r.w = out_w;
    r.h = std::max(1, static_cast<int>(static_cast<long>(out_w) * h / w));
  } else {
    r.h = out_h;
    r.w = std::max(1, static_cast<int>(static_cast<long>(out_h) * w / h));
  }
  r.x = (out_w - r.w) / 2;
  r.y = (out_h - r.h) / 2;
  return r;
}

int initial_scale(int usable_w, int usable_h, int picture_width, bool aspect) {
  int h = shown_height(picture_width, aspect);
  int k = std::min(usable_w * 9 / 10 / picture_width, usable_h * 9 / 10 / h);
  return std::max(1, k);
}

int modern_initial_scale(int usable_w, int usable_h, int picture_width,
                         bool aspect) {
  const int64_t w = picture_width;
  const int64_t h = shown_height(picture_width, aspect);
  // On 1280x1024 this is 1048576: a 640x400 picture reaches 2 (1024000 pixels), but at 640x480 a
  // scale of 2 would need 1228800, so it stays at 1.
  const int64_t most = int64_t{usable_w} * usable_h * 4 / 5;
  int k = 1;
  while (w * (k + 1) <= usable_w && h * (k + 1) <= usable_h &&
         w * h * (k + 1) * (k + 1) <= most)
    ++k;
  return k;
}

ScreenSize modern_initial_screen(int usable_w, int usable_h, int cell_w,
                                 int cell_h) {
  if (cell_w <= 0 || cell_h <= 0) return {};
  const int columns =
      std::clamp(usable_w * 9 / 10 / cell_w, kScreenColumns, kMostTextColumns);
  int rows = std::clamp(usable_h * 9 / 10 / cell_h, kScreenRows, kMostTextRows);
  const int64_t most = int64_t{usable_w} * usable_h * 4 / 5;
  // Nine tenths of both sides is 81% of the area, just over the four fifths allowed, so rows may
  // still have to go. Columns are never cut, and at kScreenRows the loop stops even if the window
  // is still too large.
  while (rows > kScreenRows && int64_t{columns} * cell_w * rows * cell_h > most)
    --rows;
  return {columns, rows};
}

Lines changed_lines(const uint32_t* a, const uint32_t* b, int w, int h) {
  size_t bytes = static_cast<size_t>(w) * sizeof(uint32_t);
  auto differs = [&](int y) {
    size_t at = static_cast<size_t>(y) * w;
    return std::memcmp(a + at, b + at, bytes) != 0;
  };
  Lines lines;
  int y = 0;
  while (y < h && !differs(y)) ++y;
  if (y == h) return lines;
  lines.first = y;
  // The backward scan needs no lower bound: line y is known to differ, so it stops there at the
  // latest.
  int last = h - 1;
  while (!differs(last)) --last;
  lines.end = last + 1;
  return lines;
}

namespace {

// The source pixel under the centre of pixel `i` of `to` pixels.
int source_of(int i, int from, int to) {
  // The centre (i + 1/2) * from / to, doubled to stay in integers and rounded down. Shrinking 4
  // pixels to 3 picks 0, 2 and 3.
  return static_cast<int>((2 * static_cast<long>(i) + 1) * from / (2L * to));
}

// Scale 2: each source line written as two lines of pixel pairs in one
// pass. The window's pixels are only sent on, never read back here, so on
// x86 they bypass the cache. Those stores are the cost of a frame, so with
// `before`, the line the window shows now, runs of eight pixels (a cache
// line on each of the two lines out, in a window aligned as X11's shared
// memory is) that are the same in both are left.
void double_line(const uint32_t* in, const uint32_t* before, int src_w,
                 uint32_t* out0, uint32_t* out1) {
  int x = 0;
#if defined(__SSE2__)
  // Streaming stores fault on addresses that are not 16-byte aligned, so both output lines must
  // qualify; otherwise the plain loop at the end writes the whole line.
  const bool aligned = (reinterpret_cast<uintptr_t>(out0) % 16) == 0 &&
                       (reinterpret_cast<uintptr_t>(out1) % 16) == 0;
  if (before && aligned) {
    for (; x + 8 <= src_w; x += 8) {
      const auto* now = reinterpret_cast<const __m128i*>(in + x);
      const auto* was = reinterpret_cast<const __m128i*>(before + x);
      const __m128i left = _mm_loadu_si128(now);
      const __m128i right = _mm_loadu_si128(now + 1);
      const __m128i same =
          _mm_and_si128(_mm_cmpeq_epi32(left, _mm_loadu_si128(was)),
                        _mm_cmpeq_epi32(right, _mm_loadu_si128(was + 1)));
      if (_mm_movemask_epi8(same) == 0xFFFF) continue;
      const __m128i pairs[4] = {
          _mm_unpacklo_epi32(left, left), _mm_unpackhi_epi32(left, left),
          _mm_unpacklo_epi32(right, right), _mm_unpackhi_epi32(right, right)};
      auto* a = reinterpret_cast<__m128i*>(out0 + 2 * x);
      auto* b = reinterpret_cast<__m128i*>(out1 + 2 * x);
      for (int i = 0; i < 4; ++i) {
        _mm_stream_si128(a + i, pairs[i]);
        _mm_stream_si128(b + i, pairs[i]);
      }
    }
    // Streaming stores are weakly ordered; the fence puts them ahead of any store that follows.
    _mm_sfence();
  }
  // Carries on from x: the whole line without `before`, or the fewer than eight pixels left over,
  // which are written whether or not they changed.
  if (aligned) {
    for (; x + 4 <= src_w; x += 4) {
      __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
      __m128i low = _mm_unpacklo_epi32(four, four);
      __m128i high = _mm_unpackhi_epi32(four, four);
      auto* a = reinterpret_cast<__m128i*>(out0 + 2 * x);
      auto* b = reinterpret_cast<__m128i*>(out1 + 2 * x);
      _mm_stream_si128(a, low);
      _mm_stream_si128(a + 1, high);
      _mm_stream_si128(b, low);
      _mm_stream_si128(b + 1, high);
    }
    _mm_sfence();
  }
#else
  (void)before;
#endif
  for (; x < src_w; ++x) {
    // The multiplication puts the pixel in both halves of the 64-bit value, so byte order does not
    // matter; memcpy allows any alignment of the output.
    uint64_t pair = uint64_t{in[x]} * 0x100000001u;
    std::memcpy(out0 + 2 * x, &pair, sizeof pair);
    std::memcpy(out1 + 2 * x, &pair, sizeof pair);
  }
}

}  // namespace

Lines scale_lines(const uint32_t* src, int src_w, int src_h, Lines source,
                  uint32_t* dst, int dst_pitch, int dst_w, int dst_h,
                  const uint32_t* before) {
  Lines drawn;
  if (src_w <= 0 || src_h <= 0 || dst_w <= 0 || dst_h <= 0) return drawn;
  source.first = std::max(source.first, 0);
  source.end = std::min(source.end, src_h);
  if (source.empty()) return drawn;
  // The destination lines over the band: source_of is monotonic, so they
  // are those from the first whose centre falls on the band to the first
  // past it.
  int y = static_cast<int>(static_cast<long>(source.first) * dst_h / src_h);
  while (y > 0 && source_of(y - 1, src_h, dst_h) >= source.first) --y;
  while (y < dst_h && source_of(y, src_h, dst_h) < source.first) ++y;
  // When shrinking, the band may lie between centres: from 400 lines to 200 only odd source lines
  // are sampled, so the band [4, 5) gives the empty result [2, 2).
  drawn.first = y;

  bool whole = dst_w % src_w == 0;
  int k = dst_w / src_w;
  std::vector<int> columns;
  if (!whole) {
    columns.resize(dst_w);
    for (int x = 0; x < dst_w; ++x) columns[x] = source_of(x, src_w, dst_w);
  }
  size_t line_bytes = static_cast<size_t>(dst_w) * sizeof(uint32_t);
  if (k == 2 && whole && dst_h == 2 * src_h) {
    for (int sy = source.first; sy < source.end; ++sy) {
      uint32_t* out = dst + static_cast<std::ptrdiff_t>(2 * sy) * dst_pitch;
      const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(sy) * src_w;
      double_line(src + at, before ? before + at : nullptr, src_w, out,
                  out + dst_pitch);
    }
    return {2 * source.first, 2 * source.end};
  }
  int drawn_from = -1;  // the source line the last destination line shows
  for (; y < dst_h; ++y) {
    int sy = source_of(y, src_h, dst_h);
    if (sy >= source.end) break;
    uint32_t* out = dst + static_cast<std::ptrdiff_t>(y) * dst_pitch;
    // A repeated source line is copied from the line above, already scaled. drawn_from is set only
    // once this call has drawn a line, so the copy never reads above the band.
    if (sy == drawn_from) {
      std::memcpy(out, out - dst_pitch, line_bytes);
      continue;
    }
    const uint32_t* in = src + static_cast<std::ptrdiff_t>(sy) * src_w;
    if (k == 1 && whole) {
      std::memcpy(out, in, line_bytes);
    } else if (whole) {
      for (int x = 0; x < src_w; ++x, out += k) std::fill_n(out, k, in[x]);
    } else {
      for (int x = 0; x < dst_w; ++x) out[x] = in[columns[x]];
    }
    drawn_from = sy;
  }
  drawn.end = y;
  return drawn;
}

}  // namespace pc::window
