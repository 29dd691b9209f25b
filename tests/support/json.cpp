/*
 * Reads JSON text into a Json tree by recursive descent. parse_json() sets a reader on the text;
 * value() picks the form from the first character and calls itself for members and elements. The
 * methods share one offset, at_, which never passes the end of the text: each reads from there and
 * leaves it just past what it took. fail() puts that offset in its message.
 */
#include "tests/support/json.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace test_support {

// Uses find() because the map's own operator[] would insert a missing key, which a const object
// can't do. A parsed value that isn't an object has an empty map and ends in the same exception.
const Json& Json::operator[](const std::string& key) const {
  auto it = object.find(key);
  if (it == object.end()) throw std::runtime_error("no key " + key);
  return it->second;
}

namespace {

class JsonReader {
 public:
  explicit JsonReader(const std::string& text) : s_(text) {}

  Json parse() {
    Json v = value();
    space();
    if (at_ != s_.size()) fail("trailing characters");
    return v;
  }

 private:
  [[noreturn]] void fail(const std::string& why) {
    throw std::runtime_error("JSON: " + why + " at " + std::to_string(at_));
  }
  void space() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' ||
                               s_[at_] == '\n' || s_[at_] == '\r')) {
      ++at_;
    }
  }
  // Skips white space but doesn't take the character it returns, so callers step over it
  // themselves. Text that has run out ends in fail(), not in a read past the end.
  char peek() {
    space();
    if (at_ >= s_.size()) fail("unexpected end");
    return s_[at_];
  }
  void expect(char c) {
    if (peek() != c) fail(std::string("expected ") + c);
    ++at_;
  }
  bool word(const char* w) {
    const size_t n = std::char_traits<char>::length(w);
    if (s_.compare(at_, n, w) != 0) return false;
    at_ += n;
    return true;
  }

  Json value() {
    Json v;
    const char c = peek();
    if (c == '{') {
      v.kind = Json::Kind::kObject;
      ++at_;
      if (peek() == '}') {
        ++at_;
        return v;
      }
      for (;;) {
        if (peek() != '"') fail("expected a key");
        std::string key = string_body();
        expect(':');
        // A repeated key keeps its last value. After a comma the loop wants another quote, so
        // {"a":1,} fails.
        v.object[key] = value();
        if (peek() == ',') {
          ++at_;
          continue;
        }
        expect('}');
        return v;
      }
    }
    if (c == '[') {
      v.kind = Json::Kind::kArray;
      ++at_;
      if (peek() == ']') {
        ++at_;
        return v;
      }
      for (;;) {
        v.array.push_back(value());
        if (peek() == ',') {
          ++at_;
          continue;
        }
        expect(']');
        return v;
      }
    }
    if (c == '"') {
      v.kind = Json::Kind::kString;
      v.string = string_body();
      return v;
    }
    if (word("null")) return v;
    if (word("true")) {
      v.kind = Json::Kind::kBool;
      v.boolean = true;
      return v;
    }
    if (word("false")) {
      v.kind = Json::Kind::kBool;
      return v;
    }
    v.kind = Json::Kind::kNumber;
    const size_t start = at_;
    while (at_ < s_.size() &&
           std::string_view("+-0123456789.eE").find(s_[at_]) !=
               std::string_view::npos) {
      ++at_;
    }
    // Whatever fits no earlier form gets here; an empty run means the character can't start a
    // value, like the ] in [1,].
    if (at_ == start) fail("unexpected character");
    v.number = std::stod(s_.substr(start, at_ - start));
    return v;
  }

  // Shifts bind tighter than & and |, so each byte's bits are cut out before the marker is added:
  // 0xE9 gives 0xC3 0xA9.
  void put_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | cp >> 6);
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | cp >> 12);
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | cp >> 18);
      out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  uint32_t hex4() {
    if (at_ + 4 > s_.size()) fail("short \\u escape");
    const uint32_t v = std::stoul(s_.substr(at_, 4), nullptr, 16);
    at_ += 4;
    return v;
  }
  std::string string_body() {
    expect('"');
    std::string out;
    for (;;) {
      // The plain characters up to the next quote or escape, at once (a
      // zero byte among them is one of them).
      size_t end = at_ + std::strcspn(s_.c_str() + at_, "\"\\");
      // strcspn also stops at the terminator; end < s_.size() tells a zero byte inside the text
      // from that one.
      while (end < s_.size() && s_[end] == '\0') {
        end += 1 + std::strcspn(s_.c_str() + end + 1, "\"\\");
      }
      if (end >= s_.size()) fail("unterminated string");
      out.append(s_, at_, end - at_);
      at_ = end;
      const char c = s_[at_++];
      if (c == '"') return out;
      if (at_ >= s_.size()) fail("unterminated escape");
      const char e = s_[at_++];
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          uint32_t cp = hex4();
          if (cp >= 0xD800 && cp < 0xDC00 && word("\\u")) {
            // Joins a surrogate pair into one code point: D83D and DE00 give 0x10000 + 0xF400 +
            // 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (hex4() - 0xDC00);
          }
          put_utf8(out, cp);
          break;
        }
        default:
          fail("bad escape");
      }
    }
  }

  // Held by reference, so the text must outlive the reader.
  const std::string& s_;
  size_t at_ = 0;
};

}  // namespace

Json parse_json(const std::string& text) { return JsonReader(text).parse(); }

}  // namespace test_support
