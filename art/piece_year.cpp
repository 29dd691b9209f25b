/*
 * Finds a piece's year from its date first, then by walking the path's folders outwards until
 * year_in accepts one; 0 stands for no year throughout.
 */
#include "art/piece_year.h"

namespace art {

int year_in(std::string_view text) {
  if (text.size() != 4 ||
      (text.substr(0, 2) != "19" && text.substr(0, 2) != "20"))
    return 0;
  int year = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    year = year * 10 + (c - '0');
  }
  return year;
}

int sauce_date_year(std::string_view date) {
  return date.size() >= 4 ? year_in(date.substr(0, 4)) : 0;
}

int piece_year(std::string_view sauce_date, std::string_view path,
               bool path_is_folder) {
  if (const int year = sauce_date_year(sauce_date)) return year;
  // The folders of the path, innermost first.
  size_t end = path_is_folder ? path.size() : path.rfind('/');
  // For "1996/x/a.ans" end starts at 6, so "x" is tried, then "1996"; end > 0 stops at a leading
  // slash before end - 1 could wrap.
  while (end != std::string_view::npos && end > 0) {
    const size_t slash = path.rfind('/', end - 1);
    const size_t first = slash == std::string_view::npos ? 0 : slash + 1;
    if (const int year = year_in(path.substr(first, end - first))) return year;
    if (slash == std::string_view::npos) break;
    end = slash;
  }
  return 0;
}

}  // namespace art
