// PCBoard art: text with @X colour codes (two hex digits, background then
// foreground) and @CLS@, among the ANSI sequences that PCBoard passed on to
// the caller's terminal. The codes become the ANSI sequences that do the
// same, and the ANSI decoder draws the result.
#include <string>

#include "art/ansi_decoder.h"
#include "art/private/format_loaders.h"

namespace art {
namespace {

int hex_digit(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// ANSI's colour numbers run red before blue, the PC's blue before red.
constexpr char kAnsiColour[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

void append_attribute(std::string& out, int attr) {
  const int fore = attr & 0x0F;
  const int back = attr >> 4;
  out += "\x1b[0;";
  if (fore & 8) out += "1;";
  if (back & 8) out += "5;";
  out += '3';
  out += kAnsiColour[fore & 7];
  out += ";4";
  out += kAnsiColour[back & 7];
  out += 'm';
}

bool starts_with(const uint8_t* p, const uint8_t* end, std::string_view s) {
  return static_cast<size_t>(end - p) >= s.size() &&
         std::equal(s.begin(), s.end(), p);
}

}  // namespace

void load_pcboard(const uint8_t* bytes, size_t length, ArtBuffer buffer,
                  LoadedArt& art) {
  std::string ansi;
  ansi.reserve(length + length / 2);
  const uint8_t* p = bytes;
  const uint8_t* const end = bytes + length;
  while (p < end) {
    const uint8_t* at = p;
    while (at < end && *at != '@') ++at;
    ansi.append(reinterpret_cast<const char*>(p), static_cast<size_t>(at - p));
    p = at;
    if (p == end) break;
    if (end - p >= 4 && (p[1] == 'X' || p[1] == 'x') && hex_digit(p[2]) >= 0 &&
        hex_digit(p[3]) >= 0) {
      append_attribute(ansi, hex_digit(p[2]) << 4 | hex_digit(p[3]));
      p += 4;
    } else if (starts_with(p, end, "@CLS@")) {
      ansi += "\x1b[2J\x1b[H";
      p += 5;
    } else {
      ansi += '@';
      ++p;
    }
  }
  const StandardArt placed = decode_standard(
      reinterpret_cast<const uint8_t*>(ansi.data()), ansi.size(),
      sauce_ansi_width(art.sauce), buffer.cells, buffer.bytes);
  art.width = placed.width;
  art.last_row = placed.last_row;
  art.ice = placed.ice || sauce_ice(art.sauce);
}

}  // namespace art
