// The art files of the corpus of real art, for the benchmarks that read it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "art/loaded_art.h"

namespace bench {

// The files under `corpus` that packview reads as art, up to `most_bytes`
// each, in path order.
inline std::vector<std::filesystem::path> corpus_art_files(
    const std::filesystem::path& corpus, std::uintmax_t most_bytes) {
  std::vector<std::filesystem::path> paths;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(corpus)) {
    if (!entry.is_regular_file() || entry.file_size() > most_bytes) continue;
    if (art::piece_kind_for_name(entry.path().filename().string()))
      paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace bench
