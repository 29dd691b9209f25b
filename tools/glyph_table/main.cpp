// glyph_table VGA8.ttf VGA9.ttf OUT.cpp: rasterises the two VGA faces with
// the native font loader and writes them as the browser build's glyph table
// (platform/web/builtin_glyphs.h).
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/render/font.h"

namespace {

void write_table(std::ostream& out, const char* name,
                 const pc::render::GlyphTable& table) {
  out << "const GlyphTable " << name << " = {{{\n";
  for (const auto& glyph : table.rows) {
    out << "    {";
    for (size_t line = 0; line < glyph.size(); ++line) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", glyph[line]);
      out << (line ? ", " : "") << hex;
    }
    out << "},\n";
  }
  out << "}}};\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: glyph_table VGA8.ttf VGA9.ttf OUT.cpp\n";
    return 2;
  }
  pc::render::GlyphTable eight, nine;
  std::string why;
  if (!pc::render::load_glyphs(argv[1], false, &eight, &why) ||
      !pc::render::load_glyphs(argv[2], true, &nine, &why)) {
    std::cerr << "glyph_table: " << why << '\n';
    return 1;
  }
  const std::string temporary = std::string(argv[3]) + ".part";
  {
    std::ofstream out(temporary);
    out << "// Made by tools/glyph_table from fonts-pc's VGA faces.\n"
           "#include \"platform/web/builtin_glyphs.h\"\n\n"
           "namespace pc::web {\n\n";
    write_table(out, "kVgaGlyphs8", eight);
    out << '\n';
    write_table(out, "kVgaGlyphs9", nine);
    out << "\n}  // namespace pc::web\n";
    if (!out) {
      std::cerr << "glyph_table: cannot write " << temporary << '\n';
      return 1;
    }
  }
  if (std::rename(temporary.c_str(), argv[3]) != 0) {
    std::cerr << "glyph_table: cannot write " << argv[3] << '\n';
    return 1;
  }
  return 0;
}
