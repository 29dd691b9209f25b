// The user's favourites, as the machine offers them to the program: the
// pieces and packs marked in modern mode's menu, named by their collection
// paths (the paths the collection index gives them). The host hands the
// machine a list kept in a file; without one nothing is marked.
#pragma once

#include <string>

namespace pc {

class FavouriteList {
 public:
  virtual ~FavouriteList() = default;
  virtual bool contains(const std::string& path) const = 0;
  // Marks or unmarks `path`: false with a one-line reason when the change
  // could not be kept (the mark stays for this run all the same).
  virtual bool set(const std::string& path, bool marked, std::string* why) = 0;
  // What was wrong with the list when it was read (a damaged file), one
  // line; empty when nothing was.
  virtual std::string problem() const = 0;
};

}  // namespace pc
