// Opening a big zip of real art: a pack of 65,535 members taken in turn from
// the corpus's art files (up to 1 MB each, in path order), deflated, written
// just before into a temp folder. Times, medians of runs each:
//   (a) the directory alone: the pack's own records read
//       (pc::read_plain_zip_directory), and the library's headers beside it;
//   (b) the yardstick: every member unpacked and checked (CRC-32) with
//       libdeflate on one thread;
//   (c) packview --modern --backend=headless on the pack, from the spawn to
//       the exit after its first menu (the key script is empty, so the run
//       ends at the menu's first wait for a key): an upper bound on the time
//       to the first modern menu frame; classic mode's run the same way;
//   (d) classic mode's whole catalogue in the process: make_zip_source (the
//       survey) and catalogue::scanfiles, the members read directly and, in
//       the same run, through the library as before.
// With a second executable named (pack_open_bench NEW OLD), (c) runs both,
// one after the other, and prints their ratios.
//   pack_open_bench [NEW [OLD]]   corpus: $PACKVIEW_CORPUS, else the shared
//                                 corpus beside the checkout (or beside its
//                                 folder of worktrees)
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "bench/corpus_files.h"
#include "bench/process_support.h"
#include "catalogue/catalogue.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "services/posix_file.h"
#include "services/zip_directory.h"
#include "services/zip_source.h"
#include "tests/support/build_paths.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMembers = 65535;
constexpr int kRuns = 5;
constexpr std::uintmax_t kMostBytes = 1 << 20;
constexpr double kModernAimMs = 500, kClassicAimMs = 1000;

void put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}
void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

struct Piece {
  std::string extension;  // with its dot, as the file has it
  std::string deflated;
  uint32_t crc = 0;
  uint32_t size = 0;
};

// The corpus's art files, each deflated once.
std::vector<Piece> corpus_pieces(const fs::path& corpus) {
  std::vector<Piece> pieces;
  for (const fs::path& path : bench::corpus_art_files(corpus, kMostBytes)) {
    const std::string bytes = test_support::read_text(path);
    Piece piece;
    piece.extension = path.extension().string();
    piece.size = static_cast<uint32_t>(bytes.size());
    piece.crc = static_cast<uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()),
                static_cast<uInt>(bytes.size())));
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    piece.deflated.resize(deflateBound(&z, bytes.size()));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(piece.deflated.data());
    z.avail_out = static_cast<uInt>(piece.deflated.size());
    deflate(&z, Z_FINISH);
    piece.deflated.resize(z.total_out);
    deflateEnd(&z);
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

// The pack: member i is piece i modulo their number, named P00000.ANS on,
// each with its sizes and CRC in its headers, as DOS zippers wrote them.
void write_pack(const std::string& file, const std::vector<Piece>& pieces) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  std::string directory;
  uint32_t offset = 0;
  for (int i = 0; i < kMembers; ++i) {
    const Piece& piece = pieces[static_cast<size_t>(i) % pieces.size()];
    char name[32];
    std::snprintf(name, sizeof name, "P%05d%s", i, piece.extension.c_str());
    const auto name_size = static_cast<uint32_t>(std::strlen(name));
    std::string header;
    put32(header, 0x04034b50);
    put16(header, 20);
    put16(header, 0);
    put16(header, 8);
    put16(header, 0x6000);  // 12:00
    put16(header, 0x2821);  // 1 January 2000
    put32(header, piece.crc);
    put32(header, static_cast<uint32_t>(piece.deflated.size()));
    put32(header, piece.size);
    put16(header, name_size);
    put16(header, 0);
    header += name;
    std::fwrite(header.data(), 1, header.size(), out);
    std::fwrite(piece.deflated.data(), 1, piece.deflated.size(), out);
    put32(directory, 0x02014b50);
    put16(directory, 20);
    put16(directory, 20);
    put16(directory, 0);
    put16(directory, 8);
    put16(directory, 0x6000);
    put16(directory, 0x2821);
    put32(directory, piece.crc);
    put32(directory, static_cast<uint32_t>(piece.deflated.size()));
    put32(directory, piece.size);
    put16(directory, name_size);
    put32(directory, 0);  // extra and comment
    put32(directory, 0);  // disk and internal attributes
    put32(directory, 0);  // external attributes
    put32(directory, offset);
    directory += name;
    offset += static_cast<uint32_t>(header.size() + piece.deflated.size());
  }
  std::string end;
  put32(end, 0x06054b50);
  put32(end, 0);
  put16(end, kMembers);
  put16(end, kMembers);
  put32(end, static_cast<uint32_t>(directory.size()));
  put32(end, offset);
  put16(end, 0);
  std::fwrite(directory.data(), 1, directory.size(), out);
  std::fwrite(end.data(), 1, end.size(), out);
  std::fclose(out);
}

template <typename Run>
double median_ms(Run run) {
  run();  // the page cache and the code warmed
  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) {
    const double start = bench::now_seconds();
    run();
    times.push_back((bench::now_seconds() - start) * 1e3);
  }
  return bench::median(times);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string binary = argc > 1 ? argv[1] : PACKVIEW_BINARY;
  const std::string old_binary = argc > 2 ? argv[2] : "";
  const char* env = std::getenv("PACKVIEW_CORPUS");
  // Beside the checkout, or beside the folder of worktrees it is in.
  fs::path corpus = fs::path(PACKVIEW_SOURCE_DIR) / ".." / "shared/corpus";
  if (env != nullptr) {
    corpus = env;
  } else if (!fs::is_directory(corpus)) {
    corpus = fs::path(PACKVIEW_SOURCE_DIR) / "../.." / "shared/corpus";
  }
  if (!fs::is_directory(corpus)) {
    std::fprintf(stderr, "no corpus at %s\n", corpus.c_str());
    return 1;
  }
  // As packview sets it at start-up (see services/zip_source.cpp).
  if (std::getenv("TZ") == nullptr) ::setenv("TZ", ":/etc/localtime", 0);
  const std::vector<Piece> pieces = corpus_pieces(corpus);
  if (pieces.empty()) {
    std::fprintf(stderr, "no art in %s\n", corpus.c_str());
    return 1;
  }
  bench::TempDir dir("pack-open");
  const std::string pack = dir.file("BIG.ZIP");
  write_pack(pack, pieces);
  std::printf("pack: %d members from %zu corpus pieces, %.1f MB\n", kMembers,
              pieces.size(), static_cast<double>(fs::file_size(pack)) / 1e6);

  const int fd = pc::open_regular_file(pack);
  const int64_t length = pc::file_length(fd);
  const pc::ZipReadAt read = [fd](int64_t offset, void* buffer, size_t count) {
    return pc::read_at(fd, offset, buffer, count);
  };
  // (a) the directory.
  size_t records = 0;
  const double directory_ms = median_ms([&] {
    const auto found = pc::read_plain_zip_directory(length, read);
    records = found ? found->size() : 0;
  });
  int headers = 0;
  const double library_directory_ms = median_ms([&] {
    archive* a = archive_read_new();
    archive_read_support_format_zip_seekable(a);
    archive_read_open_filename(a, pack.c_str(), 64 * 1024);
    archive_entry* entry = nullptr;
    headers = 0;
    while (archive_read_next_header(a, &entry) == ARCHIVE_OK) ++headers;
    archive_read_free(a);
  });
  // (b) the yardstick.
  const std::vector<pc::ZipRecord> all =
      pc::read_plain_zip_directory(length, read)
          .value_or(std::vector<pc::ZipRecord>{});
  int64_t unpacked = 0;
  const double yardstick_ms = median_ms([&] {
    pc::ZipMemberReader reader;
    std::vector<uint8_t> bytes;
    unpacked = 0;
    for (const pc::ZipRecord& record : all)
      if (reader.unpack(record, read, nullptr, &bytes))
        unpacked += static_cast<int64_t>(bytes.size());
  });
  ::close(fd);

  // (d) the classic catalogue in the process, both ways.
  pc::Machine machine;
  pc::Machine::make_current(&machine);
  pc::_fmode = pc::O_BINARY_MODE;
  // The survey and the scan after it, and their medians apart.
  struct Catalogue {
    double ms = 0, survey_ms = 0;
    int listed = 0;
  };
  const auto catalogue_ms = [&](bool library_only) {
    Catalogue c;
    std::vector<double> surveys;
    c.ms = median_ms([&] {
      const double start = bench::now_seconds();
      std::string error;
      pc::ZipReadCounts counts;
      counts.library_only = library_only;
      machine.files.set_source(pc::make_zip_source(pack, &error, {}, &counts));
      surveys.push_back((bench::now_seconds() - start) * 1e3);
      c.listed = catalogue::scanfiles();
      machine.files.set_source(nullptr);
    });
    c.survey_ms = bench::median(surveys);
    return c;
  };
  const Catalogue classic = catalogue_ms(false);
  const Catalogue classic_library = catalogue_ms(true);
  const double classic_ms = classic.ms;
  const double classic_library_ms = classic_library.ms;
  const int listed = classic.listed, library_listed = classic_library.listed;
  pc::Machine::make_current(nullptr);

  // (c) whole runs to the first menu.
  const auto run_ms = [&](const std::string& program, const char* mode) {
    std::vector<std::string> args = {program, "--backend=headless"};
    if (mode != nullptr) args.push_back(mode);
    args.push_back(pack);
    return median_ms([&] { bench::run_timed(args); });
  };
  const double modern_ms = run_ms(binary, "--modern");
  const double classic_run_ms = run_ms(binary, nullptr);
  double old_modern_ms = 0, old_classic_run_ms = 0;
  if (!old_binary.empty()) {
    old_modern_ms = run_ms(old_binary, "--modern");
    old_classic_run_ms = run_ms(old_binary, nullptr);
  }

  std::printf("\n");
  bench::figure("(a) directory, own records (" + std::to_string(records) + ")",
                directory_ms, "ms");
  bench::figure(
      "(a) directory, library headers (" + std::to_string(headers) + ")",
      library_directory_ms, "ms");
  bench::figure("(b) libdeflate, every member on one thread (" +
                    std::to_string(unpacked >> 20) + " MiB)",
                yardstick_ms, "ms");
  bench::figure("(c) modern: start to first menu (upper bound)", modern_ms,
                "ms", "<= 500 ms", modern_ms <= kModernAimMs);
  bench::figure("(c) classic: start to first menu (upper bound)",
                classic_run_ms, "ms");
  bench::figure("(d) classic catalogue (" + std::to_string(listed) + ")",
                classic_ms, "ms", "<= 1000 ms", classic_ms <= kClassicAimMs);
  bench::figure("(d) of which the survey", classic.survey_ms, "ms");
  bench::figure("(d) classic catalogue, through the library (" +
                    std::to_string(library_listed) + ")",
                classic_library_ms, "ms");
  bench::figure("(d) of which the survey, through the library",
                classic_library.survey_ms, "ms");
  bench::figure("modern first menu / directory (own records)",
                modern_ms / directory_ms, "x");
  bench::figure("modern first menu / yardstick", modern_ms / yardstick_ms, "x");
  bench::figure("classic catalogue / yardstick", classic_ms / yardstick_ms,
                "x");
  bench::figure("classic catalogue, library / direct",
                classic_library_ms / classic_ms, "x");
  if (!old_binary.empty()) {
    bench::figure("(c) modern, " + old_binary, old_modern_ms, "ms");
    bench::figure("(c) classic, " + old_binary, old_classic_run_ms, "ms");
    bench::figure("modern first menu, old / new", old_modern_ms / modern_ms,
                  "x");
    bench::figure("classic first menu, old / new",
                  old_classic_run_ms / classic_run_ms, "x");
  }
  return 0;
}
