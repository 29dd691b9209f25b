// A small JSON reader, enough for the lines of the frame log.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace test_support {

struct Json {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool boolean = false;
  double number = 0;
  std::string string;
  std::vector<Json> array;
  std::map<std::string, Json> object;

  bool has(const std::string& key) const { return object.count(key) > 0; }
  // Throws std::runtime_error for a missing key.
  const Json& operator[](const std::string& key) const;
  const Json& operator[](size_t i) const { return array.at(i); }
  int as_int() const { return static_cast<int>(number); }
};

// Parses one JSON value; throws std::runtime_error, with the offset, on
// anything it cannot read.
Json parse_json(const std::string& text);

}  // namespace test_support
