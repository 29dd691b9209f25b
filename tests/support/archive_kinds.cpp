/*
 * Builds small archives from in-memory pairs of member path and contents, so tests have real packs
 * to read. LHA and RAR files are assembled byte by byte, with the members stored uncompressed; 7z
 * and tar files come from command-line tools run over a temporary folder. The extension of the
 * target path alone picks the route. Both hand-built formats share the little-endian put helpers,
 * the DOS timestamp and the backslashed names, and each computes its checksums over bytes already
 * laid out.
 */
#include "tests/support/archive_kinds.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>

namespace test_support {

namespace fs = std::filesystem;

namespace {

void put8(std::string* out, uint32_t v) { *out += static_cast<char>(v & 0xFF); }
// Low byte first: 0x1234 is appended as 34 12. put32 keeps the same order by writing its low half
// first.
void put16(std::string* out, uint32_t v) {
  put8(out, v);
  put8(out, v >> 8);
}
void put32(std::string* out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

uint32_t crc32_of(const std::string& bytes) {
  return static_cast<uint32_t>(
      ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()),
              static_cast<uInt>(bytes.size())));
}

// LHA's CRC-16 (polynomial 0x8005, reflected, starting at zero).
uint32_t crc16_of(const std::string& bytes) {
  uint32_t crc = 0;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    // 0xA001 is 0x8005 with its bits reversed, which is why the register shifts right and tests
    // the low bit. Empty data gives 0, and the single byte 0x01 gives 0xC0C1.
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

// 1996-01-01 00:00 as DOS keeps time: the time word, then the date word.
constexpr uint32_t kDosTime = (16u << 25 | 1u << 21 | 1u << 16);

std::string dos_name(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// Level-0 headers, members stored ("-lh0-"), the end a zero byte.
std::string lha_bytes(
    const std::vector<std::pair<std::string, std::string>>& members) {
  std::string out;
  for (const auto& [path, data] : members) {
    const std::string name = dos_name(path);
    std::string header = "-lh0-";
    put32(&header, static_cast<uint32_t>(data.size()));
    put32(&header, static_cast<uint32_t>(data.size()));
    put32(&header, kDosTime);
    put8(&header, 0x20);  // archive attribute
    put8(&header, 0);     // header level
    // The name length and the header size are one byte each. The fixed fields take 22 bytes, so a
    // name can have at most 233 bytes before the size no longer fits.
    put8(&header, static_cast<uint32_t>(name.size()));
    header += name;
    put16(&header, crc16_of(data));
    // The sum covers the header from the method id through the CRC-16, not the size and sum bytes
    // in front of it; put8 keeps its low 8 bits.
    uint32_t sum = 0;
    for (const char c : header) sum += static_cast<unsigned char>(c);
    put8(&out, static_cast<uint32_t>(header.size()));
    put8(&out, sum);
    out += header + data;
  }
  out += '\0';
  return out;
}

// A RAR 4 block: its CRC (the low half of the CRC-32 of what follows it in
// the header), then the header.
std::string rar_block(const std::string& header) {
  std::string out;
  put16(&out, crc32_of(header) & 0xFFFF);
  return out + header;
}

// RAR 4: the marker, the archive header, a stored (method 0x30) file block
// for each member, the end block.
std::string rar_bytes(
    const std::vector<std::pair<std::string, std::string>>& members) {
  // The explicit length keeps the marker's final zero byte, which a plain C string would drop.
  std::string out("Rar!\x1a\x07\x00", 7);
  std::string main;
  put8(&main, 0x73);
  put16(&main, 0);
  // Header sizes include the 2 CRC bytes that rar_block puts in front: 2 + 1 + 2 + 2 + 2 + 4 = 13
  // here. By the same count a file block is 32 plus its name, and the end block 7.
  put16(&main, 13);
  put16(&main, 0);
  put32(&main, 0);
  out += rar_block(main);
  for (const auto& [path, data] : members) {
    const std::string name = dos_name(path);
    std::string file;
    put8(&file, 0x74);
    put16(&file, 0x8000);  // a data area follows
    put16(&file, static_cast<uint32_t>(32 + name.size()));
    put32(&file, static_cast<uint32_t>(data.size()));  // packed
    put32(&file, static_cast<uint32_t>(data.size()));  // unpacked
    put8(&file, 0);                                    // made on DOS
    put32(&file, crc32_of(data));
    put32(&file, kDosTime);
    put8(&file, 20);    // version needed: 2.0
    put8(&file, 0x30);  // stored
    put16(&file, static_cast<uint32_t>(name.size()));
    put32(&file, 0x20);
    file += name;
    out += rar_block(file) + data;
  }
  std::string end;
  put8(&end, 0x7B);
  put16(&end, 0x4000);
  put16(&end, 7);
  out += rar_block(end);
  return out;
}

bool ends_with(const std::string& text, const std::string& tail) {
  // The size test must come first, since the unsigned subtraction would wrap for a text shorter
  // than the tail.
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool on_path(const char* tool) {
  return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1")
                         .c_str()) == 0;
}

}  // namespace

const std::vector<std::string>& archive_kind_extensions() {
  static const std::vector<std::string> kinds = {
      ".lzh", ".rar", ".7z", ".tar", ".tar.gz", ".tar.bz2", ".tar.xz"};
  return kinds;
}

bool write_archive(
    const fs::path& path,
    const std::vector<std::pair<std::string, std::string>>& members,
    std::string* why) {
  const std::string name = path.filename().string();
  if (ends_with(name, ".lzh") || ends_with(name, ".rar")) {
    std::ofstream(path, std::ios::binary)
        << (ends_with(name, ".lzh") ? lha_bytes(members) : rar_bytes(members));
    return true;
  }
  // The tools pack a folder of the members, written beside the pack.
  const fs::path staged = path.string() + ".members";
  fs::create_directories(staged);
  for (const auto& [member, data] : members) {
    fs::create_directories((staged / member).parent_path());
    // The temporary stream closes at the end of this statement, so the contents are written out
    // before a tool reads them.
    std::ofstream(staged / member, std::ios::binary) << data;
  }
  std::string command;
  if (ends_with(name, ".7z")) {
    if (!on_path("7zz")) {
      *why = "7zz (Debian's 7zip) is not installed";
      return false;
    }
    // Changing into the folder keeps its own path out of the member names, and the target must
    // then be absolute to still point to the right place.
    command = "cd '" + staged.string() + "' && 7zz a -bd -t7z '" +
              fs::absolute(path).string() + "' . >/dev/null";
  } else {
    // A plain .tar adds no letter and runs tar -cf, while .tar.gz runs tar -czf.
    const char* filter = ends_with(name, ".gz")    ? "z"
                         : ends_with(name, ".bz2") ? "j"
                         : ends_with(name, ".xz")  ? "J"
                                                   : "";
    command = std::string("tar -c") + filter + "f '" +
              fs::absolute(path).string() + "' -C '" + staged.string() + "' .";
  }
  const bool made = std::system(command.c_str()) == 0;
  // The error code overload keeps a failed cleanup from throwing, so the result depends on the
  // tool's exit status alone.
  std::error_code ec;
  fs::remove_all(staged, ec);
  if (!made) *why = "could not run: " + command;
  return made;
}

}  // namespace test_support
