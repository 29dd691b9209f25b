// Which loader a file goes to: by its name's extension, then by what its
// bytes show beyond doubt.
#include <algorithm>
#include <cstring>

#include "art/loaded_art.h"

namespace art {
namespace {

struct Extension {
  const char* upper;  // with its dot
  ArtKind kind;
  bool notes = false;  // the texts that come with art, not art
};

constexpr Extension kExtensions[] = {
    {".ANS", ArtKind::kAnsi},
    {".BIN", ArtKind::kBin},
    {".XB", ArtKind::kXbin},
    {".ADF", ArtKind::kAdf},
    {".IDF", ArtKind::kIdf},
    {".TND", ArtKind::kTundra},
    {".PCB", ArtKind::kPcboard},
    {".AVT", ArtKind::kAvatar},
    {".ICE", ArtKind::kIceAnsi},
    {".ASC", ArtKind::kPlainText},
    {".NFO", ArtKind::kPlainText, true},
    {".DIZ", ArtKind::kPlainText, true},
    {".TXT", ArtKind::kPlainText, true},
};

// The entry of kExtensions that `name` ends in, or null.
const Extension* extension_of(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return nullptr;
  const std::string_view tail = name.substr(dot);
  for (const Extension& e : kExtensions) {
    if (tail.size() != std::strlen(e.upper)) continue;
    bool same = true;
    for (size_t i = 0; i < tail.size() && same; ++i) {
      const char c = tail[i] >= 'a' && tail[i] <= 'z'
                         ? static_cast<char>(tail[i] - 'a' + 'A')
                         : tail[i];
      same = c == e.upper[i];
    }
    if (same) return &e;
  }
  return nullptr;
}

// The name after the last '/' of a path.
std::string_view last_name(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The ArtWorx header: version 1, 64 palette registers of 6 bits each, and
// a font of 256 characters of 16 lines.
constexpr size_t kAdfPaletteBytes = 192;
constexpr size_t kAdfHeaderBytes = 1 + kAdfPaletteBytes + 4096;

bool is_adf(const uint8_t* bytes, size_t length) {
  // The length test comes first because it keeps the palette reads in bounds. It is strict: the
  // header takes 1 + 192 + 4096 = 4289 bytes, so a file needs at least 4290, one byte beyond the
  // header, to count.
  return length > kAdfHeaderBytes && bytes[0] == 1 &&
         std::all_of(bytes + 1, bytes + 1 + kAdfPaletteBytes,
                     [](uint8_t v) { return v < 64; });
}

bool starts_with(const uint8_t* bytes, size_t length, const char* head,
                 size_t head_length) {
  return length >= head_length && std::memcmp(bytes, head, head_length) == 0;
}

bool is_binary_kind(ArtKind kind) {
  return kind == ArtKind::kBin || kind == ArtKind::kXbin ||
         kind == ArtKind::kAdf || kind == ArtKind::kIdf ||
         kind == ArtKind::kTundra;
}

// SAUCE's data types and the character type's file types.
constexpr uint8_t kSauceXbin = 6;
constexpr uint8_t kFileAscii = 0;
constexpr uint8_t kFileAnsi = 1;
constexpr uint8_t kFilePcboard = 4;
constexpr uint8_t kFileAvatar = 5;
constexpr uint8_t kFileTundra = 8;

}  // namespace

std::optional<ArtKind> kind_for_name(std::string_view name) {
  const Extension* e = extension_of(name);
  if (e == nullptr) return std::nullopt;
  return e->kind;
}

std::optional<ArtKind> piece_kind_for_name(std::string_view path) {
  const std::string_view name = last_name(path);
  if (name.rfind('.') == 0) return std::nullopt;
  return kind_for_name(name);
}

bool is_notes_name(std::string_view path) {
  const std::string_view name = last_name(path);
  const Extension* e = extension_of(name);
  return e != nullptr && e->notes && name.rfind('.') != 0;
}

ArtKind kind_for_content(const uint8_t* bytes, size_t length,
                         const SauceInfo& sauce, ArtKind by_name) {
  // With length 0 every signature test fails before it touches the null pointer, while the record
  // and the name still count.
  if (bytes == nullptr) length = 0;
  if (starts_with(bytes, length, "XBIN\x1a", 5)) return ArtKind::kXbin;
  // The literal is split because a hex escape takes every hex digit after it: "\x041.4" would
  // begin with the single byte 0x41.
  if (starts_with(bytes, length,
                  "\x04"
                  "1.4",
                  4))
    return ArtKind::kIdf;
  if (starts_with(bytes, length, "\x18TUNDRA24", 9)) return ArtKind::kTundra;
  // Raw cells can begin like anything, an ArtWorx header too.
  if (by_name != ArtKind::kBin && is_adf(bytes, length)) return ArtKind::kAdf;
  if (!sauce.present) return by_name;
  if (sauce.data_type == kSauceBinaryText) return ArtKind::kBin;
  if (sauce.data_type == kSauceXbin) return ArtKind::kXbin;
  if (sauce.data_type != kSauceCharacter) return by_name;
  switch (sauce.file_type) {
    case kFilePcboard:
      return ArtKind::kPcboard;
    case kFileAvatar:
      return ArtKind::kAvatar;
    case kFileTundra:
      return ArtKind::kTundra;
    case kFileAnsi:
      // An ANSI record replaces only a binary kind: a .BIN name becomes kAnsi, but .ICE or .NFO
      // keeps its more specific text kind.
      return is_binary_kind(by_name) ? ArtKind::kAnsi : by_name;
    case kFileAscii:
      return is_binary_kind(by_name) ? ArtKind::kPlainText : by_name;
    default:
      return by_name;
  }
}

}  // namespace art
