// The browser build has no libarchive. The page unpacks zipped packs itself
// (platform/web/page) and hands their members to the program; packview.js
// under Node shows folders only.
#include "services/zip_source.h"

namespace pc {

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
