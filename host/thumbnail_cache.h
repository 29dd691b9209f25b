// Kept pictures of pieces, so that a folder or pack seen before shows its
// gallery at once, the same to the pixel as the first time.
//
// packview's own cache, beside the index ($XDG_CACHE_HOME/packview/
// thumbnails, else ~/.cache/packview/thumbnails), keeps each picture as the
// gallery asked for it: in a folder of its width and height ("w160-h120";
// "h0" for the whole piece), named by the MD5 of the piece's file:// URI
// (for a member of a pack, the pack's URI and the member's path after it)
// with ".png", its text chunks naming the piece as the shared cache's do,
// the time and size being the pack's for a member. A picture read back is
// the one drawn, so a gallery shows the same pixels from a warm cache as
// from a cold one, those of `--export --thumbnail`.
//
// A host file's pictures also go in the desktop's shared thumbnail cache,
// for the other programs (the freedesktop Thumbnail Managing Standard
// 0.9.0, on freedesktop.org):
// under $XDG_CACHE_HOME/thumbnails (else ~/.cache/thumbnails), a request of
// width W in the folder of the smallest size at least W (normal/ 128
// pixels, large/ 256, x-large/ 512, xx-large/ 1024; none past that), the
// top of the piece fitting that square (as wide as the size, or the piece's
// own width when narrower), named by the MD5 of the file's percent-encoded
// file:// URI with ".png", its text chunks Thumb::URI and Thumb::MTime (with
// Thumb::Size and Software). packview does not read its pictures back: they
// are another width than the gallery's, and another program's picture there
// is not packview's drawing. A file that cannot be drawn is marked in
// fail/packview-VERSION/ of the shared cache, a member in fail/ of packview's.
//
// Every picture is written to a temporary file renamed into place, 0600, in
// folders of 0700. A changed file or pack (another time or size) is drawn
// again; a damaged picture is drawn again and a cache that cannot be
// written is passed over, each said once.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/thumbnail_service.h"

namespace host {

// One of the shared cache's sizes.
struct CacheSize {
  const char* folder;
  int pixels;
};
// The smallest size at least `width` pixels, or null past the largest.
const CacheSize* cache_size_for(int width);

// The file:// URI of an absolute path, its bytes percent-encoded but for
// letters, digits, '/' and -_.!~*'():@&=+$, as the desktops write it.
std::string file_uri(const std::string& absolute_path);

struct CacheFolders {
  std::string shared;  // the thumbnail cache of the desktop; empty: none
  std::string own;     // packview's; empty: none kept
};
// The folders under the user's cache folder (pc::cache_home).
CacheFolders default_cache_folders(const char* xdg_cache_home,
                                   const char* home);

// Where the pictures of one piece are kept and what a kept picture must
// say to be of the piece as it is now.
struct CacheEntry {
  bool host_file = true;  // its pictures go in the desktop's cache too
  std::string md5;        // the name, without ".png"
  std::string uri;        // Thumb::URI
  int64_t mtime = 0;      // Thumb::MTime: of the file, or of the pack
  int64_t size = 0;       // Thumb::Size: of the file, or of the pack
};

class ThumbnailCache {
 public:
  explicit ThumbnailCache(CacheFolders folders);

  // The entry of a piece by its collection path (a host file, or a member
  // of the pack that is the first file on its path); none when the path
  // leads to no ordinary file or packview's cache folder is not set.
  std::optional<CacheEntry> entry_for(const std::string& path) const;

  // The picture kept for `entry` at `width` and `max_height`, when there is
  // one of the piece as it is now. A damaged picture is passed over (and
  // noted).
  std::optional<pc::Thumbnail> find(const CacheEntry& entry, int width,
                                    int max_height);
  // Whether the piece as it is now was marked as one that cannot be drawn.
  bool failed_before(const CacheEntry& entry);
  // Keeps `picture`, drawn at `width` and `max_height`; pictures past 4096
  // pixels either way are not kept.
  void keep(const CacheEntry& entry, int width, int max_height,
            const pc::Thumbnail& picture);
  // Hands `picture`, the top of the piece at `size`, to the desktop's
  // cache; only for a host file.
  void share(const CacheEntry& entry, const CacheSize& size,
             const pc::Thumbnail& picture);
  // Marks the piece as one that cannot be drawn.
  void keep_failure(const CacheEntry& entry);

  // The first problem met, once; then empty.
  std::string take_notice();

 private:
  std::string fail_folder(const CacheEntry& entry) const;
  bool matches(const CacheEntry& entry, const std::string& path,
               pc::Thumbnail* picture);
  void write(const CacheEntry& entry, const std::string& folder,
             const pc::Thumbnail& picture);
  void note(const std::string& problem);

  CacheFolders folders_;
  std::mutex lock_;
  std::string notice_;
  bool noticed_ = false;
};

}  // namespace host
