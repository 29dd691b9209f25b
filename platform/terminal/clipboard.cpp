/*
 * Wraps text, base64-encoded, in an OSC 52 escape sequence, which asks a terminal to set its
 * clipboard.
 */
#include "platform/terminal/private/clipboard.h"

#include <cstdint>
#include <cstring>

namespace pc::terminal {

std::optional<std::string> clipboard_report(const char* term,
                                            std::string_view utf8) {
  // The null test must come first, since strcmp needs a real string.
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0 ||
      std::strcmp(term, "linux") == 0 || utf8.size() > kMostClipboardBytes)
    return std::nullopt;
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string report = "\x1b]52;c;";
  for (size_t i = 0; i < utf8.size(); i += 3) {
    // The uint8_t casts keep a signed char of 0x80 or more from spreading ones over its
    // neighbours' bits.
    uint32_t group = static_cast<uint32_t>(static_cast<uint8_t>(utf8[i])) << 16;
    if (i + 1 < utf8.size())
      group |= static_cast<uint32_t>(static_cast<uint8_t>(utf8[i + 1])) << 8;
    if (i + 2 < utf8.size())
      group |= static_cast<uint32_t>(static_cast<uint8_t>(utf8[i + 2]));
    report += kDigits[group >> 18 & 63];
    report += kDigits[group >> 12 & 63];
    // A short last group is padded: "Hi" makes group 0x486900, digits 18, 6 and 36, so "SGk=".
    report += i + 1 < utf8.size() ? kDigits[group >> 6 & 63] : '=';
    report += i + 2 < utf8.size() ? kDigits[group & 63] : '=';
  }
  report += "\x1b\\";
  return report;
}

}  // namespace pc::terminal
