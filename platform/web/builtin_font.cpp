// The character generator of the browser build: the built-in VGA glyphs in
// place of fonts read and rasterised at start (platform/render/font.cpp).
#include "platform/render/font.h"
#include "platform/web/builtin_glyphs.h"

namespace pc::render {

std::string find_vga_font(bool /*nine_dot*/) { return std::string(); }

bool load_glyphs(const HostFiles& /*files*/, const std::string& file,
                 bool nine_dot, GlyphTable* table, std::string* why_not,
                 const CharacterSet* /*wanted*/) {
  if (!file.empty()) {
    *why_not = file +
               ": this build has the VGA font built in and reads no "
               "other font";
    return false;
  }
  *table = nine_dot ? web::kVgaGlyphs9 : web::kVgaGlyphs8;
  return true;
}

bool load_rom_glyphs(const HostFiles& /*files*/, int height, int /*code_page*/,
                     bool /*nine_dot*/, SizedGlyphTable* /*table*/,
                     std::string* why_not) {
  *why_not = "this build has only the 8x16 font built in (asked for " +
             std::to_string(height) + " lines)";
  return false;
}

}  // namespace pc::render
