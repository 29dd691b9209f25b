#include "art/sauce_font.h"

#include <charconv>

#include "platform/pc.h"

namespace art {

namespace {

struct RomName {
  std::string_view name;
  int cell_lines;
};

// The longer names first, so that "IBM VGA50" is not read as "IBM VGA".
constexpr RomName kRomNames[] = {
    {"IBM VGA50", 8},
    {"IBM EGA43", 8},
    {"IBM VGA", 16},
    {"IBM EGA", 14},
};

std::string quoted(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    // The record's bytes reach a message: only plain characters do.
    out += c >= 0x20 && c < 0x7F ? c : '?';
  }
  return out + "\"";
}

FontChoice standard_with(std::string notice) {
  FontChoice choice;
  choice.notice = std::move(notice);
  return choice;
}

}  // namespace

FontChoice choose_font(std::string_view name) {
  if (name.empty()) return {};
  if (name.starts_with("Amiga ")) {
    // The Amiga faces Debian packages (fonts-amiga) are one outline font
    // "similar to" Topaz, without the block and line characters: no
    // stand-in for the bitmaps these pieces were drawn in.
    return standard_with("font " + quoted(name) +
                         " is not available: shown in the VGA font");
  }
  if (name.starts_with("IBM VGA25G")) {
    return standard_with("font " + quoted(name) +
                         " (8x19) is shown in the 8x16 VGA font");
  }
  for (const RomName& rom : kRomNames) {
    if (!name.starts_with(rom.name)) continue;
    std::string_view rest = name.substr(rom.name.size());
    FontChoice choice;
    choice.cell_lines = rom.cell_lines;
    if (rest.empty()) return choice;
    if (rest.front() != ' ') break;  // "IBM VGAX": not one of these names
    rest.remove_prefix(1);
    int code_page = 0;
    const auto [end, error] =
        std::from_chars(rest.data(), rest.data() + rest.size(), code_page);
    const bool number =
        error == std::errc{} && end == rest.data() + rest.size();
    if (number && pc::code_page_available(code_page)) {
      choice.code_page = code_page;
    } else {
      choice.notice = "code page " + quoted(rest) +
                      " has no glyphs here: shown in code page 437";
    }
    return choice;
  }
  return standard_with("font " + quoted(name) +
                       " is not known: shown in the VGA font");
}

}  // namespace art
