// glyph_table [--native] VGA8.ttf VGA9.ttf OUT.cpp: rasterises the two VGA
// faces with the native font loader and writes them as the browser build's
// glyph table (platform/web/builtin_glyphs.h), or with --native as the
// native build's faces, with the size and CRC-32 of each font file
// (platform/render/builtin_glyphs.h).
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/render/font.h"
#include "services/font_file.h"

namespace {

// The tool reads its two font files and writes nothing through them.
class FontFiles : public pc::HostFiles {
 public:
  pc::WholeFile read_whole(const std::string& /*path*/, size_t /*limit*/,
                           std::string* /*contents*/,
                           std::string* why) const override {
    *why = "not read by this tool";
    return pc::WholeFile::kCannotOpen;
  }
  pc::WholeFile read_font(const std::string& path, size_t limit,
                          std::string* contents,
                          std::string* why) const override {
    return pc::read_font_file(path, limit, contents, why);
  }
  std::unique_ptr<pc::OutputSink> open_log(
      const std::string& /*path*/, const std::string& /*what*/,
      std::string* why_not) const override {
    *why_not = "not written by this tool";
    return nullptr;
  }
  bool write_png(const std::string& /*path*/, const uint32_t* /*pixels*/,
                 int /*width*/, int /*height*/, int /*pitch*/,
                 std::string* why_not) const override {
    *why_not = "not written by this tool";
    return false;
  }
};

// Writes only the braced rows, with no name or semicolon, because the text is used both as a
// definition of its own and inside a face. The comma after the last glyph is allowed in an
// initialiser.
void write_rows(std::ostream& out, const pc::render::GlyphTable& table) {
  out << "{{{\n";
  for (const auto& glyph : table.rows) {
    out << "    {";
    for (size_t line = 0; line < glyph.size(); ++line) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", glyph[line]);
      out << (line ? ", " : "") << hex;
    }
    out << "},\n";
  }
  out << "}}}";
}

void write_table(std::ostream& out, const char* name,
                 const pc::render::GlyphTable& table) {
  out << "const GlyphTable " << name << " = ";
  write_rows(out, table);
  out << ";\n";
}

// The CRC-32 zlib computes, a bit at a time: the tool runs once a build.
uint32_t crc32_of(const std::string& bytes) {
  // Starts from all ones and inverts at the end; no bytes at all give 0. Bits go through lowest
  // first, which is why the shift is to the right and the polynomial is in its reversed form.
  uint32_t crc = 0xFFFFFFFFu;
  // The unsigned type matters: a negative char would be sign-extended and change the upper 24 bits
  // of crc as well.
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int bit = 0; bit < 8; ++bit)
      crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

// Reads the font file again, just for its size and checksum, so `table` must have been loaded from
// this same `path`.
void write_face(std::ostream& out, const std::string& path,
                const pc::render::GlyphTable& table) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)),
                          std::istreambuf_iterator<char>());
  char crc[16];
  std::snprintf(crc, sizeof crc, "0x%08X", crc32_of(bytes));
  out << "    {" << bytes.size() << "u, " << crc << "u, ";
  write_rows(out, table);
  out << "},\n";
}

}  // namespace

int main(int argc, char** argv) {
  const bool native = argc == 5 && std::string(argv[1]) == "--native";
  if (native) {
    --argc;
    ++argv;
  }
  if (argc != 4) {
    std::cerr << "usage: glyph_table [--native] VGA8.ttf VGA9.ttf OUT.cpp\n";
    return 2;
  }
  pc::render::GlyphTable eight, nine;
  std::string why;
  const FontFiles files;
  if (!pc::render::load_glyphs(files, argv[1], false, &eight, &why) ||
      !pc::render::load_glyphs(files, argv[2], true, &nine, &why)) {
    std::cerr << "glyph_table: " << why << '\n';
    return 1;
  }
  const std::string temporary = std::string(argv[3]) + ".part";
  {
    std::ofstream out(temporary);
    out << "// Made by tools/glyph_table from fonts-pc's VGA faces.\n";
    if (native) {
      out << "#include \"platform/render/builtin_glyphs.h\"\n\n"
             "namespace pc::render {\n\n"
             "const BuiltinFace kBuiltinFaces[2] = {\n";
      write_face(out, argv[1], eight);
      write_face(out, argv[2], nine);
      out << "};\n\n}  // namespace pc::render\n";
    } else {
      out << "#include \"platform/web/builtin_glyphs.h\"\n\n"
             "namespace pc::web {\n\n";
      write_table(out, "kVgaGlyphs8", eight);
      out << '\n';
      write_table(out, "kVgaGlyphs9", nine);
      out << "\n}  // namespace pc::web\n";
    }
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
