#include "host/export.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <new>
#include <vector>

#include "art/art.h"
#include "art/loaded_art.h"
#include "art/look.h"
#include "art/read_art.h"
#include "palette/palette.h"
#include "platform/cp437.h"
#include "platform/dos_files.h"
#include "platform/pc.h"
#include "platform/printable.h"
#include "platform/render/renderer.h"
#include "program/load_entry.h"
#include "services/box_filter.h"
#include "services/folder_source.h"
#include "services/host_files.h"
#include "services/output_file.h"
#include "services/png_image.h"
#include "services/png_stream.h"
#include "services/posix_file.h"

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

}  // namespace

// The glyphs of a look at the renderer's cell width: the piece's own, else
// the ROM font its record names.
pc::render::Renderer::RowFont row_font(const art::Look& look,
                                       const pc::render::Renderer& renderer) {
  if (look.font)
    return renderer.own_row_font(look.font->bits.data(), look.font->count,
                                 look.font->height);
  return renderer.rom_row_font(look.rom_lines, look.code_page);
}

namespace {

// What shapes a picture of loaded art: the viewer brings rows 0 to h - 2 of its
// h rows on screen (the last stays below its window), as cells of the font's
// lines at the renderer's width.
struct PictureShape {
  PictureShape(const ArtFile& art, const art::Look& look,
               const pc::render::Renderer& renderer)
      : font(row_font(look, renderer)),
        cell_width(renderer.nine_dot() ? 9 : 8),
        width(art.width * cell_width),
        shown_rows(art.rows - 1),
        drawn_height(shown_rows * font.lines),
        height(look.stretched ? stretched_height(drawn_height, cell_width)
                              : drawn_height) {}
  pc::render::Renderer::RowFont font;
  int cell_width, width, shown_rows;
  int drawn_height;  // before a stretch
  int height;
};

}  // namespace

LineRepeats::LineRepeats(int height, int stretched_height)
    : height_(height), stretched_(stretched_height) {}

int LineRepeats::next() {
  const int64_t from = int64_t{line_} * stretched_ / height_;
  ++line_;
  return static_cast<int>(int64_t{line_} * stretched_ / height_ - from);
}

std::array<uint8_t, 16 * 3> picture_colours(const art::Look& look) {
  // The piece's own palette or the standard one the opener loads.
  std::array<uint8_t, 16 * 3> colour_map{};
  for (int i = 0; i < 16; ++i) {
    for (int c = 0; c < 3; ++c) {
      colour_map[3 * i + c] = pc::render::dac_to_8bit(
          look.palette ? (*look.palette)[i][c]
                       : static_cast<uint8_t>(palette::npal[3 * i + c]));
    }
  }
  return colour_map;
}

namespace {

// Where the lines of a picture go, from the top: false once no more are
// wanted.
using LineSink = std::function<bool(const uint8_t* pixels)>;

// Draws the art a text row at a time, as the viewer shows it at scan 0:
// blinking cells in their shown phase, or bright backgrounds for iCE
// colours. Each line goes to `line` as often as the stretch repeats it, as
// it is drawn, so a tall piece never has its whole picture in memory: 4-bit
// colour numbers (PngStream::palette16's rows), or for a look with colours
// beyond the 16 text colours 3 bytes a pixel.
void draw_lines(const ArtFile& art, const art::Look& look,
                const pc::render::Renderer& renderer, const PictureShape& shape,
                const std::array<uint8_t, 16 * 3>& colour_map,
                const LineSink& line) {
  const pc::render::Renderer::RowFont& font = shape.font;
  const int width = shape.width;
  LineRepeats repeats(shape.drawn_height, shape.height);
  if (look.true_colours) {
    std::array<uint32_t, 16> colours;
    for (int i = 0; i < 16; ++i) {
      const uint8_t* c = colour_map.data() + 3 * i;
      colours[i] =
          0xFF000000u | uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2];
    }
    const art::TrueColours& plane = *look.true_colours;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * font.lines);
    std::vector<uint8_t> line_rgb(static_cast<size_t>(width) * 3);
    for (int row = 0; row < shape.shown_rows; ++row) {
      renderer.render_row_rgb(
          art.cells.data() + static_cast<size_t>(row) * 2 * art.width,
          art.width, look.bright_backgrounds, font, colours,
          plane.fore_row(static_cast<size_t>(row)),
          plane.back_row(static_cast<size_t>(row)), pixels.data(),
          static_cast<size_t>(width));
      for (int l = 0; l < font.lines; ++l) {
        const int copies = repeats.next();
        if (copies == 0) continue;
        const uint32_t* from = pixels.data() + static_cast<size_t>(l) * width;
        uint8_t* to = line_rgb.data();
        for (int x = 0; x < width; ++x) {
          *to++ = static_cast<uint8_t>(from[x] >> 16);
          *to++ = static_cast<uint8_t>(from[x] >> 8);
          *to++ = static_cast<uint8_t>(from[x]);
        }
        for (int k = 0; k < copies; ++k)
          if (!line(line_rgb.data())) return;
      }
    }
    return;
  }
  const size_t line_bytes = (static_cast<size_t>(width) + 1) / 2;
  std::vector<uint8_t> lines(line_bytes * font.lines);
  for (int row = 0; row < shape.shown_rows; ++row) {
    renderer.render_row_nibbles(
        art.cells.data() + static_cast<size_t>(row) * 2 * art.width, art.width,
        look.bright_backgrounds, font, lines.data(), line_bytes);
    for (int l = 0; l < font.lines; ++l) {
      const uint8_t* pixels = lines.data() + l * line_bytes;
      for (int k = repeats.next(); k > 0; --k)
        if (!line(pixels)) return;
    }
  }
}

// One picture scaled down from the art's: `width` pixels across (at most
// the art's), its rows to `out`, at most `max_rows` of them (0: all).
struct ScaledTarget {
  int width = 0;
  int max_rows = 0;
  pc::render::BoxFilter::RowSink out;
};

// The rows a scaled picture of the art has: all of them, or `max_rows`.
int scaled_rows(const PictureShape& shape, int width, int max_rows) {
  const int all =
      pc::render::BoxFilter::scaled_height(shape.width, shape.height, width);
  return max_rows > 0 ? std::min(all, max_rows) : all;
}

// Draws the art once into every target, box-filtered into RGB: the lines
// stop once every target has its rows.
void draw_scaled(const ArtFile& art, const art::Look& look,
                 const pc::render::Renderer& renderer,
                 const PictureShape& shape,
                 const std::array<uint8_t, 16 * 3>& colour_map,
                 const std::vector<ScaledTarget>& targets) {
  std::vector<std::unique_ptr<pc::render::BoxFilter>> filters;
  std::vector<int> wanted;
  for (const ScaledTarget& target : targets) {
    const int across = std::min(target.width, shape.width);
    filters.push_back(
        look.true_colours
            ? std::make_unique<pc::render::BoxFilter>(shape.width, shape.height,
                                                      across, target.out)
            : std::make_unique<pc::render::BoxFilter>(
                  shape.width, shape.height, across, colour_map, target.out));
    wanted.push_back(scaled_rows(shape, across, target.max_rows));
  }
  const bool rgb = look.true_colours != nullptr;
  draw_lines(art, look, renderer, shape, colour_map,
             [&](const uint8_t* pixels) {
               bool more = false;
               for (size_t i = 0; i < filters.size(); ++i) {
                 pc::render::BoxFilter& filter = *filters[i];
                 if (filter.rows_done() >= wanted[i]) continue;
                 if (rgb) {
                   filter.add_rgb_line(pixels);
                 } else {
                   filter.add_line(pixels);
                 }
                 more = more || filter.rows_done() < wanted[i];
               }
               return more;
             });
}

// An open file of a source as the art loaders' reader; its bytes go into
// memory of the host's.
class StreamReader final : public art::ArtReader {
 public:
  explicit StreamReader(pc::DosStream& stream) : stream_(stream) {}
  int64_t length() override { return stream_.length(); }
  int64_t read_at(int64_t offset, uint8_t* to, size_t count) override {
    return stream_.read_at(offset, to, count);
  }
  uint8_t* allocate(size_t bytes) override {
    return new (std::nothrow) uint8_t[bytes];
  }
  void release(uint8_t* bytes) override { delete[] bytes; }

 private:
  pc::DosStream& stream_;
};

// The colours of a picture as palette numbers, in the order they first
// come, but for black, which is always 0 so that black rows stay rows of
// zeros; past `limit` colours (at most 256) there are no more numbers.
class ColourNumbers {
 public:
  explicit ColourNumbers(int limit) : limit_(limit) {}
  // The number of 0xRRGGBB; -1 once it would be colour limit + 1.
  int number(uint32_t rgb) {
    if (rgb == last_rgb_) return last_number_;
    size_t at = (rgb * 2654435761u) >> (32 - kSlotBits);
    const uint32_t key = rgb | kTaken;
    while (keys_[at] != 0) {
      if (keys_[at] == key) return remember(rgb, at);
      at = (at + 1) & (kSlots - 1);
    }
    int n;
    if (rgb == 0) {
      if (zero_taken_) return -1;
      n = 0;
    } else if (next_ < limit_) {
      n = next_++;
    } else if (!zero_taken_ && !black_seen_) {
      // The last colour of the limit besides black, black not seen: were
      // black to come later, it would be one too many.
      n = 0;
      zero_taken_ = true;
    } else {
      return -1;
    }
    if (rgb == 0) black_seen_ = true;
    colours_[3 * n] = static_cast<uint8_t>(rgb >> 16);
    colours_[3 * n + 1] = static_cast<uint8_t>(rgb >> 8);
    colours_[3 * n + 2] = static_cast<uint8_t>(rgb);
    keys_[at] = key;
    numbers_[at] = static_cast<uint8_t>(n);
    return remember(rgb, at);
  }
  // The palette, 3 bytes a colour: entry 0 black unless another took it.
  const uint8_t* colours() const { return colours_.data(); }
  size_t count() const { return static_cast<size_t>(next_); }

 private:
  static constexpr int kSlotBits = 10;  // a quarter full at most
  static constexpr size_t kSlots = size_t{1} << kSlotBits;
  static constexpr uint32_t kTaken = 1u << 24;  // in a key: the slot is used
  int remember(uint32_t rgb, size_t at) {
    last_rgb_ = rgb;
    last_number_ = numbers_[at];
    return last_number_;
  }
  std::array<uint32_t, kSlots> keys_{};  // colour | kTaken, or 0
  std::array<uint8_t, kSlots> numbers_{};
  std::array<uint8_t, 256 * 3> colours_{};
  int limit_;
  int next_ = 1;
  bool black_seen_ = false, zero_taken_ = false;
  uint32_t last_rgb_ = 0xFFFFFFFFu;
  int last_number_ = -1;
};

// Art with colours beyond the 16 text colours: a palette picture of its
// colours while it has 256 or fewer (a fraction of the RGB picture's size
// and time), at 4 bits a pixel for 16 or fewer, else an RGB one. The
// colours are counted as the lines are drawn; at one too many for a form
// the picture is drawn again from the top in the next, so that its memory
// stays a few rows.
std::string true_colour_png(const ArtFile& art, const art::Look& look,
                            const pc::render::Renderer& renderer,
                            const PictureShape& shape,
                            const std::array<uint8_t, 16 * 3>& colour_map,
                            pc::render::PartThreads threads) {
  const int width = shape.width;
  for (const int bits : {4, 8}) {
    const std::unique_ptr<pc::render::PngStream> png =
        pc::render::PngStream::indexed(width, shape.height, bits, threads);
    ColourNumbers numbers(1 << bits);
    std::vector<uint8_t> row(png->row_bytes());
    bool too_many = false;
    draw_lines(art, look, renderer, shape, colour_map, [&](const uint8_t* rgb) {
      if (bits == 4) std::fill(row.begin(), row.end(), 0);
      for (int x = 0; x < width; ++x, rgb += 3) {
        const int n = numbers.number(uint32_t{rgb[0]} << 16 |
                                     uint32_t{rgb[1]} << 8 | rgb[2]);
        if (n < 0) {
          too_many = true;
          return false;
        }
        if (bits == 4) {
          row[static_cast<size_t>(x) / 2] |=
              static_cast<uint8_t>(x % 2 ? n : n << 4);
        } else {
          row[static_cast<size_t>(x)] = static_cast<uint8_t>(n);
        }
      }
      png->add_row(row.data());
      return true;
    });
    if (!too_many) {
      png->set_palette(numbers.colours(), numbers.count());
      return png->finish();
    }
  }
  const std::unique_ptr<pc::render::PngStream> png =
      pc::render::PngStream::rgb(width, shape.height, threads);
  draw_lines(art, look, renderer, shape, colour_map,
             [&png](const uint8_t* rgb) {
               png->add_row(rgb);
               return true;
             });
  return png->finish();
}

// The picture of art in the 4 text colours or fewer of `given` (a mask of
// colour numbers) at 1 bit a pixel for 2, else 2; empty when a dot comes in
// another colour.
std::string fewer_bits_png(const ArtFile& art, const art::Look& look,
                           const pc::render::Renderer& renderer,
                           const PictureShape& shape,
                           const std::array<uint8_t, 16 * 3>& colour_map,
                           uint16_t given, pc::render::PartThreads threads) {
  const int count = std::popcount(given);
  const int bits = count <= 2 ? 1 : 2;
  // The given colours numbered in their order, so that black, colour 0,
  // stays 0 and black rows rows of zeros; the others marked.
  constexpr uint16_t kOther = 0x100;
  std::array<uint16_t, 16> number;
  number.fill(kOther);
  std::array<uint8_t, 4 * 3> colours{};
  int next = 0;
  for (int c = 0; c < 16; ++c) {
    if (!(given >> c & 1)) continue;
    number[c] = static_cast<uint16_t>(next);
    std::copy_n(colour_map.data() + 3 * c, 3, colours.data() + 3 * next);
    ++next;
  }
  // A byte of two 4-bit pixels as their two numbers, `bits` each, or
  // kOther for a colour not given.
  std::array<uint16_t, 256> pair{};
  for (int b = 0; b < 256; ++b) {
    const uint16_t high = number[b >> 4], low = number[b & 15];
    pair[b] = (high | low) & kOther ? kOther
                                    : static_cast<uint16_t>(high << bits | low);
  }
  const std::unique_ptr<pc::render::PngStream> png =
      pc::render::PngStream::indexed(shape.width, shape.height, bits, threads);
  png->set_palette(colours.data(), static_cast<size_t>(count));
  const size_t pairs = static_cast<size_t>(shape.width) / 2;
  const bool half = shape.width % 2 != 0;  // the last byte's low half unused
  const int pairs_a_byte = 4 / bits;       // 2 at 2 bits, 4 at 1
  std::vector<uint8_t> row(png->row_bytes());
  const size_t whole = pairs / pairs_a_byte;  // bytes of whole pairs alone
  // The line before, as it was drawn: most lines of a text screen repeat
  // one, and take its row as it is.
  const size_t line_bytes = (static_cast<size_t>(shape.width) + 1) / 2;
  std::vector<uint8_t> before;
  bool other = false;
  draw_lines(
      art, look, renderer, shape, colour_map, [&](const uint8_t* nibbles) {
        if (!before.empty() &&
            std::memcmp(before.data(), nibbles, line_bytes) == 0) {
          png->add_row(row.data());
          return true;
        }
        unsigned seen = 0;
        for (size_t o = 0; o < whole; ++o) {
          const uint8_t* from = nibbles + o * pairs_a_byte;
          unsigned value = 0;
          for (int k = 0; k < pairs_a_byte; ++k) {
            seen |= pair[from[k]];
            value = value << (2 * bits) | pair[from[k]];
          }
          row[o] = static_cast<uint8_t>(value);
        }
        for (size_t o = whole; o < row.size(); ++o) {
          unsigned value = 0;
          for (int k = 0; k < pairs_a_byte; ++k) {
            const size_t i = o * pairs_a_byte + k;
            const unsigned numbers = i < pairs ? pair[nibbles[i]]
                                     : i == pairs && half
                                         ? number[nibbles[i] >> 4] << bits
                                         : 0u;
            seen |= numbers;
            value = value << (2 * bits) | (numbers & 0xFF);
          }
          row[o] = static_cast<uint8_t>(value);
        }
        other = (seen & (kOther | kOther << bits)) != 0;
        if (other) return false;
        before.assign(nibbles, nibbles + line_bytes);
        png->add_row(row.data());
        return true;
      });
  return other ? std::string() : png->finish();
}

// The text colours the shown cells of the art can give their dots, as a
// mask (bit n for colour n): each cell's background and foreground, but for
// the foreground of a blank character (0 or a space) of a ROM font, which
// draws no dot in it. Counting stops past `enough` colours.
uint16_t cell_colours(const ArtFile& art, const art::Look& look,
                      const PictureShape& shape, int enough) {
  const uint8_t fore = shape.font.foreground_mask();
  const uint8_t back =
      pc::render::Renderer::RowFont::background_mask(look.bright_backgrounds);
  const bool rom = !look.font;
  const size_t cells =
      std::min(art.cells.size() / 2, static_cast<size_t>(shape.shown_rows) *
                                         static_cast<size_t>(art.width));
  uint16_t colours = 0;
  for (size_t i = 0; i < cells; ++i) {
    const uint8_t character = art.cells[2 * i],
                  attribute = art.cells[2 * i + 1];
    colours |= static_cast<uint16_t>(1u << (attribute >> 4 & back));
    if (!rom || (character != 0 && character != ' '))
      colours |= static_cast<uint16_t>(1u << (attribute & fore));
    if (i % 64 == 63 && std::popcount(colours) > enough) break;
  }
  return colours;
}

// Art in the 16 text colours. A picture whose cells give 4 colours or fewer
// is written at 2 bits a pixel, or 1 for 2 colours, its palette those
// colours alone: measured on real art, a third of the pictures, which then
// take a half or a quarter of the bytes to compress and come out smaller.
// Should a dot come in a colour the cells did not give, the picture is drawn
// again at 4 bits.
std::string text_colour_png(const ArtFile& art, const art::Look& look,
                            const pc::render::Renderer& renderer,
                            const PictureShape& shape,
                            const std::array<uint8_t, 16 * 3>& colour_map,
                            pc::render::PartThreads threads) {
  const uint16_t given = cell_colours(art, look, shape, 4);
  const int count = std::popcount(given);
  if (count > 0 && count <= 4) {
    std::string bytes =
        fewer_bits_png(art, look, renderer, shape, colour_map, given, threads);
    if (!bytes.empty()) return bytes;
  }
  const std::unique_ptr<pc::render::PngStream> png =
      pc::render::PngStream::palette16(shape.width, shape.height, colour_map,
                                       threads);
  draw_lines(art, look, renderer, shape, colour_map,
             [&png](const uint8_t* nibbles) {
               png->add_row(nibbles);
               return true;
             });
  return png->finish();
}

}  // namespace

int stretched_height(int height, int cell_width) {
  // 400 lines under 80 cells of 8 dots (640) or 9 (720) fill a 4:3 screen
  // as 480 or 540 would.
  const int64_t width = int64_t{pc::kScreenColumns} * cell_width;
  return static_cast<int>(int64_t{height} * width * 3 /
                          (4 * int64_t{pc::kScanLines}));
}

bool load_art_file(const std::string& file, ArtFile* art,
                   art::DecoderMode mode) {
  const std::filesystem::path path(file);
  const std::string name = path.filename().string();
  if (name.empty()) return false;

  SingleFileSource source(file, name);
  if (source.list().empty()) return false;
  const std::unique_ptr<pc::DosStream> stream = source.open(name);
  if (!stream) return false;
  load_art_stream(name, *stream, mode, art);
  return true;
}

void load_art_stream(const std::string& name, pc::DosStream& stream,
                     art::DecoderMode mode, ArtFile* art) {
  // Read as the program reads a file, through the same road: a name of no
  // known kind is read as ANSI, and the record gives the picture its look
  // in any mode.
  StreamReader reader(stream);
  art::ArtRequest request;
  request.kind = art::kind_for_name(name).value_or(art::ArtKind::kAnsi);
  request.mode = mode;
  request.record_wanted = true;
  // Each file is decoded as the first one opened after start-up, into the
  // buffer the program has for its layout: classic's 64000 bytes, or one
  // that grows with the art.
  // Only the classic decoding lays cells out the classic way.
  std::vector<uint8_t> classic;
  if (mode == art::DecoderMode::kClassic) classic.assign(art::kArtBytes, 0);
  art::AnsiState state;
  art::LoadedArt loaded =
      art::read_art(&reader, {}, request, state,
                    {classic.data(), classic.size(), &art->cells});
  if (loaded.decoding == art::DecoderMode::kClassic)
    art->cells = std::move(classic);
  art->width = loaded.width;
  // A full window at least, as the viewer reads.
  const size_t window = 26 * 2 * static_cast<size_t>(loaded.width);
  if (art->cells.size() < window) art->cells.resize(window, 0);
  art->rows = program::viewer_rows(loaded.last_row, loaded.width,
                                   art->cells.size(), loaded.decoding);
  art->ice = loaded.ice;
  art->palette = loaded.palette;
  art->font = loaded.font;
  art->true_colours = std::move(loaded.true_colours);
  art->unreadable = loaded.unreadable;
  art->notice = std::move(loaded.notice);
  art->sauce = loaded.sauce;
}

art::LookChoices look_choices(const pc::BackendSettings& settings) {
  art::LookChoices choices;
  if (settings.nine_dot || settings.eight_dot)
    choices.nine_dot = settings.nine_dot;
  if (settings.aspect || settings.no_aspect)
    choices.stretched = settings.aspect;
  return choices;
}

art::Look look_of(const ArtFile& art, const pc::BackendSettings& settings) {
  return art::decide_look(art.sauce, art.palette, art.font, art.true_colours,
                          art.ice, look_choices(settings));
}

bool write_art_picture(const ArtFile& art, const art::Look& look,
                       const pc::render::Renderer& renderer,
                       const std::string& out_png,
                       const PictureOptions& options, std::string* why_not) {
  // Colour numbers as PNG colours.
  const std::array<uint8_t, 16 * 3> colour_map = picture_colours(look);
  const PictureShape shape(art, look, renderer);
  const int width = shape.width;
  std::string bytes;
  std::string reason = "the picture cannot be compressed";
  if (options.thumbnail_width > 0) {
    // A thumbnail: the picture box-filtered into RGB, its top alone when
    // it is cut.
    const int across = std::min(options.thumbnail_width, width);
    const int down = scaled_rows(shape, across, options.thumbnail_height);
    const std::unique_ptr<pc::render::PngStream> stream =
        pc::render::PngStream::rgb(across, down, options.threads);
    draw_scaled(art, look, renderer, shape, colour_map,
                {{across, down,
                  [&stream](const uint8_t* rgb) { stream->add_row(rgb); }}});
    bytes = stream->finish();
  } else if (look.true_colours) {
    bytes = true_colour_png(art, look, renderer, shape, colour_map,
                            options.threads);
  } else {
    bytes = text_colour_png(art, look, renderer, shape, colour_map,
                            options.threads);
  }
  if (bytes.empty()) {
    *why_not = "cannot write " + pc::printable(out_png) + ": " + reason;
    return false;
  }
  pc::OutputOptions output;
  output.source = options.source;
  return pc::write_output_file(out_png, bytes, output, why_not);
}

void draw_thumbnails(const ArtFile& art, const art::Look& look,
                     const pc::render::Renderer& renderer,
                     const std::vector<ThumbnailTarget>& targets) {
  const PictureShape shape(art, look, renderer);
  std::vector<ScaledTarget> scaled;
  for (const ThumbnailTarget& target : targets) {
    pc::Thumbnail& out = *target.out;
    out.width = std::min(target.width, shape.width);
    out.height = 0;
    out.pixels.clear();
    out.pixels.reserve(static_cast<size_t>(out.width) *
                       scaled_rows(shape, out.width, target.max_height));
    scaled.push_back({out.width, target.max_height, [&out](const uint8_t* rgb) {
                        for (int x = 0; x < out.width; ++x, rgb += 3)
                          out.pixels.push_back(uint32_t{rgb[0]} << 16 |
                                               uint32_t{rgb[1]} << 8 | rgb[2]);
                        ++out.height;
                      }});
  }
  draw_scaled(art, look, renderer, shape, picture_colours(look), scaled);
}

namespace {

// The piece an export writes, loaded; false, with the message on stderr,
// when it cannot be read. What was left out of the file, if anything, goes
// on stderr too.
bool load_for_export(const std::string& file, art::DecoderMode mode,
                     ArtFile* art) {
  if (!load_art_file(file, art, mode)) {
    std::cerr << "packview: cannot read " << pc::printable(file) << '\n';
    return false;
  }
  if (art->unreadable) {
    std::cerr << "packview: cannot read " << pc::printable(file) << ": "
              << art->notice << '\n';
    return false;
  }
  if (!art->notice.empty())
    std::cerr << "packview: " << pc::printable(file) << ": " << art->notice
              << '\n';
  return true;
}

}  // namespace

int export_png(const std::string& file, const std::string& out_png,
               const pc::BackendSettings& settings, int thumbnail_width,
               art::DecoderMode mode, int thumbnail_height) {
  ArtFile art;
  if (!load_for_export(file, mode, &art)) return 1;
  // In standard decoding, a font the piece names that is not drawn (a font
  // of its own is).
  const art::Look look = look_of(art, settings);
  if (mode == art::DecoderMode::kStandard && !look.rom_font_notice.empty())
    std::cerr << "packview: " << pc::printable(file) << ": "
              << look.rom_font_notice << '\n';
  // Only the characters the picture shows are rasterised: for one small
  // piece that is most of the work.
  pc::render::CharacterSet wanted;
  const size_t shown_bytes = std::min(
      art.cells.size(), static_cast<size_t>(std::max(art.rows - 1, 0)) * 2 *
                            static_cast<size_t>(art.width));
  for (size_t i = 0; i < shown_bytes; i += 2) wanted.set(art.cells[i]);
  std::string why_not;
  pc::render::RenderSettings render = pc::render::render_settings(settings);
  render.nine_dot = look.cell_width == 9;
  render.files = &pc::posix_host_files();  // the fonts are the host's files
  const std::unique_ptr<pc::render::Renderer> renderer =
      pc::render::Renderer::create(render, &why_not, &wanted);
  if (!renderer) {
    std::cerr << "packview: " << why_not << '\n';
    return 1;
  }
  PictureOptions options;
  options.thumbnail_width = thumbnail_width;
  options.thumbnail_height = thumbnail_height;
  options.source = file;
  if (!write_art_picture(art, look, *renderer, out_png, options, &why_not)) {
    std::cerr << "packview: " << why_not << '\n';
    return 1;
  }
  return 0;
}

bool is_text_output(const std::string& out) {
  if (out.size() <= 4) return false;
  std::string tail = out.substr(out.size() - 4);
  for (char& c : tail)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".txt";
}

int export_text(const std::string& file, const std::string& out_txt,
                art::DecoderMode mode) {
  ArtFile art;
  if (!load_for_export(file, mode, &art)) return 1;
  const std::string text = pc::cells_utf8_text(art.cells.data(), art.width,
                                               std::max(art.rows - 1, 0));
  pc::OutputOptions options;
  options.source = file;
  options.what = "text";
  std::string why_not;
  if (!pc::write_output_file(out_txt, text, options, &why_not)) {
    std::cerr << "packview: " << why_not << '\n';
    return 1;
  }
  return 0;
}

}  // namespace host
