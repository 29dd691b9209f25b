// The favourites file: the pieces and packs the user marked in modern
// mode's menu, kept across runs. A text file a person can read and edit:
// lines starting with '#' are comments, blank lines are skipped, and every
// other line is one collection path (absolute, the index's path of a piece
// or pack down through the folders and zips it sits in, bytes as stored).
// It is replaced whole (a temporary file renamed over it), so that a run
// that stops half way leaves the old file.
#pragma once

#include <string>
#include <vector>

namespace pc {

// $XDG_DATA_HOME/packview/favourites when XDG_DATA_HOME is an absolute
// path, else $HOME/.local/share/packview/favourites; empty when neither is
// known.
std::string favourites_path(const char* xdg_data_home, const char* home);

struct FavouritesRead {
  std::vector<std::string> paths;  // in the file's order, each once
  // Why the file is not one packview may replace: a line that is not a
  // path, bytes that are no text, something other than an ordinary file,
  // one too large, one that cannot be read. One line, the file named.
  std::string problem;
};

// The paths in the file at `path`; no paths and no problem when there is no
// file. The paths of a damaged file are those of its lines that are paths.
FavouritesRead read_favourites(const std::string& path);

// Replaces the file at `path` by `paths` under a comment saying what the
// file is, making its folder when missing. A read-only file is left as it
// is. False with a one-line reason.
bool write_favourites(const std::string& path,
                      const std::vector<std::string>& paths, std::string* why);

}  // namespace pc
