// The year a piece is from, by one rule for the menu's year column, its
// sort by year and the index's year: the SAUCE date's year, else that of
// the innermost year folder on the piece's path.
#pragma once

#include <string_view>

namespace art {

// The year that four characters spell, 1900 to 2099, or 0.
int year_in(std::string_view text);

// The year of a SAUCE date (CCYYMMDD) from its first four characters, or 0.
int sauce_date_year(std::string_view date);

// The year of the piece at `path` ('/' between its parts): the year of
// `sauce_date` (empty without a record), else that of the innermost folder
// of the path named `19xx` or `20xx`. The last part of the path is the
// piece's own name, no folder, unless `path_is_folder`. 0 when neither tells.
int piece_year(std::string_view sauce_date, std::string_view path,
               bool path_is_folder = false);

}  // namespace art
