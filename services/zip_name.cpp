// The name test for packs, which the browser build, without a zip reader of
// its own, shares.
#include "services/zip_source.h"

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

}  // namespace pc
