/*
 * Lists a folder or zip through a temporary machine, asks for a thumbnail for each entry that
 * yields a piece, and draws title and tiles into one pixel buffer that is written as a PNG. The
 * calling thread sleeps between results: the maker's signal sets a flag under a lock, and the
 * waiting loop takes whatever has finished. Drawing starts only once the requests have been
 * answered, and the tiles then merely point at the pictures gathered.
 */
#include "host/contact_sheet.h"

#include <sys/stat.h>

#include <condition_variable>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <vector>

#include "catalogue/browse_list.h"
#include "menu/browse_screen.h"
#include "platform/machine.h"
#include "platform/printable.h"
#include "platform/render/font.h"
#include "program/gallery.h"
#include "program/gallery_sheet.h"
#include "services/folder_source.h"
#include "services/zip_source.h"

namespace host {

namespace {

// The maker's results, as its ready signal wakes the waiting thread.
class Results {
 public:
  explicit Results(pc::ThumbnailService& maker) : maker_(maker) {
    maker_.set_ready_signal([this] {
      std::lock_guard<std::mutex> hold(lock_);
      ready_ = true;
      woken_.notify_one();
    });
  }
  ~Results() {
    // The signal captured this object, so an empty one replaces it before the lock and flag are
    // gone.
    maker_.set_ready_signal([] {});
  }
  Results(const Results&) = delete;
  Results& operator=(const Results&) = delete;

  // Waits, asleep, until the maker has something, then takes it.
  std::vector<pc::ThumbnailResult> next() {
    for (;;) {
      std::vector<pc::ThumbnailResult> taken = maker_.take_finished();
      if (!taken.empty()) return taken;
      std::unique_lock<std::mutex> hold(lock_);
      // A signal that comes after the empty take but before this wait has already set ready_, so
      // the wait returns at once instead of missing it. A flag left over from results already
      // taken costs one more empty pass.
      woken_.wait(hold, [this] { return ready_; });
      ready_ = false;
    }
  }

 private:
  pc::ThumbnailService& maker_;
  std::mutex lock_;
  std::condition_variable woken_;
  bool ready_ = false;
};

}  // namespace

bool load_installed_rom_font(const pc::HostFiles& files, pc::RomFont* font) {
  pc::render::GlyphTable table;
  std::string why;
  if (!pc::render::load_glyphs(files, "", false, &table, &why)) return false;
  *font = table.rows;
  return true;
}

int write_contact_sheet(const std::string& input, const std::string& out,
                        pc::ThumbnailService& maker, const pc::RomFont* font,
                        const pc::HostFiles& files, int width) {
  // The entries as the gallery lists them, read through a machine of
  // their own.
  struct stat st;
  const bool folder = ::stat(input.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  std::unique_ptr<pc::DosSource> source;
  std::string why;
  if (folder) {
    source = pc::make_directory_source(input);
  } else if (pc::is_zip_name(input)) {
    source = pc::make_zip_tree_source(input, &why);
  } else {
    why = input + " is not a readable folder or zip pack";
  }
  if (!source) {
    std::cerr << "packview: " << pc::printable(why) << '\n';
    return 2;
  }
  const std::string root =
      std::filesystem::absolute(input).lexically_normal().string();
  const std::string title = std::filesystem::path(root).filename().string();
  pc::Machine machine;
  // Made current so that the listing and first_piece_of read from this source; both must finish
  // before the current machine is cleared below.
  pc::Machine::make_current(&machine);
  machine.files.set_source(std::move(source));
  machine.files.set_label(title);
  const std::vector<catalogue::BrowseEntry> entries =
      catalogue::read_browse_list();
  std::vector<std::string> pieces;
  for (const catalogue::BrowseEntry& e : entries)
    pieces.push_back(catalogue::is_container(e.kind)
                         ? program::first_piece_of(e.name)
                         : e.name);
  pc::Machine::make_current(nullptr);

  const program::GalleryLayout layout =
      program::gallery_layout({width, pc::kLeastGraphics.height});
  const int count = static_cast<int>(entries.size());
  const int height = layout.sheet_height(count);
  std::vector<program::GalleryTile> tiles;
  for (const catalogue::BrowseEntry& e : entries)
    tiles.push_back(
        {program::tile_name(e), catalogue::is_container(e.kind), nullptr});

  // Every picture asked for at once, in order, and waited for.
  std::vector<std::optional<pc::Thumbnail>> pictures(entries.size());
  {
    Results results(maker);
    int waiting = 0;
    for (int k = 0; k < count; ++k) {
      // An entry without a piece gets no request and is not counted, or the loop below would wait
      // for it forever.
      if (pieces[static_cast<size_t>(k)].empty()) continue;
      pc::ThumbnailRequest request;
      request.id = static_cast<uint64_t>(k);
      request.path = root + "/" + pieces[static_cast<size_t>(k)];
      request.width = layout.tile_width;
      request.max_height = layout.picture_height;
      // Tiles of one row share a priority: at six columns, entries 6 to 11 get 1.
      request.priority = k / layout.columns;
      maker.request(request);
      ++waiting;
    }
    while (waiting > 0) {
      for (pc::ThumbnailResult& result : results.next()) {
        if (result.id >= pictures.size()) continue;
        // The count drops whether or not a picture came, so an empty result cannot hold up the
        // loop; its tile keeps a null picture.
        pictures[result.id] = std::move(result.picture);
        --waiting;
      }
    }
  }
  // The pointers reach into pictures, which was sized once and must neither grow nor go away
  // before the tiles are drawn.
  for (size_t k = 0; k < tiles.size(); ++k)
    tiles[k].picture = pictures[k] ? &*pictures[k] : nullptr;

  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height,
                               program::kGalleryBackground);
  program::draw_gallery_line(
      menu::name_glyphs(title, catalogue::reads_as_utf8(title)), 0,
      program::kGalleryTitle, layout, font, pixels.data(), height);
  program::draw_gallery_tiles(layout, tiles, 0, layout.rows_of(count), -1, font,
                              pixels.data(), height);
  // Sets the top byte of each pixel to 255, after the drawing so that no later pixel overwrites
  // it.
  for (uint32_t& p : pixels) p |= 0xFF000000u;
  if (!files.write_png(out, pixels.data(), width, height, width, &why)) {
    std::cerr << "packview: " << pc::printable(why) << '\n';
    return 1;
  }
  return 0;
}

}  // namespace host
