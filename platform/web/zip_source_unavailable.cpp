// The browser build has no libarchive. The page unpacks zipped packs itself
// (platform/web/page) and hands their members to the program; packview.js
// under Node shows folders only.
#include "platform/zip_source.h"

namespace pc {

bool is_zip_name(std::string_view path) {
  constexpr std::string_view kExtension = ".zip";
  if (path.size() <= kExtension.size()) return false;
  const std::string_view tail = path.substr(path.size() - kExtension.size());
  for (size_t i = 0; i < kExtension.size(); ++i) {
    const char c = tail[i];
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    if (lower != kExtension[i]) return false;
  }
  return path[path.size() - kExtension.size() - 1] != '/';
}

std::unique_ptr<DosSource> make_zip_source(const std::string& path,
                                           std::string* error,
                                           const ZipLimits& /*limits*/,
                                           ZipReadCounts* /*counts*/) {
  *error = path + ": this build opens zipped packs only on its web page";
  return nullptr;
}

std::unique_ptr<DosSource> make_zip_tree_source(const std::string& path,
                                                std::string* error,
                                                const ZipLimits& /*limits*/) {
  *error = path + ": this build opens zipped packs only on its web page";
  return nullptr;
}

std::unique_ptr<DosSource> make_zip_tree_source(
    std::shared_ptr<const std::vector<uint8_t>> /*bytes*/, std::string* error,
    const ZipLimits& /*limits*/) {
  *error = "this build opens zipped packs only on its web page";
  return nullptr;
}

std::unique_ptr<DosSource> make_collection_source(const ZipLimits& /*limits*/) {
  return nullptr;
}

}  // namespace pc
