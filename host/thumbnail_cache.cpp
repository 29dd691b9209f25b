/*
 * Stores drawn thumbnails as PNG files and finds them again by the MD5 of the piece's URI. A
 * caller first gets an entry, which records the time and size of the file behind the piece, and
 * passes it to the other calls. Writing puts those facts in the PNG's text, and reading compares
 * them, so a stale picture counts as a miss. Failures to store do not reach the caller as results:
 * the first is held as a notice to be collected.
 */
#include "host/thumbnail_cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/printable.h"
#include "services/cache_home.h"
#include "services/md5.h"
#include "services/png_image.h"
#include "services/posix_file.h"

#ifndef PACKVIEW_VERSION
#define PACKVIEW_VERSION "unknown"
#endif

namespace host {

namespace {

// Must stay in ascending order, as cache_size_for takes the first that fits.
constexpr std::array<CacheSize, 4> kSizes = {
    {{"normal", 128}, {"large", 256}, {"x-large", 512}, {"xx-large", 1024}}};

constexpr const char* kSoftware = "packview " PACKVIEW_VERSION;
// The largest picture kept, either way, and the most bytes one can take.
constexpr int kMaxSide = 4096;
// 64 MiB is 4096 x 4096 pixels at four bytes each.
constexpr size_t kMaxPictureBytes = size_t{64} << 20;

// packview's folder of the pictures drawn at `width` and `max_height`.
std::string own_folder(const CacheFolders& folders, int width, int max_height) {
  // A negative height is folded to 0, so 160 and -1 share "w160-h0" with 160 and 0.
  return folders.own + "/w" + std::to_string(width) + "-h" +
         std::to_string(std::max(max_height, 0));
}

bool kept_as_is(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
      (c >= '0' && c <= '9'))
    return true;
  return std::string_view("/-_.!~*'():@&=+$,").find(static_cast<char>(c)) !=
         std::string_view::npos;
}

// An absent key and an empty value look the same to the caller; of duplicate keys the first wins.
std::string text_of(const pc::render::PngText& text, std::string_view key) {
  for (const auto& [k, v] : text)
    if (k == key) return v;
  return {};
}

// Makes `folder` and the folders above it that are missing, each 0700.
bool make_folders(const std::string& folder, int* error) {
  // The search starts at 1 to step over the leading '/'. "/a/b" makes "/a", then "/a/b" when no
  // slash is left. Folders that already exist are accepted and keep their permissions.
  for (size_t slash = folder.find('/', 1);;
       slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      *error = errno;
      return false;
    }
    if (slash == std::string::npos) return true;
  }
}

}  // namespace

const CacheSize* cache_size_for(int width) {
  // A width of 200 gives "large", 256 still gives "large", and 1025 gives null.
  for (const CacheSize& size : kSizes)
    if (width <= size.pixels) return &size;
  return nullptr;
}

std::string file_uri(const std::string& absolute_path) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string uri = "file://";
  // The bytes must be unsigned, or those above 127 would give negative indexes into kDigits. A
  // space (0x20) becomes "%20".
  for (unsigned char c : absolute_path) {
    if (kept_as_is(c)) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kDigits[c >> 4];
      uri += kDigits[c & 15];
    }
  }
  return uri;
}

CacheFolders default_cache_folders(const char* xdg_cache_home,
                                   const char* home) {
  const std::string base = pc::cache_home(xdg_cache_home, home);
  if (base.empty()) return {};
  return {base + "/thumbnails", base + "/packview/thumbnails"};
}

ThumbnailCache::ThumbnailCache(CacheFolders folders)
    : folders_(std::move(folders)) {}

std::optional<CacheEntry> ThumbnailCache::entry_for(
    const std::string& path) const {
  namespace fs = std::filesystem;
  // Without packview's own folder there is no entry, so the shared cache goes unused as well.
  if (folders_.own.empty()) return std::nullopt;
  std::error_code ec;
  // Dots are resolved in the text alone, without following links, so one piece reached as
  // "/p/x/../a" or "/p/a" gets one name. The folder tests below also rely on this form.
  const std::string full = fs::absolute(path, ec).lexically_normal().string();
  if (ec || full.empty()) return std::nullopt;
  // The caches hold no pictures of their own pictures.
  for (const std::string& folder : {folders_.shared, folders_.own})
    if (!folder.empty() && full.rfind(folder + "/", 0) == 0)
      return std::nullopt;
  // The first ordinary file on the path: the piece, or the pack holding it.
  for (size_t slash = full.find('/', 1);; slash = full.find('/', slash + 1)) {
    // For "/p/a.zip/x.png", "/p" is a folder and is passed, then "/p/a.zip" is a file and ends the
    // walk: the time and size are the pack's, while the URI covers the full path.
    const std::string host = full.substr(0, slash);
    struct stat st;
    if (::stat(host.c_str(), &st) != 0) return std::nullopt;
    // A folder as the last part is not passed over but refused by the next test.
    if (S_ISDIR(st.st_mode) && slash != std::string::npos) continue;
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    CacheEntry entry;
    // No slash left means the file is the whole path, not a pack with a member after it.
    entry.host_file = slash == std::string::npos;
    entry.mtime = static_cast<int64_t>(st.st_mtime);
    entry.size = static_cast<int64_t>(st.st_size);
    entry.uri = file_uri(full);
    entry.md5 = pc::md5_hex(entry.uri);
    return entry;
  }
}

std::string ThumbnailCache::fail_folder(const CacheEntry& entry) const {
  // The version in the shared folder's name means a host file marked by one version is tried again
  // by another. A member's mark has no version in its path.
  if (entry.host_file && !folders_.shared.empty())
    return folders_.shared + "/fail/packview-" PACKVIEW_VERSION;
  return folders_.own + "/fail";
}

bool ThumbnailCache::matches(const CacheEntry& entry, const std::string& path,
                             pc::Thumbnail* picture) {
  std::string bytes, why;
  const pc::WholeFile read =
      pc::read_whole_file(path, kMaxPictureBytes, &bytes, &why);
  // An ordinary miss, so it leaves no notice.
  if (read == pc::WholeFile::kCannotOpen) return false;  // none kept
  pc::render::Image image;
  pc::render::PngText text;
  if (read != pc::WholeFile::kRead ||
      !pc::render::decode_png_with_text(bytes, kMaxSide, &image, &text, &why)) {
    note("thumbnail cache: a damaged picture was drawn again (" +
         pc::printable(why) + ")");
    return false;
  }
  // Of this piece as it is now, and of packview's drawing.
  const std::string size = text_of(text, "Thumb::Size");
  // The time must match, but a missing size is tolerated. Any Software text starting with
  // "packview" passes, so pictures kept by another version are still used.
  if (text_of(text, "Thumb::URI") != entry.uri ||
      text_of(text, "Thumb::MTime") != std::to_string(entry.mtime) ||
      (!size.empty() && size != std::to_string(entry.size)) ||
      text_of(text, "Software").rfind("packview", 0) != 0)
    return false;
  if (picture) {
    picture->width = image.width;
    picture->height = image.height;
    picture->pixels = std::move(image.pixels);
    // Clears the top byte, so 0xFF102030 is handed back as 0x00102030.
    for (uint32_t& pixel : picture->pixels) pixel &= 0x00FFFFFFu;
  }
  return true;
}

std::optional<pc::Thumbnail> ThumbnailCache::find(const CacheEntry& entry,
                                                  int width, int max_height) {
  pc::Thumbnail picture;
  // Text that matches is not enough: a picture larger than the request is a miss too. A
  // `max_height` of 0 or less sets no limit on height.
  if (!matches(
          entry,
          own_folder(folders_, width, max_height) + "/" + entry.md5 + ".png",
          &picture) ||
      picture.width > width || (max_height > 0 && picture.height > max_height))
    return std::nullopt;
  return picture;
}

bool ThumbnailCache::failed_before(const CacheEntry& entry) {
  return matches(entry, fail_folder(entry) + "/" + entry.md5 + ".png", nullptr);
}

void ThumbnailCache::keep(const CacheEntry& entry, int width, int max_height,
                          const pc::Thumbnail& picture) {
  // Matches the bound given to the decoder, so nothing is stored that could not be read back for
  // its size.
  if (picture.width > kMaxSide || picture.height > kMaxSide) return;
  write(entry, own_folder(folders_, width, max_height), picture);
}

void ThumbnailCache::share(const CacheEntry& entry, const CacheSize& size,
                           const pc::Thumbnail& picture) {
  if (entry.host_file && !folders_.shared.empty())
    write(entry, folders_.shared + "/" + size.folder, picture);
}

void ThumbnailCache::keep_failure(const CacheEntry& entry) {
  pc::Thumbnail mark;
  // The pixel is only a carrier for the text, since failed_before passes no picture to fill.
  mark.width = mark.height = 1;
  mark.pixels = {0};
  write(entry, fail_folder(entry), mark);
}

void ThumbnailCache::write(const CacheEntry& entry, const std::string& folder,
                           const pc::Thumbnail& picture) {
  // These keys must agree with those that `matches` reads, or each stored picture would be a miss.
  const pc::render::PngText text = {
      {"Thumb::URI", entry.uri},
      {"Thumb::MTime", std::to_string(entry.mtime)},
      {"Thumb::Size", std::to_string(entry.size)},
      {"Software", kSoftware}};
  std::string why;
  const std::string bytes = pc::render::encode_png_with_text(
      picture.pixels.data(), picture.width, picture.height, text, &why);
  if (bytes.empty()) {
    note("a thumbnail cannot be kept: " + why);
    return;
  }
  int error = 0;
  if (!make_folders(folder, &error)) {
    note("thumbnails are not kept in " + pc::printable(folder) + ": " +
         pc::error_text(error));
    return;
  }
  // Written whole under a name of its own, then renamed into place, so
  // that a reader never meets half a picture.
  std::string temp = folder + "/" + entry.md5 + ".png.XXXXXX";
  const int fd = ::mkstemp(temp.data());  // 0600
  if (fd < 0) {
    note("thumbnails are not kept in " + pc::printable(folder) + ": " +
         pc::error_text(errno));
    return;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    // A write may take only part of the bytes, so the loop resumes at `done`; one interrupted by a
    // signal is repeated.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  error = done == bytes.size() ? 0 : errno != 0 ? errno : EIO;
  // Closing can report a late write error, so it is checked before the rename, and an earlier
  // error is kept.
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 &&
      ::rename(temp.c_str(), (folder + "/" + entry.md5 + ".png").c_str()) != 0)
    error = errno;
  // A failed rename comes here too, so the temporary file is removed in either case.
  if (error != 0) {
    ::unlink(temp.c_str());
    note("thumbnails are not kept in " + pc::printable(folder) + ": " +
         pc::error_text(error));
  }
}

void ThumbnailCache::note(const std::string& problem) {
  // The lock covers only the notice and its flag; `folders_` is not changed after construction.
  std::lock_guard<std::mutex> hold(lock_);
  if (noticed_) return;
  // Stays set after the notice is taken, so later problems are dropped for the life of this
  // object.
  noticed_ = true;
  notice_ = problem;
}

std::string ThumbnailCache::take_notice() {
  std::lock_guard<std::mutex> hold(lock_);
  std::string notice;
  // The swap leaves `notice_` empty, so a second call returns nothing.
  notice.swap(notice_);
  return notice;
}

}  // namespace host
