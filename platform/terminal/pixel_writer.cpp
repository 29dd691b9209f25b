/*
 * Chooses how a picture reaches the terminal and encodes it in one of three forms.
 * choose_pixel_protocol's answer corresponds to one of the encoders: half_block_screen yields
 * plain cells, while kitty_image and sixel_image return complete escape strings that home the
 * cursor first. No state is kept between calls, so an image is encoded whole each time. The sixel
 * form maps pixels to palette indexes with xterm256_index and back with xterm256_colour, so the
 * colour levels of the two must agree.
 */
#include "platform/terminal/private/pixel_writer.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace pc::terminal {

namespace {

constexpr char kBase64[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// A multiple of 4, so a cut between chunks never splits a base64 group: 4096 characters carry 3072
// bytes.
constexpr size_t kKittyChunk = 4096;

std::string base64(const std::vector<uint8_t>& bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // Bytes past the end count as zero here and become '=' below: a lone 0xFF gives n = 0xFF0000
    // and the text "/w==".
    const uint32_t n =
        uint32_t{bytes[i]} << 16 |
        (i + 1 < bytes.size() ? uint32_t{bytes[i + 1]} << 8 : 0) |
        (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    out += kBase64[n >> 18 & 63];
    out += kBase64[n >> 12 & 63];
    out += i + 1 < bytes.size() ? kBase64[n >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? kBase64[n & 63] : '=';
  }
  return out;
}

// The average colour of the picture's pixels in [x0, x1) x [y0, y1), at
// least one pixel wide and high.
uint32_t average(const GraphicsPicture& p, int x0, int x1, int y0, int y1) {
  // An empty range is widened to one pixel. The start is clamped before the end, whose lower bound
  // depends on it. The picture must be at least 1x1, since std::clamp needs low <= high.
  x1 = std::max(x1, x0 + 1);
  y1 = std::max(y1, y0 + 1);
  x0 = std::clamp(x0, 0, p.width - 1);
  x1 = std::clamp(x1, x0 + 1, p.width);
  y0 = std::clamp(y0, 0, p.height - 1);
  y1 = std::clamp(y1, y0 + 1, p.height);
  uint64_t r = 0, g = 0, b = 0;
  for (int y = y0; y < y1; ++y) {
    const uint32_t* row = p.pixels.data() + static_cast<size_t>(y) * p.width;
    for (int x = x0; x < x1; ++x) {
      r += row[x] >> 16 & 0xFF;
      g += row[x] >> 8 & 0xFF;
      b += row[x] & 0xFF;
    }
  }
  const uint64_t n = static_cast<uint64_t>(x1 - x0) * (y1 - y0);
  // Adding n / 2 rounds to nearest: reds of 10 and 11 sum to 21, and (21 + 1) / 2 gives 11.
  return static_cast<uint32_t>((r + n / 2) / n << 16 | (g + n / 2) / n << 8 |
                               (b + n / 2) / n);
}

// The colour of palette register `index` (16 to 255) as 0xRRGGBB.
uint32_t xterm256_colour(int index) {
  static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  if (index >= 232) {
    const uint32_t v = static_cast<uint32_t>(8 + 10 * (index - 232));
    return v << 16 | v << 8 | v;
  }
  // Undoes 16 + 36r + 6g + b: index 110 leaves 94, so steps 2, 3 and 4, or 0x87AFD7.
  const int c = index - 16;
  return static_cast<uint32_t>(kLevels[c / 36]) << 16 |
         static_cast<uint32_t>(kLevels[c / 6 % 6]) << 8 |
         static_cast<uint32_t>(kLevels[c % 6]);
}

void append_number(std::string& out, long long n) { out += std::to_string(n); }

}  // namespace

PixelProtocol choose_pixel_protocol(
    const TerminalReplies& replies, bool knows_pixels,
    const std::function<const char*(const char*)>& env) {
  if (const char* chosen = env("PACKVIEW_TERMINAL_GRAPHICS")) {
    if (std::strcmp(chosen, "kitty") == 0) return PixelProtocol::kKitty;
    if (std::strcmp(chosen, "sixel") == 0) return PixelProtocol::kSixel;
    if (std::strcmp(chosen, "halfblocks") == 0)
      return PixelProtocol::kHalfBlocks;
  }
  auto is = [&env](const char* name, const char* value) {
    const char* v = env(name);
    return v != nullptr && std::strcmp(v, value) == 0;
  };
  const char* term = env("TERM");
  // Prefixes, so that screen-256color and tmux-256color count too. This rules out only the kitty
  // guess, whose variables a multiplexer's shell can inherit; sixels can still be chosen below.
  const bool multiplexed =
      env("TMUX") != nullptr ||
      (term != nullptr && (std::strncmp(term, "screen", 6) == 0 ||
                           std::strncmp(term, "tmux", 4) == 0));
  if (!multiplexed &&
      (is("TERM", "xterm-kitty") || is("TERM", "xterm-ghostty") ||
       env("KITTY_WINDOW_ID") != nullptr || is("TERM_PROGRAM", "WezTerm") ||
       is("TERM_PROGRAM", "ghostty")))
    return PixelProtocol::kKitty;
  if (replies.sixel && knows_pixels) return PixelProtocol::kSixel;
  return PixelProtocol::kHalfBlocks;
}

ShownScreen half_block_screen(const GraphicsPicture& picture, int cols,
                              int rows) {
  ShownScreen s;
  s.columns = std::max(cols, 1);
  s.rows = std::max(rows, 1);
  s.cells.assign(static_cast<size_t>(s.columns) * s.rows, ShownCell{});
  const int halves = 2 * s.rows;
  for (int r = 0; r < s.rows; ++r) {
    // Multiplying before dividing makes each half end where the next begins: 200 lines on 25 rows
    // put the bounds of row 1 at 8, 12 and 16. With fewer lines than halves a range can be empty,
    // and average widens it.
    const int top0 = 2 * r * picture.height / halves;
    const int mid = (2 * r + 1) * picture.height / halves;
    const int bottom = (2 * r + 2) * picture.height / halves;
    for (int c = 0; c < s.columns; ++c) {
      const int x0 = c * picture.width / s.columns;
      const int x1 = (c + 1) * picture.width / s.columns;
      ShownCell& cell = s.cells[static_cast<size_t>(r) * s.columns + c];
      cell.ch = 0xDF;  // the upper half block
      cell.fg = average(picture, x0, x1, top0, mid);
      cell.bg = average(picture, x0, x1, mid, bottom);
    }
  }
  return s;
}

std::string kitty_image(const GraphicsPicture& picture, int cols, int rows) {
  std::vector<uint8_t> rgb;
  rgb.reserve(picture.pixels.size() * 3);
  for (uint32_t p : picture.pixels) {
    rgb.push_back(static_cast<uint8_t>(p >> 16));
    rgb.push_back(static_cast<uint8_t>(p >> 8));
    rgb.push_back(static_cast<uint8_t>(p));
  }
  const std::string data = base64(rgb);
  std::string out = "\x1b[H";
  // Testing at == 0 sends one command even without data. 10,000 characters go as 4096, 4096 and
  // 1808, flagged m=1, m=1 and m=0.
  for (size_t at = 0; at < data.size() || at == 0; at += kKittyChunk) {
    const bool more = at + kKittyChunk < data.size();
    out += "\x1b_G";
    if (at == 0) {
      // Only the first chunk carries the image's keys; later ones need just m. C=1 keeps the
      // cursor from moving past the image.
      out += "a=T,f=24,i=1,q=2,C=1,s=";
      append_number(out, picture.width);
      out += ",v=";
      append_number(out, picture.height);
      out += ",c=";
      append_number(out, cols);
      out += ",r=";
      append_number(out, rows);
      out += ',';
    }
    out += more ? "m=1;" : "m=0;";
    out.append(data, at, kKittyChunk);
    out += "\x1b\\";
    if (data.empty()) break;
  }
  return out;
}

std::string sixel_image(const GraphicsPicture& picture) {
  const int w = picture.width, h = picture.height;
  std::vector<uint8_t> index(picture.pixels.size());
  std::array<bool, 256> used{};
  for (size_t i = 0; i < index.size(); ++i) {
    index[i] = static_cast<uint8_t>(
        std::max(xterm256_index(picture.pixels[i] & 0xFFFFFF), 16));
    used[index[i]] = true;
  }
  // The DCS with pixels of colour 0 left as they are, the raster size,
  // then the colours used, in percent.
  std::string out = "\x1b[H\x1bP0;1;0q\"1;1;";
  append_number(out, w);
  out += ';';
  append_number(out, h);
  for (int c = 16; c < 256; ++c) {
    if (!used[static_cast<size_t>(c)]) continue;
    const uint32_t rgb = xterm256_colour(c);
    out += '#';
    append_number(out, c);
    out += ";2";
    for (int shift = 16; shift >= 0; shift -= 8) {
      out += ';';
      // Sixel primaries run from 0 to 100; adding 127 rounds, so 135 becomes 13627 / 255 = 53.
      append_number(out, ((rgb >> shift & 0xFF) * 100 + 127) / 255);
    }
  }
  std::vector<uint8_t> sixels(static_cast<size_t>(w));
  for (int band = 0; band < h; band += 6) {
    // The last band may be short: 200 lines leave 2 after 33 bands, and the bits for the missing
    // lines stay 0.
    const int lines = std::min(6, h - band);
    std::array<bool, 256> in_band{};
    for (int y = band; y < band + lines; ++y)
      for (int x = 0; x < w; ++x)
        in_band[index[static_cast<size_t>(y) * w + x]] = true;
    bool first = true;
    for (int c = 16; c < 256; ++c) {
      if (!in_band[static_cast<size_t>(c)]) continue;
      // Each colour is a pass over the full width, bit 0 being the top line. '$' returns to the
      // left edge for the next colour, and the 0 bits of a pass leave the earlier ones alone.
      std::fill(sixels.begin(), sixels.end(), 0);
      for (int y = 0; y < lines; ++y)
        for (int x = 0; x < w; ++x)
          if (index[static_cast<size_t>(band + y) * w + x] == c)
            sixels[static_cast<size_t>(x)] |= static_cast<uint8_t>(1 << y);
      if (!first) out += '$';
      first = false;
      out += '#';
      append_number(out, c);
      for (int x = 0; x < w;) {
        int run = 1;
        while (x + run < w && sixels[static_cast<size_t>(x + run)] ==
                                  sixels[static_cast<size_t>(x)])
          ++run;
        const char ch = static_cast<char>(63 + sixels[static_cast<size_t>(x)]);
        // A repeat costs at least three characters, so it saves only from a run of 4 on.
        if (run > 3) {
          out += '!';
          append_number(out, run);
          out += ch;
        } else {
          out.append(static_cast<size_t>(run), ch);
        }
        x += run;
      }
    }
    // '-' starts the next band; after the last it would move the cursor down once more.
    if (band + 6 < h) out += '-';
  }
  out += "\x1b\\";
  return out;
}

}  // namespace pc::terminal
