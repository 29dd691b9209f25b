#include "host/export.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <vector>

#include "art/art.h"
#include "art/loaded_art.h"
#include "art/sauce_font.h"
#include "palette/palette.h"
#include "platform/dos_files.h"
#include "platform/output_file.h"
#include "platform/pc.h"
#include "platform/posix_file.h"
#include "platform/printable.h"
#include "platform/render/box_filter.h"
#include "platform/render/png_image.h"
#include "platform/render/png_stream.h"
#include "platform/render/renderer.h"
#include "program/load_entry.h"

namespace host {
namespace {

// The one file being exported, as the only file of its folder. Any ordinary
// file can be exported, a dot file included, which a listing of the whole
// folder would hide.
class SingleFileSource : public pc::DosSource {
 public:
  SingleFileSource(std::string path, std::string name)
      : path_(std::move(path)), name_(std::move(name)) {}

  std::vector<pc::DosSourceFile> list() override {
    struct stat st;
    if (::stat(path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return {{name_, st.st_size}};
  }

  std::unique_ptr<pc::DosStream> open(const std::string& real_name) override {
    if (real_name != name_) return nullptr;
    // Not blocking on a FIFO put in the file's place.
    const int fd = pc::open_regular_file(path_);
    if (fd < 0) return nullptr;
    return pc::make_host_file_stream(fd);
  }

 private:
  std::string path_;
  std::string name_;
};

// Text row `row` drawn with the piece's own font as 4-bit colour numbers
// (the high nibble the left dot), font.height lines of `line_bytes`: cells
// of `cell_width` dots (a ninth dot repeats the eighth for the line drawing
// characters 0xC0-0xDF, as VGA text mode does). With 512 characters,
// attribute bit 3 picks the second 256 and the foreground has 8 colours.
// Blinking cells are drawn in their shown phase.
void draw_row_with_font(const ArtFile& art, const art::ArtFont& font, int row,
                        int cell_width, uint8_t* lines, size_t line_bytes) {
  std::fill(lines, lines + line_bytes * font.height, 0);
  const uint8_t* cells =
      art.cells.data() + static_cast<size_t>(row) * 2 * art.width;
  for (int col = 0; col < art.width; ++col) {
    const uint8_t* cell = cells + 2 * col;
    const uint8_t attr = cell[1];
    int glyph = cell[0];
    uint8_t fore = attr & 0x0F;
    if (font.count == 512) {
      glyph |= (attr & 0x08) << 5;
      fore &= 0x07;
    }
    const uint8_t back = art.ice ? attr >> 4 : (attr >> 4) & 0x07;
    const bool line_graphics = cell[0] >= 0xC0 && cell[0] <= 0xDF;
    for (int line = 0; line < font.height; ++line) {
      const uint8_t bits =
          font.bits[static_cast<size_t>(glyph) * font.height + line];
      uint8_t* to = lines + static_cast<size_t>(line) * line_bytes;
      for (int x = 0; x < cell_width; ++x) {
        const int dot = x < 8 ? x : (line_graphics ? 7 : -1);
        const uint8_t colour =
            dot >= 0 && (bits & (0x80 >> dot)) != 0 ? fore : back;
        const size_t at = static_cast<size_t>(col) * cell_width + x;
        to[at / 2] |= (at % 2 == 0) ? colour << 4 : colour;
      }
    }
  }
}

// Text row `row` as 4-bit colour numbers, as the viewer shows it at scan 0:
// in the piece's own font, else in the ROM font its record names.
void draw_row(const ArtFile& art, const pc::render::Renderer& renderer, int row,
              int cell_width, uint8_t* lines, size_t line_bytes) {
  if (art.font) {
    draw_row_with_font(art, *art.font, row, cell_width, lines, line_bytes);
    return;
  }
  renderer.render_row_nibbles(
      art.cells.data() + static_cast<size_t>(row) * 2 * art.width, art.width,
      art.ice, lines, line_bytes,
      renderer.rom_font(art.rom_lines, art.code_page), art.rom_lines);
}

// The scan lines of a cell: those of the piece's own font, else those of
// the ROM font its record names.
int cell_lines_of(const ArtFile& art) {
  return art.font ? art.font->height : art.rom_lines;
}

// How many times each line of a picture is written: once, or for a
// stretched picture as often as a nearest-neighbour stretch repeats it.
class LineRepeats {
 public:
  LineRepeats(int height, int stretched_height)
      : height_(height), stretched_(stretched_height) {}
  // The copies of the next line.
  int next() {
    const int64_t from = int64_t{line_} * stretched_ / height_;
    ++line_;
    return static_cast<int>(int64_t{line_} * stretched_ / height_ - from);
  }

 private:
  int height_, stretched_;
  int line_ = 0;
};

// The colour number of every dot of the rows the viewer shows, a byte each.
std::vector<uint8_t> draw_indices(const ArtFile& art,
                                  const pc::render::Renderer& renderer,
                                  int cell_width, int cell_lines) {
  const int shown_rows = art.rows - 1;
  const size_t width = static_cast<size_t>(art.width) * cell_width;
  const size_t line_bytes = (width + 1) / 2;
  std::vector<uint8_t> lines(line_bytes * cell_lines);
  std::vector<uint8_t> indices(width * cell_lines * shown_rows);
  for (int row = 0; row < shown_rows; ++row) {
    draw_row(art, renderer, row, cell_width, lines.data(), line_bytes);
    for (int line = 0; line < cell_lines; ++line) {
      const uint8_t* from = lines.data() + line * line_bytes;
      uint8_t* to = indices.data() +
                    (static_cast<size_t>(row) * cell_lines + line) * width;
      for (size_t x = 0; x < width; ++x)
        to[x] = (x % 2 == 0) ? from[x / 2] >> 4 : from[x / 2] & 0x0F;
    }
  }
  return indices;
}

// Art with colours beyond the 16 text colours, as an RGB picture (scaled
// down by a box filter for a thumbnail). The cells drawn once more in white
// on black tell, for every dot, whether it shows the cell's foreground or
// its background.
bool write_true_colour_picture(const ArtFile& art,
                               const pc::render::Renderer& renderer,
                               const std::array<uint8_t, 16 * 3>& colour_map,
                               int cell_width, int cell_lines,
                               const std::string& out_png,
                               const PictureOptions& options,
                               std::string* why_not) {
  const int width = art.width * cell_width;
  const int drawn_height = (art.rows - 1) * cell_lines;
  const int height = options.stretched
                         ? stretched_height(drawn_height, cell_width)
                         : drawn_height;
  const std::vector<uint8_t> indices =
      draw_indices(art, renderer, cell_width, cell_lines);
  ArtFile mask = art;
  for (size_t i = 1; i < mask.cells.size(); i += 2) mask.cells[i] = 0x0F;
  mask.ice = true;
  const std::vector<uint8_t> fore_dots =
      draw_indices(mask, renderer, cell_width, cell_lines);
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  LineRepeats repeats(drawn_height, height);
  for (int y = 0, out_y = 0; y < drawn_height; ++y) {
    const size_t row_cells = static_cast<size_t>(y / cell_lines) * art.width;
    const int copies = repeats.next();
    if (copies == 0) continue;
    uint32_t* out = pixels.data() + static_cast<size_t>(out_y) * width;
    for (int x = 0; x < width; ++x) {
      const size_t at = static_cast<size_t>(y) * width + x;
      const size_t cell = row_cells + static_cast<size_t>(x / cell_width);
      const std::vector<uint32_t>& plane =
          fore_dots[at] == 0x0F ? art.true_colours.fore : art.true_colours.back;
      uint32_t rgb =
          cell < plane.size() ? plane[cell] : art::TrueColours::kTextColour;
      if (rgb == art::TrueColours::kTextColour) {
        const uint8_t* c = colour_map.data() + 3 * indices[at];
        rgb = uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2];
      }
      out[x] = 0xFF000000 | rgb;
    }
    for (int k = 1; k < copies; ++k)
      std::copy_n(out, width, out + static_cast<size_t>(k) * width);
    out_y += copies;
  }
  if (options.thumbnail_width <= 0 || options.thumbnail_width >= width)
    return pc::render::write_png(out_png, pixels.data(), width, height, width,
                                 why_not, options.source);
  // The mean colour of each box of the picture.
  const int across = options.thumbnail_width;
  const int down = pc::render::BoxFilter::scaled_height(width, height, across);
  std::vector<uint32_t> small(static_cast<size_t>(across) * down);
  for (int ty = 0; ty < down; ++ty) {
    const int y0 = static_cast<int>(int64_t{ty} * height / down);
    const int y1 =
        std::max(y0 + 1, static_cast<int>(int64_t{ty + 1} * height / down));
    for (int tx = 0; tx < across; ++tx) {
      const int x0 = static_cast<int>(int64_t{tx} * width / across);
      const int x1 =
          std::max(x0 + 1, static_cast<int>(int64_t{tx + 1} * width / across));
      uint64_t sum[3] = {0, 0, 0};
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
          const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
          sum[0] += p >> 16 & 0xFF;
          sum[1] += p >> 8 & 0xFF;
          sum[2] += p & 0xFF;
        }
      }
      const uint64_t n = static_cast<uint64_t>(y1 - y0) * (x1 - x0);
      small[static_cast<size_t>(ty) * across + tx] =
          0xFF000000 | static_cast<uint32_t>((sum[0] + n / 2) / n) << 16 |
          static_cast<uint32_t>((sum[1] + n / 2) / n) << 8 |
          static_cast<uint32_t>((sum[2] + n / 2) / n);
    }
  }
  return pc::render::write_png(out_png, small.data(), across, down, across,
                               why_not, options.source);
}

}  // namespace

int stretched_height(int height, int cell_width) {
  // 400 lines under 80 cells of 8 dots (640) or 9 (720) fill a 4:3 screen
  // as 480 or 540 would.
  const int64_t width = int64_t{pc::kScreenColumns} * cell_width;
  return static_cast<int>(int64_t{height} * width * 3 /
                          (4 * int64_t{pc::kScanLines}));
}

bool load_art_file(const std::string& file, ArtFile* art) {
  const std::filesystem::path path(file);
  const std::string name = path.filename().string();
  if (name.empty()) return false;

  SingleFileSource source(file, name);
  if (source.list().empty()) return false;
  const std::unique_ptr<pc::DosStream> stream = source.open(name);
  if (!stream) return false;
  load_art_stream(name, *stream, art);
  return true;
}

void load_art_stream(const std::string& name, pc::DosStream& stream,
                     ArtFile* art) {
  // As much of the file as its loader takes, read as the program would read
  // it: a file longer than that has its record read from its end apart.
  // A name of no known kind is read as ANSI. Beyond the name, the bytes
  // decide where they show the format beyond doubt, except that classic mode
  // reads *.ANS and *.BIN files its own way.
  art::ArtKind kind = art::kind_for_name(name).value_or(art::ArtKind::kAnsi);
  const art::DecoderMode mode = art::decoder_mode;
  const int64_t length = std::max<int64_t>(stream.length(), 0);
  // The record at the file's end, read once: for the choice of kind and, in
  // standard mode, for a file longer than its loader takes.
  // The record also says how the picture looks, in any mode.
  art::SauceInfo sauce;
  uint8_t record[art::kSauceRecordBytes];
  if (length >= art::kSauceRecordBytes &&
      stream.read_at(length - art::kSauceRecordBytes, record, sizeof record) ==
          art::kSauceRecordBytes)
    sauce = art::read_sauce(record, sizeof record);
  art->letter_spacing = art::sauce_letter_spacing(sauce);
  art->legacy_aspect = art::sauce_legacy_aspect(sauce);
  const art::FontChoice font = art::choose_font(art::sauce_font_name(sauce));
  art->rom_lines = font.cell_lines;
  art->code_page = font.code_page;
  art->font_notice = font.notice;
  // The start that shows the kind is the start of the bytes loaded too, so
  // no byte is read twice (a packed member would be unpacked twice).
  std::vector<uint8_t> bytes;
  int64_t got = 0;
  if (mode == art::DecoderMode::kStandard || !art::is_classic_kind(kind)) {
    bytes.resize(static_cast<size_t>(
        std::min<int64_t>(length, art::kSauceTailMaxBytes)));
    got = bytes.empty() ? 0 : stream.read_at(0, bytes.data(), bytes.size());
    kind = art::kind_for_content(bytes.data(),
                                 static_cast<size_t>(std::max<int64_t>(got, 0)),
                                 sauce, kind);
  }
  const size_t wanted = static_cast<size_t>(std::min<int64_t>(
      length, static_cast<int64_t>(art::source_bytes_for(kind, mode))));
  if (got > 0 && static_cast<size_t>(got) >= wanted) {
    got = static_cast<int64_t>(wanted);
  } else if (got > 0 && static_cast<size_t>(got) == bytes.size()) {
    bytes.resize(wanted);
    const int64_t more = stream.read_at(got, bytes.data() + got,
                                        wanted - static_cast<size_t>(got));
    if (more > 0) got += more;
  } else {
    bytes.assign(wanted, 0);
    got = wanted > 0 ? stream.read_at(0, bytes.data(), wanted) : 0;
  }
  art::ArtSource art_source{bytes.data(),
                            static_cast<size_t>(std::max<int64_t>(got, 0)),
                            std::nullopt};
  if (mode == art::DecoderMode::kStandard && got > 0 &&
      static_cast<size_t>(got) == wanted &&
      static_cast<int64_t>(wanted) < length) {
    art_source.far_record = sauce;
  }

  if (static_cast<int64_t>(art_source.length) < length)
    art_source.file_length = static_cast<uint64_t>(length);

  // Each file is decoded as the first one opened after start-up, into the
  // buffer the program has for its decoding mode: classic's 64000 bytes,
  // or one that grows with the art. The other formats load alike in both
  // modes, as standard mode lays them out.
  const bool classic_layout =
      mode == art::DecoderMode::kClassic && art::is_classic_kind(kind);
  const art::DecoderMode layout =
      classic_layout ? art::DecoderMode::kClassic : art::DecoderMode::kStandard;
  art::AnsiState state;
  art::ArtBuffer buffer{nullptr, 0, &art->cells};
  if (classic_layout) {
    art->cells.assign(art::art_bytes_for(mode), 0);
    buffer = {art->cells.data(), art->cells.size(), nullptr};
  }
  art::LoadedArt loaded = art::load(art_source, kind, mode, state, buffer);
  art->width = loaded.width;
  // A full window at least, as the viewer reads.
  const size_t window = 26 * 2 * static_cast<size_t>(loaded.width);
  if (art->cells.size() < window) art->cells.resize(window, 0);
  art->rows = program::viewer_rows(loaded.last_row, loaded.width,
                                   art->cells.size(), layout);
  art->ice = layout == art::DecoderMode::kStandard && loaded.ice;
  art->palette = loaded.palette;
  art->font = loaded.font;
  art->true_colours = std::move(loaded.true_colours);
  art->unreadable = loaded.unreadable;
  art->notice = std::move(loaded.notice);
}

bool write_art_picture(const ArtFile& art, const pc::render::Renderer& renderer,
                       const std::string& out_png,
                       const PictureOptions& options, std::string* why_not) {
  // The viewer brings rows 0 to h - 2 of its h rows on screen; the last
  // stays below its window.
  const int shown_rows = art.rows - 1;
  const int columns = art.width;
  const int cell_width = renderer.nine_dot() ? 9 : 8;
  const int width = columns * cell_width;
  const int cell_lines = cell_lines_of(art);
  const int drawn_height = shown_rows * cell_lines;
  const int height = options.stretched
                         ? stretched_height(drawn_height, cell_width)
                         : drawn_height;

  // Colour numbers as PNG colours: the piece's own palette or the standard
  // one the opener loads.
  std::array<uint8_t, 16 * 3> colour_map{};
  for (int i = 0; i < 16; ++i) {
    for (int c = 0; c < 3; ++c) {
      colour_map[3 * i + c] = pc::render::dac_to_8bit(
          art.palette ? (*art.palette)[i][c]
                      : static_cast<uint8_t>(palette::npal[3 * i + c]));
    }
  }
  if (!art.true_colours.empty())
    return write_true_colour_picture(art, renderer, colour_map, cell_width,
                                     cell_lines, out_png, options, why_not);

  // The art is drawn a text row at a time, as the viewer shows it at scan
  // 0: blinking cells in their shown phase, or bright backgrounds for iCE
  // colours. Rows go to the compressor as they are drawn, so a tall piece
  // never has its whole picture in memory.
  std::unique_ptr<pc::render::PngStream> png;
  std::unique_ptr<pc::render::BoxFilter> thumbnail;
  if (options.thumbnail_width > 0) {
    const int across = std::min(options.thumbnail_width, width);
    png = pc::render::PngStream::rgb(
        across, pc::render::BoxFilter::scaled_height(width, height, across),
        options.threads);
    thumbnail = std::make_unique<pc::render::BoxFilter>(width, height, across,
                                                        colour_map, png.get());
  } else {
    png = pc::render::PngStream::palette16(width, height, colour_map,
                                           options.threads);
  }
  const size_t line_bytes = (static_cast<size_t>(width) + 1) / 2;
  std::vector<uint8_t> lines(line_bytes * cell_lines);
  LineRepeats repeats(drawn_height, height);
  for (int row = 0; row < shown_rows; ++row) {
    draw_row(art, renderer, row, cell_width, lines.data(), line_bytes);
    for (int line = 0; line < cell_lines; ++line) {
      const uint8_t* pixels = lines.data() + line * line_bytes;
      for (int k = repeats.next(); k > 0; --k) {
        if (thumbnail) {
          thumbnail->add_line(pixels);
        } else {
          png->add_row(pixels);
        }
      }
    }
  }
  const std::string bytes = png->finish();
  if (bytes.empty()) {
    *why_not = "cannot write " + pc::printable(out_png) +
               ": the picture cannot be compressed";
    return false;
  }
  pc::OutputOptions output;
  output.source = options.source;
  return pc::write_output_file(out_png, bytes, output, why_not);
}

int export_png(const std::string& file, const std::string& out_png,
               const pc::BackendSettings& settings, int thumbnail_width) {
  ArtFile art;
  if (!load_art_file(file, &art)) {
    std::cerr << "packview: cannot read " << pc::printable(file) << '\n';
    return 1;
  }
  if (art.unreadable) {
    std::cerr << "packview: cannot read " << pc::printable(file) << ": "
              << art.notice << '\n';
    return 1;
  }
  // What was left out of the file, if anything, and in standard decoding a
  // font it names that is not drawn (a font of the piece's own is).
  if (!art.notice.empty())
    std::cerr << "packview: " << pc::printable(file) << ": " << art.notice
              << '\n';
  if (art::decoder_mode == art::DecoderMode::kStandard && !art.font &&
      !art.font_notice.empty())
    std::cerr << "packview: " << pc::printable(file) << ": " << art.font_notice
              << '\n';
  // Only the characters the picture shows are rasterised: for one small
  // piece that is most of the work.
  pc::render::CharacterSet wanted;
  const size_t shown_bytes = std::min(
      art.cells.size(), static_cast<size_t>(std::max(art.rows - 1, 0)) * 2 *
                            static_cast<size_t>(art.width));
  for (size_t i = 0; i < shown_bytes; i += 2) wanted.set(art.cells[i]);
  std::string why_not;
  pc::render::RenderSettings look = pc::render::render_settings(settings);
  look.nine_dot = pc::cell_width_for(settings, art.letter_spacing) == 9;
  const std::unique_ptr<pc::render::Renderer> renderer =
      pc::render::Renderer::create(look, &why_not, &wanted);
  if (!renderer) {
    std::cerr << "packview: " << why_not << '\n';
    return 1;
  }
  PictureOptions options;
  options.thumbnail_width = thumbnail_width;
  options.source = file;
  options.stretched = pc::stretched_for(settings, art.legacy_aspect);
  if (!write_art_picture(art, *renderer, out_png, options, &why_not)) {
    std::cerr << "packview: " << why_not << '\n';
    return 1;
  }
  return 0;
}

}  // namespace host
