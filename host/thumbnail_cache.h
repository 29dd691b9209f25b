// Kept pictures of pieces, so that a folder or pack seen before shows its
// gallery at once. A host file's pictures go in the shared thumbnail cache
// that desktops use (the freedesktop Thumbnail Managing Standard 0.9.0,
// https://specifications.freedesktop.org/thumbnail-spec/latest/): under
// $XDG_CACHE_HOME/thumbnails (else ~/.cache/thumbnails), in normal/ (128
// pixels), large/ (256), x-large/ (512) or xx-large/ (1024), named by the
// MD5 of the file's percent-encoded file:// URI with ".png", a picture that
// fits a square of the folder's size and names its file in the text chunks
// Thumb::URI and Thumb::MTime (with Thumb::Size and Software), written to a
// temporary file renamed into place, 0600 in folders of 0700; a file that
// cannot be drawn is marked in fail/packview-VERSION/ alike. A member of a
// pack has no URI of its own: its pictures go in packview's own cache beside
// the index ($XDG_CACHE_HOME/packview/thumbnails), in the same folders,
// named by the MD5 of the pack's URI, size and time and the member's path.
//
// Each kept picture is the top of the piece at the folder's size: that many
// pixels across (or the piece's own width when it is narrower) and at most
// as many down. A request of width W is served from the smallest size at
// least W, box-filtered down to W; a request wider than 1024 pixels is drawn
// each time.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/thumbnail_service.h"

namespace host {

// One of the cache's sizes.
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
  std::string own;     // packview's, for the members of packs; empty: none
};
// The folders under the user's cache folder (pc::cache_home).
CacheFolders default_cache_folders(const char* xdg_cache_home,
                                   const char* home);

// Where the pictures of one piece are kept and what a kept picture must
// say to be of the piece as it is now.
struct CacheEntry {
  bool shared = true;  // the desktop's cache; else packview's own
  std::string md5;     // the name, without ".png"
  std::string uri;     // Thumb::URI
  int64_t mtime = 0;   // Thumb::MTime: of the file, or of the pack
  int64_t size = 0;    // Thumb::Size: of the file, or of the pack
};

class ThumbnailCache {
 public:
  explicit ThumbnailCache(CacheFolders folders);

  // The entry of a piece by its collection path (a host file, or a member
  // of the pack that is the first file on its path); none when the path
  // leads to no ordinary file or its cache folder is not set.
  std::optional<CacheEntry> entry_for(const std::string& path) const;

  // The picture kept for `entry` at `size`, when there is one of the piece
  // as it is now. A damaged picture is passed over (and noted).
  std::optional<pc::Thumbnail> find(const CacheEntry& entry,
                                    const CacheSize& size);
  // Whether the piece as it is now was marked as one that cannot be drawn.
  bool failed_before(const CacheEntry& entry);
  // Keeps `picture` (the piece's top at `size`), or the mark of a piece
  // that cannot be drawn. A cache that cannot be written is passed over
  // (and noted).
  void keep(const CacheEntry& entry, const CacheSize& size,
            const pc::Thumbnail& picture);
  void keep_failure(const CacheEntry& entry);

  // The first problem met, once; then empty.
  std::string take_notice();

 private:
  std::string folder_of(const CacheEntry& entry, const char* size) const;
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
