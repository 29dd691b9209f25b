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
#include "platform/dos_names.h"
#include "platform/output_file.h"
#include "platform/pc.h"
#include "platform/posix_file.h"
#include "platform/printable.h"
#include "platform/render/box_filter.h"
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

bool has_bin_extension(const std::string& file) {
  const std::string name = std::filesystem::path(file).filename().string();
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = pc::dos_upper(c);
  return tail == ".BIN";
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
  load_art_stream(name, *stream, art);
  return true;
}

void load_art_stream(const std::string& name, pc::DosStream& stream,
                     ArtFile* art) {
  // As much of the file as its loader takes, read as the program would read
  // it: a file longer than that has its record read from its end apart.
  const art::ArtKind kind =
      has_bin_extension(name) ? art::ArtKind::kBin : art::ArtKind::kAnsi;
  const art::DecoderMode mode = art::decoder_mode;
  const int64_t length = std::max<int64_t>(stream.length(), 0);
  const size_t wanted = static_cast<size_t>(std::min<int64_t>(
      length, static_cast<int64_t>(art::source_bytes_for(kind, mode))));
  std::vector<uint8_t> bytes(wanted);
  const int64_t got = wanted > 0 ? stream.read_at(0, bytes.data(), wanted) : 0;
  art::ArtSource art_source{bytes.data(),
                            static_cast<size_t>(std::max<int64_t>(got, 0)),
                            std::nullopt};
  if (mode == art::DecoderMode::kStandard && got > 0 &&
      static_cast<size_t>(got) == wanted &&
      static_cast<int64_t>(wanted) < length) {
    uint8_t record[art::kSauceRecordBytes];
    art_source.far_record =
        stream.read_at(length - art::kSauceRecordBytes, record,
                       sizeof record) == art::kSauceRecordBytes
            ? art::read_sauce(record, sizeof record)
            : art::SauceInfo{};
  }

  // Each file is decoded as the first one opened after start-up, into the
  // buffer the program allocates for its decoding mode.
  art::AnsiState state;
  art->cells.assign(art::art_bytes_for(mode), 0);
  const art::LoadedArt loaded = art::load(
      art_source, kind, mode, state, {art->cells.data(), art->cells.size()});
  art->width = loaded.width;
  art->rows = program::viewer_rows(loaded.last_row, loaded.width,
                                   art->cells.size(), mode);
  art->ice = mode == art::DecoderMode::kStandard && loaded.ice;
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
  const int height = shown_rows * pc::kCellLines;

  // The colour numbers index the standard palette the opener loads.
  std::array<uint8_t, 16 * 3> colour_map{};
  for (int i = 0; i < 16 * 3; ++i) {
    colour_map[i] =
        pc::render::dac_to_8bit(static_cast<uint8_t>(palette::npal[i]));
  }

  // The art is drawn a text row at a time, as the viewer shows it at scan
  // 0: blinking cells in their shown phase, or bright backgrounds for iCE
  // colours. Rows go to the compressor as they are drawn, so a tall piece
  // never has its whole picture in memory.
  std::unique_ptr<pc::render::PngStream> png;
  std::unique_ptr<pc::render::BoxFilter> thumbnail;
  if (options.thumbnail_width > 0) {
    const int across = std::min(options.thumbnail_width, width);
    png = pc::render::PngStream::rgb(
        across, pc::render::BoxFilter::scaled_height(width, height, across));
    thumbnail = std::make_unique<pc::render::BoxFilter>(width, height, across,
                                                        colour_map, png.get());
  } else {
    png = pc::render::PngStream::palette16(width, height, colour_map);
  }
  const size_t line_bytes = (static_cast<size_t>(width) + 1) / 2;
  std::vector<uint8_t> lines(line_bytes * pc::kCellLines);
  const size_t stride = 2 * static_cast<size_t>(columns);
  for (int row = 0; row < shown_rows; ++row) {
    renderer.render_row_nibbles(art.cells.data() + row * stride, columns,
                                art.ice, lines.data(), line_bytes);
    for (int line = 0; line < pc::kCellLines; ++line) {
      const uint8_t* pixels = lines.data() + line * line_bytes;
      if (thumbnail) {
        thumbnail->add_line(pixels);
      } else {
        png->add_row(pixels);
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
    std::cerr << "packview: cannot read " << file << '\n';
    return 1;
  }
  // Only the characters the picture shows are rasterised: for one small
  // piece that is most of the work.
  pc::render::CharacterSet wanted;
  const size_t shown_bytes = std::min(
      art.cells.size(), static_cast<size_t>(std::max(art.rows - 1, 0)) * 2 *
                            static_cast<size_t>(art.width));
  for (size_t i = 0; i < shown_bytes; i += 2) wanted.set(art.cells[i]);
  std::string why_not;
  const std::unique_ptr<pc::render::Renderer> renderer =
      pc::render::Renderer::create(pc::render::render_settings(settings),
                                   &why_not, &wanted);
  if (!renderer) {
    std::cerr << "packview: " << why_not << '\n';
    return 1;
  }
  PictureOptions options;
  options.thumbnail_width = thumbnail_width;
  options.source = file;
  if (!write_art_picture(art, *renderer, out_png, options, &why_not)) {
    std::cerr << "packview: " << why_not << '\n';
    return 1;
  }
  return 0;
}

}  // namespace host
