/*
 * Answers whether a path is marked from a set in memory, and carries each change through to the
 * favourites file. A change goes into the set first, then into a freshly read list that is written
 * back, so a mark still holds for this run when the file cannot be used.
 */
#include "host/favourites.h"

#include <algorithm>
#include <set>
#include <vector>

#include "services/favourites_file.h"

namespace host {

namespace {

class FavouritesFile : public pc::FavouriteList {
 public:
  explicit FavouritesFile(std::string path) : path_(std::move(path)) {
    pc::FavouritesRead read = pc::read_favourites(path_);
    // Kept as found at start-up; later calls of set() report their own trouble through why.
    problem_ = std::move(read.problem);
    marked_.insert(read.paths.begin(), read.paths.end());
  }

  bool contains(const std::string& path) const override {
    return marked_.count(path) != 0;
  }

  bool set(const std::string& path, bool marked, std::string* why) override {
    if (marked) {
      marked_.insert(path);
    } else {
      marked_.erase(path);
    }
    pc::FavouritesRead stored = pc::read_favourites(path_);
    if (!stored.problem.empty()) {
      *why =
          "the favourites file is damaged, left as it is: the mark lasts "
          "this run";
      return false;
    }
    std::vector<std::string> paths = std::move(stored.paths);
    // The search keeps a path from being stored twice; new marks go at the end, leaving the stored
    // order alone.
    const auto at = std::find(paths.begin(), paths.end(), path);
    if (marked && at == paths.end()) paths.push_back(path);
    if (!marked && at != paths.end()) paths.erase(at);
    if (!pc::write_favourites(path_, paths, why)) return false;
    // What another packview stored meanwhile counts here too.
    marked_.insert(paths.begin(), paths.end());
    return true;
  }

  std::string problem() const override { return problem_; }

 private:
  std::string path_;
  std::string problem_;
  std::set<std::string> marked_;
};

}  // namespace

std::unique_ptr<pc::FavouriteList> make_favourites(std::string path) {
  return std::make_unique<FavouritesFile>(std::move(path));
}

}  // namespace host
