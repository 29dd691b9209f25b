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
#include "palette/palette.h"
#include "platform/dos_files.h"
#include "platform/pc.h"
#include "platform/posix_file.h"
#include "platform/printable.h"
#include "platform/render/png_image.h"
#include "platform/render/renderer.h"
#include "program/load_entry.h"

namespace host {
namespace {

constexpr int kStripRows = pc::kScreenRows;  // text rows in one rendered screen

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

// The cells drawn with the piece's own font, one colour number a pixel:
// cells of `cell_width` dots (a ninth dot repeats the eighth for the line
// drawing characters 0xC0-0xDF, as VGA text mode does) and of the font's
// height. With 512 characters, attribute bit 3 picks the second 256 and the
// foreground has 8 colours. Blinking cells are drawn in their shown phase.
void draw_with_font(const ArtFile& art, const art::ArtFont& font,
                    int shown_rows, int cell_width, uint8_t* indices) {
  const int width = art.width * cell_width;
  const size_t stride = 2 * static_cast<size_t>(art.width);
  for (int row = 0; row < shown_rows; ++row) {
    for (int col = 0; col < art.width; ++col) {
      const uint8_t* cell = art.cells.data() + row * stride + 2 * col;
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
        uint8_t* to = indices +
                      (static_cast<size_t>(row) * font.height + line) * width +
                      static_cast<size_t>(col) * cell_width;
        for (int x = 0; x < cell_width; ++x) {
          const int dot = x < 8 ? x : (line_graphics ? 7 : -1);
          to[x] = dot >= 0 && (bits & (0x80 >> dot)) != 0 ? fore : back;
        }
      }
    }
  }
}

// The colour numbers of every dot of rows 0 to shown_rows - 1 of `art`:
// drawn with the piece's font where it has one, else by the renderer in
// screens of 25 rows by 80 columns at scan 0, with blinking cells in their
// shown phase, or with bright backgrounds for iCE colours. The colours given
// to the renderer are the colour numbers themselves, so that its pixels
// come out as indices, and the picture can be written as a 16-colour PNG: a
// tenth of the bytes to compress, and as many pixels.
void draw_indices(const ArtFile& art, pc::render::Renderer& renderer,
                  int shown_rows, uint8_t* indices) {
  const int columns = art.width;
  const int screen_width = renderer.width();
  const int cell_width = screen_width / pc::kScreenColumns;
  const int width = columns * cell_width;
  if (art.font) {
    draw_with_font(art, *art.font, shown_rows, cell_width, indices);
    return;
  }
  pc::Frame frame;
  std::array<uint8_t, 256> index_of_blue{};
  for (int i = 0; i < 16; ++i) {
    frame.colours[i] = {0, 0, static_cast<uint8_t>(i)};
    index_of_blue[pc::render::dac_to_8bit(static_cast<uint8_t>(i))] =
        static_cast<uint8_t>(i);
  }
  frame.cursor_visible = false;
  frame.blink_enabled = !art.ice;
  const size_t stride = 2 * static_cast<size_t>(columns);
  std::vector<uint32_t> screen(static_cast<size_t>(screen_width) *
                               pc::kScanLines);
  for (int first = 0; first < shown_rows; first += kStripRows) {
    const int take = std::min(kStripRows, shown_rows - first);
    for (int left = 0; left < columns; left += pc::kScreenColumns) {
      const int across = std::min(pc::kScreenColumns, columns - left);
      frame.cells.fill(0);
      for (int row = 0; row < take; ++row) {
        std::memcpy(frame.cells.data() + row * pc::kRowBytes,
                    art.cells.data() + (first + row) * stride + 2 * left,
                    2 * static_cast<size_t>(across));
      }
      renderer.render(frame, screen.data(), screen_width);
      const int dots = across * cell_width;
      for (int line = 0; line < take * pc::kCellLines; ++line) {
        const uint32_t* from =
            screen.data() + static_cast<size_t>(line) * screen_width;
        uint8_t* to =
            indices +
            (static_cast<size_t>(first) * pc::kCellLines + line) * width +
            left * cell_width;
        for (int x = 0; x < dots; ++x) to[x] = index_of_blue[from[x] & 0xFF];
      }
    }
  }
}

}  // namespace

bool load_art_file(const std::string& file, ArtFile* art) {
  const std::filesystem::path path(file);
  const std::string name = path.filename().string();
  if (name.empty()) return false;

  SingleFileSource source(file, name);
  if (source.list().empty()) return false;
  const std::unique_ptr<pc::DosStream> stream = source.open(name);
  if (!stream) return false;

  // As much of the file as its loader takes, read as the program would read
  // it: a file longer than that has its record read from its end apart.
  // A name of no known kind is read as ANSI. Beyond the name, the bytes
  // decide where they show the format beyond doubt, except that classic mode
  // reads *.ANS and *.BIN files its own way.
  art::ArtKind kind = art::kind_for_name(name).value_or(art::ArtKind::kAnsi);
  const art::DecoderMode mode = art::decoder_mode;
  const int64_t length = std::max<int64_t>(stream->length(), 0);
  if (mode == art::DecoderMode::kStandard || !art::is_classic_kind(kind)) {
    std::vector<uint8_t> start(static_cast<size_t>(
        std::min<int64_t>(length, art::kSauceTailMaxBytes)));
    const int64_t got_start =
        start.empty() ? 0 : stream->read_at(0, start.data(), start.size());
    art::SauceInfo sauce;
    uint8_t record[art::kSauceRecordBytes];
    if (length >= art::kSauceRecordBytes &&
        stream->read_at(length - art::kSauceRecordBytes, record,
                        sizeof record) == art::kSauceRecordBytes)
      sauce = art::read_sauce(record, sizeof record);
    kind = art::kind_for_content(
        start.data(), static_cast<size_t>(std::max<int64_t>(got_start, 0)),
        sauce, kind);
  }
  const size_t wanted = static_cast<size_t>(std::min<int64_t>(
      length, static_cast<int64_t>(art::source_bytes_for(kind, mode))));
  std::vector<uint8_t> bytes(wanted);
  const int64_t got = wanted > 0 ? stream->read_at(0, bytes.data(), wanted) : 0;
  art::ArtSource art_source{bytes.data(),
                            static_cast<size_t>(std::max<int64_t>(got, 0)),
                            std::nullopt};
  if (mode == art::DecoderMode::kStandard && got > 0 &&
      static_cast<size_t>(got) == wanted &&
      static_cast<int64_t>(wanted) < length) {
    uint8_t record[art::kSauceRecordBytes];
    art_source.far_record =
        stream->read_at(length - art::kSauceRecordBytes, record,
                        sizeof record) == art::kSauceRecordBytes
            ? art::read_sauce(record, sizeof record)
            : art::SauceInfo{};
  }

  // Each file is decoded as the first one opened after start-up, into the
  // buffer the program allocates for its decoding mode.
  // The other formats load alike in both modes, into the larger buffer.
  const art::DecoderMode layout =
      art::is_classic_kind(kind) ? mode : art::DecoderMode::kStandard;
  art::AnsiState state;
  art->cells.assign(art::art_bytes_for(layout), 0);
  const art::LoadedArt loaded = art::load(
      art_source, kind, mode, state, {art->cells.data(), art->cells.size()});
  art->width = loaded.width;
  art->rows = program::viewer_rows(loaded.last_row, loaded.width,
                                   art->cells.size(), layout);
  art->ice = layout == art::DecoderMode::kStandard && loaded.ice;
  art->palette = loaded.palette;
  art->font = loaded.font;
  art->true_colours = loaded.true_colours;
  art->unreadable = loaded.unreadable;
  art->notice = loaded.notice;
  return true;
}

int export_png(const std::string& file, const std::string& out_png,
               const pc::BackendSettings& settings) {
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
  std::string why_not;
  const std::unique_ptr<pc::render::Renderer> renderer =
      pc::render::Renderer::create(pc::render::render_settings(settings),
                                   &why_not);
  if (!renderer) {
    std::cerr << "packview: " << why_not << '\n';
    return 1;
  }

  // The viewer brings rows 0 to h - 2 of its h rows on screen; the last
  // stays below its window.
  const int shown_rows = art.rows - 1;
  const int columns = art.width;
  const int screen_width = renderer->width();
  const int cell_width = screen_width / pc::kScreenColumns;
  const int width = columns * cell_width;
  const int cell_lines = art.font ? art.font->height : pc::kCellLines;
  const int height = shown_rows * cell_lines;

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
  std::vector<uint8_t> indices(static_cast<size_t>(width) * height);
  draw_indices(art, *renderer, shown_rows, indices.data());
  if (!art.true_colours.empty()) {
    // Colours beyond the text colours go into an RGB picture. The cells
    // drawn once more in white on black tell, for every dot, whether it
    // shows the cell's foreground or its background.
    ArtFile mask = art;
    for (size_t i = 1; i < mask.cells.size(); i += 2) mask.cells[i] = 0x0F;
    mask.ice = true;
    std::vector<uint8_t> fore_dots(indices.size());
    draw_indices(mask, *renderer, shown_rows, fore_dots.data());
    std::vector<uint32_t> pixels(indices.size());
    for (int y = 0; y < height; ++y) {
      const size_t row_cells = static_cast<size_t>(y / cell_lines) * columns;
      for (int x = 0; x < width; ++x) {
        const size_t at = static_cast<size_t>(y) * width + x;
        const size_t cell = row_cells + static_cast<size_t>(x / cell_width);
        const std::vector<uint32_t>& plane = fore_dots[at] == 0x0F
                                                 ? art.true_colours.fore
                                                 : art.true_colours.back;
        uint32_t rgb =
            cell < plane.size() ? plane[cell] : art::TrueColours::kTextColour;
        if (rgb == art::TrueColours::kTextColour) {
          const uint8_t* c = colour_map.data() + 3 * indices[at];
          rgb = uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2];
        }
        pixels[at] = 0xFF000000 | rgb;
      }
    }
    if (!pc::render::write_png(out_png, pixels.data(), width, height, width,
                               &why_not, file)) {
      std::cerr << "packview: " << why_not << '\n';
      return 1;
    }
    return 0;
  }
  if (!pc::render::write_indexed_png(out_png, indices.data(), width, height,
                                     colour_map, &why_not, file)) {
    std::cerr << "packview: " << why_not << '\n';
    return 1;
  }
  return 0;
}

}  // namespace host
