#include "platform/headless/frame_log.h"

#include <cstdio>

#include "platform/cp437.h"

namespace pc::headless {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void append_hex(std::string& out, uint8_t v) {
  out += kHex[v >> 4];
  out += kHex[v & 15];
}

void append_number(std::string& out, long long n) { out += std::to_string(n); }

// FNV-1a, 64 bits, and its value as 16 hex digits.
constexpr uint64_t kFnvOffset = 0xcbf29ce484222325u;
constexpr uint64_t kFnvPrime = 0x100000001b3u;

std::string digest_hex(uint64_t hash) {
  std::string out;
  for (int shift = 56; shift >= 0; shift -= 8)
    append_hex(out, static_cast<uint8_t>(hash >> shift));
  return out;
}

// Rows of cells as UTF-8 strings, then as hex strings, under the names
// PREFIX "text" and PREFIX "cells".
void append_rows(std::string& out, const uint8_t* cells, int rows,
                 const char* prefix = "", int columns = kScreenColumns) {
  const size_t row_bytes = static_cast<size_t>(columns) * 2;
  out += '"';
  out += prefix;
  out += "text\":[";
  for (int r = 0; r < rows; ++r) {
    if (r > 0) out += ',';
    // The row put together first (at most three bytes of UTF-8 or an
    // escape and a character a cell) and appended at once.
    char text[pc::kMostTextColumns * 3 + 2];
    size_t n = 0;
    text[n++] = '"';
    for (int c = 0; c < columns; ++c) {
      const uint8_t ch = cells[r * row_bytes + 2 * c];
      // Only the quote and the backslash need escaping: code page 437 has
      // a glyph, not a control character, in every other position.
      if (ch == '"' || ch == '\\') text[n++] = '\\';
      for (const char* u = cp437_utf8(ch); *u; ++u) text[n++] = *u;
    }
    text[n++] = '"';
    out.append(text, n);
  }
  out += "],\"";
  out += prefix;
  out += "cells\":[";
  for (int r = 0; r < rows; ++r) {
    if (r > 0) out += ',';
    // A row's digits put together first and appended at once: the frame
    // log of a long run is mostly these.
    char hex[2 * 2 * pc::kMostTextColumns + 2];
    hex[0] = '"';
    for (size_t i = 0; i < row_bytes; ++i) {
      const uint8_t v = cells[r * row_bytes + i];
      hex[1 + 2 * i] = kHex[v >> 4];
      hex[2 + 2 * i] = kHex[v & 15];
    }
    hex[1 + 2 * row_bytes] = '"';
    out.append(hex, 2 + 2 * row_bytes);
  }
  out += ']';
}

// The colour plane's rows `first` to `end` - 1: `columns` cells of
// "rrggbb" foreground then background, "------" for a colour left to the
// attribute.
void append_plane_rows(std::string& out, const ColourPlane& plane, int first,
                       int end, const char* name, int columns) {
  out += '"';
  out += name;
  out += "\":[";
  for (int r = first; r < end; ++r) {
    if (r > first) out += ',';
    out += '"';
    for (int c = 0; c < columns; ++c) {
      const size_t at = static_cast<size_t>(r) * columns + c;
      for (uint32_t rgb : {plane.fore[at], plane.back[at]}) {
        if (rgb == kPlaneTextColour) {
          out += "------";
          continue;
        }
        for (int shift = 16; shift >= 0; shift -= 8)
          append_hex(out, static_cast<uint8_t>(rgb >> shift));
      }
    }
    out += '"';
  }
  out += ']';
}

}  // namespace

std::string font_identity(const Frame& frame, int block) {
  const int code_page = frame.code_page_of(block);
  const std::string page =
      code_page == 437 ? "" : "-" + std::to_string(code_page);
  switch (frame.source_of(block)) {
    case FontSource::kRom16:
      return "vga8x16" + page;
    case FontSource::kRom14:
      return "vga8x14" + page;
    case FontSource::kRom8:
      return "vga8x8" + page;
    case FontSource::kLoaded:
      break;
  }
  // FNV-1a over the block's glyphs, all 32 lines of each.
  uint64_t hash = kFnvOffset;
  for (uint8_t byte : frame.fonts->blocks[block & 7]) {
    hash = (hash ^ byte) * kFnvPrime;
  }
  return digest_hex(hash);
}

std::string pixel_digest(const uint32_t* pixels, int width, int height) {
  uint64_t hash = kFnvOffset;
  const size_t count = static_cast<size_t>(width) * height;
  for (size_t i = 0; i < count; ++i) {
    for (int shift = 16; shift >= 0; shift -= 8)
      hash = (hash ^ (pixels[i] >> shift & 0xFF)) * kFnvPrime;
  }
  return digest_hex(hash);
}

std::string frame_log_line(const Frame& frame) {
  std::string out;
  out.reserve(14000);
  out += "{\"frame\":";
  append_number(out, static_cast<long long>(frame.number));
  out += ",\"start\":";
  append_number(out, frame.start);
  out += ",\"scan\":";
  append_number(out, frame.scan);
  // A mode other than 80x25 says its size first, so that a reader knows
  // the rows' width before it meets them.
  if (!frame.standard_geometry()) {
    out += ",\"screen\":[";
    append_number(out, frame.columns);
    out += ',';
    append_number(out, frame.screen_rows());
    out += ']';
  }
  out += ",\"cursor\":";
  if (frame.cursor_visible) {
    out += '[';
    append_number(out, frame.cursor_col + 1);
    out += ',';
    append_number(out, frame.cursor_row + 1);
    out += ']';
  } else {
    out += "null";
  }
  out += ",\"dac\":[";
  for (int i = 0; i < 16; ++i) {
    if (i > 0) out += ',';
    out += '"';
    for (uint8_t v : frame.colours[i]) append_hex(out, v);
    out += '"';
  }
  out += "],";
  const int columns = frame.columns;
  append_rows(out, frame.cells.data(), kFrameRows, "", columns);
  out += ",\"blink\":";
  out += frame.blink_enabled ? "true" : "false";
  // What a mode set leaves adds nothing, so such frames log as they always
  // have.
  if (!frame.standard_display()) {
    out += ",\"font\":\"";
    out += font_identity(frame, frame.map_b);
    if (frame.map_a != frame.map_b) {
      out += '+';
      out += font_identity(frame, frame.map_a);
    }
    out += "\",\"cell_height\":";
    append_number(out, frame.cell_height);
    if (frame.plane.active()) {
      out += ',';
      append_plane_rows(out, frame.plane, 0, kFrameRows, "rgb", columns);
    }
  }
  if (!frame.standard_shape()) {
    out += ",\"dot_width\":";
    append_number(out, frame.dot_width);
    if (frame.stretched) out += ",\"stretched\":true";
  }
  if (frame.tone > 0) {
    out += ",\"tone\":";
    append_number(out, frame.tone);
  }
  // Rows past the 26 come last, so that every other field stays where it
  // always was.
  if (frame.rows() > kFrameRows) {
    out += ',';
    append_rows(out, frame.more.data(), frame.rows() - kFrameRows, "more_",
                columns);
    if (frame.plane.active()) {
      out += ',';
      append_plane_rows(out, frame.plane, kFrameRows, frame.rows(), "more_rgb",
                        columns);
    }
  }
  // The graphics mode's picture, after everything text modes log.
  if (frame.graphics) {
    out += ",\"graphics\":[";
    append_number(out, frame.graphics->width);
    out += ',';
    append_number(out, frame.graphics->height);
    out += "],\"pixels\":\"";
    out += pixel_digest(frame.graphics->pixels.data(), frame.graphics->width,
                        frame.graphics->height);
    out += '"';
  }
  out += '}';
  return out;
}

std::string final_log_line(const FinalState& state) {
  std::string out;
  out.reserve(13000);
  out += "{\"exit\":";
  append_number(out, state.status);
  out += ",\"cursor\":[";
  append_number(out, state.cursor_col);
  out += ',';
  append_number(out, state.cursor_row);
  out += "],\"cursor_visible\":";
  out += state.cursor_visible ? "true" : "false";
  out += ',';
  append_rows(out, state.cells.data(), 25);
  out += '}';
  return out;
}

}  // namespace pc::headless
