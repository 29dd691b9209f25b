#include "host/export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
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
#include "platform/pc.h"
#include "platform/printable.h"
#include "platform/render/png_image.h"
#include "platform/render/renderer.h"
#include "program/load_entry.h"

namespace host {
namespace {

constexpr int kStripRows = pc::kScreenRows;  // text rows in one rendered screen

class FileStream : public pc::DosStream {
 public:
  explicit FileStream(int fd) : fd_(fd) {}
  ~FileStream() override { ::close(fd_); }

  int64_t read_at(int64_t offset, void* buffer, size_t count) override {
    if (offset < 0) return -1;
    size_t done = 0;
    while (done < count) {
      const ssize_t got =
          ::pread(fd_, static_cast<uint8_t*>(buffer) + done, count - done,
                  offset + static_cast<int64_t>(done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return done > 0 ? static_cast<int64_t>(done) : -1;
      if (got == 0) break;
      done += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(done);
  }

  int64_t length() override {
    struct stat st;
    return ::fstat(fd_, &st) == 0 ? st.st_size : -1;
  }

 private:
  int fd_;
};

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
    const int fd =
        ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      ::close(fd);
      return nullptr;
    }
    return std::make_unique<FileStream>(fd);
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

  // As much of the file as its loader takes, read as the program would read
  // it: a file longer than that has its record read from its end apart.
  const art::ArtKind kind =
      has_bin_extension(file) ? art::ArtKind::kBin : art::ArtKind::kAnsi;
  const art::DecoderMode mode = art::decoder_mode;
  const int64_t length = std::max<int64_t>(stream->length(), 0);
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

  if (static_cast<int64_t>(art_source.length) < length)
    art_source.file_length = static_cast<uint64_t>(length);

  // Each file is decoded as the first one opened after start-up, into the
  // buffer the program has for its decoding mode: classic's 64000 bytes, or
  // one that grows with the art.
  art::AnsiState state;
  const bool standard = mode == art::DecoderMode::kStandard;
  art::ArtBuffer buffer{nullptr, 0, &art->cells};
  if (!standard) {
    art->cells.assign(art::art_bytes_for(mode), 0);
    buffer = {art->cells.data(), art->cells.size(), nullptr};
  }
  art::LoadedArt loaded = art::load(art_source, kind, mode, state, buffer);
  art->width = loaded.width;
  // A full window at least, as the viewer reads.
  const size_t window = 26 * 2 * static_cast<size_t>(loaded.width);
  if (art->cells.size() < window) art->cells.resize(window, 0);
  art->rows = program::viewer_rows(loaded.last_row, loaded.width,
                                   art->cells.size(), mode);
  art->ice = standard && loaded.ice;
  art->true_colours = std::move(loaded.true_colours);
  art->notice = std::move(loaded.notice);
  return true;
}

int export_png(const std::string& file, const std::string& out_png,
               const pc::BackendSettings& settings) {
  ArtFile art;
  if (!load_art_file(file, &art)) {
    std::cerr << "packview: cannot read " << file << '\n';
    return 1;
  }
  if (!art.notice.empty())
    std::cerr << "packview: " << pc::printable(file) << ": " << art.notice
              << '\n';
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
  const int height = shown_rows * pc::kCellLines;

  // The art is drawn in screens of 25 rows by 80 columns at scan 0, with
  // blinking cells in their shown phase, or with bright backgrounds for iCE
  // colours. The colours given to the renderer are the colour numbers
  // themselves, so that its pixels come out as indices into the standard
  // palette the opener loads, and the picture is written as a 16-colour PNG:
  // a tenth of the bytes to compress, and as many pixels.
  pc::Frame frame;
  std::array<uint8_t, 256> index_of_blue{};
  std::array<uint8_t, 16 * 3> colour_map{};
  for (int i = 0; i < 16; ++i) {
    frame.colours[i] = {0, 0, static_cast<uint8_t>(i)};
    index_of_blue[pc::render::dac_to_8bit(static_cast<uint8_t>(i))] =
        static_cast<uint8_t>(i);
    for (int c = 0; c < 3; ++c) {
      colour_map[3 * i + c] = pc::render::dac_to_8bit(
          static_cast<uint8_t>(palette::npal[3 * i + c]));
    }
  }
  frame.cursor_visible = false;
  frame.blink_enabled = !art.ice;
  const size_t stride = 2 * static_cast<size_t>(columns);
  std::vector<uint32_t> screen(static_cast<size_t>(screen_width) *
                               pc::kScanLines);
  std::vector<uint8_t> indices(static_cast<size_t>(width) * height);
  // Art with colours beyond the 16 comes out in 24 bits: a second rendering
  // of each screen, every cell in colour 1 on 0, tells its glyph's dots from
  // its background, and each takes the cell's own colour where it has one.
  const art::TrueColours& plane = art.true_colours;
  const bool true_colour = !plane.empty();
  std::vector<uint32_t> rgb(true_colour ? indices.size() : 0);
  pc::Frame mask_frame = frame;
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
      renderer->render(frame, screen.data(), screen_width);
      const int dots = across * cell_width;
      for (int line = 0; line < take * pc::kCellLines; ++line) {
        const uint32_t* from =
            screen.data() + static_cast<size_t>(line) * screen_width;
        uint8_t* to =
            indices.data() +
            (static_cast<size_t>(first) * pc::kCellLines + line) * width +
            left * cell_width;
        for (int x = 0; x < dots; ++x) to[x] = index_of_blue[from[x] & 0xFF];
      }
      if (true_colour) {
        mask_frame.cells = frame.cells;
        for (size_t i = 1; i < mask_frame.cells.size(); i += 2)
          mask_frame.cells[i] = 0x01;
        renderer->render(mask_frame, screen.data(), screen_width);
        for (int line = 0; line < take * pc::kCellLines; ++line) {
          const int row = first + line / pc::kCellLines;
          const size_t at =
              (static_cast<size_t>(first) * pc::kCellLines + line) * width +
              left * cell_width;
          const uint32_t* mask =
              screen.data() + static_cast<size_t>(line) * screen_width;
          for (int x = 0; x < dots; ++x) {
            const uint8_t index = indices[at + x];
            const size_t cell =
                static_cast<size_t>(row) * columns + left + x / cell_width;
            const bool dot = index_of_blue[mask[x] & 0xFF] == 1;
            const auto& colours = dot ? plane.fore : plane.back;
            const uint32_t own = cell < colours.size()
                                     ? colours[cell]
                                     : art::TrueColours::kTextColour;
            rgb[at + x] =
                0xFF000000u |
                (own != art::TrueColours::kTextColour
                     ? own
                     : static_cast<uint32_t>(colour_map[3 * index] << 16 |
                                             colour_map[3 * index + 1] << 8 |
                                             colour_map[3 * index + 2]));
          }
        }
      }
    }
  }
  if (true_colour) {
    if (!pc::render::write_png(out_png, rgb.data(), width, height, width,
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
