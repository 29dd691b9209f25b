// The name test for packs, which the browser build, without a zip reader of
// its own, shares.
#include <array>
#include <utility>

#include "services/zip_source.h"

namespace pc {

namespace {

// Compares the end of `path` with `tail`, folding only ASCII A to Z, so `tail` must be given in
// lower case.
bool ends_with_lower(std::string_view path, std::string_view tail) {
  // A path no longer than the tail has no name before it; this also keeps the index in the last
  // line from wrapping below zero.
  if (path.size() <= tail.size()) return false;
  const std::string_view end = path.substr(path.size() - tail.size());
  for (size_t i = 0; i < tail.size(); ++i) {
    const char c = end[i];
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    if (lower != tail[i]) return false;
  }
  // A bare extension in a folder is no pack: in "a/.zip" the byte before the tail is '/'.
  return path[path.size() - tail.size() - 1] != '/';
}

}  // namespace

PackKind pack_kind_for_name(std::string_view path) {
  // The count must match the rows: a spare one would hold an empty extension, which matches nearly
  // any path.
  static constexpr std::array<std::pair<std::string_view, PackKind>, 13>
      kExtensions{{{".zip", PackKind::kZip},
                   {".lzh", PackKind::kLha},
                   {".lha", PackKind::kLha},
                   {".rar", PackKind::kRar},
                   {".7z", PackKind::kSevenZip},
                   {".tar", PackKind::kTar},
                   {".tar.gz", PackKind::kTar},
                   {".tgz", PackKind::kTar},
                   {".tar.bz2", PackKind::kTar},
                   {".tbz", PackKind::kTar},
                   {".tbz2", PackKind::kTar},
                   {".tar.xz", PackKind::kTar},
                   {".txz", PackKind::kTar}}};
  // No extension here is the tail of another, so the order of rows does not change the result.
  for (const auto& [extension, kind] : kExtensions)
    if (ends_with_lower(path, extension)) return kind;
  return PackKind::kNone;
}

bool is_zip_name(std::string_view path) {
  return pack_kind_for_name(path) != PackKind::kNone;
}

}  // namespace pc
