// The catalogue scan of a large folder: catalogue::scanfiles on a fresh DOS
// file view (listing, 8.3 names, both searches and every SAUCE read), against
// the floor, a plain loop making the system calls that any such scan makes:
// readdir and fstatat for every entry, and for every ANSI file open, fstat,
// lseek, the one-byte identifier reads (three when the record is there) and
// the reads of 4, 35 and 20 bytes, and close. The same files zipped, and a
// pack of 65,535 members, are scanned through the zip source from its
// opening on.
#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/bench_report.h"
#include "catalogue/catalogue.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "services/folder_source.h"
#include "services/zip_source.h"

namespace {

constexpr int kFiles = 10000;
constexpr int kPackMembers = 65535;

std::string art_file(int i) {
  std::string art =
      bench::escape_heavy_art(static_cast<uint32_t>(i), 2 + i % 20);
  if (i % 2 == 0)
    art += bench::sauce_record("Title " + std::to_string(i), "bench");
  return art;
}

std::string member_name(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "F%07d.ANS", i);
  return name;
}

// Deflated, as packs are; `art(i)` is the i-th member's bytes.
template <typename Art>
void write_zip(const std::string& file, int members, Art art) {
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  archive_write_zip_set_compression_deflate(a);
  archive_write_open_filename(a, file.c_str());
  for (int i = 0; i < members; ++i) {
    const std::string bytes = art(i);
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, member_name(i).c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, static_cast<la_int64_t>(bytes.size()));
    archive_write_header(a, e);
    archive_write_data(a, bytes.data(), bytes.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
}

// The folder's files as one pack, and a pack of the most members that
// classic packs hold, each a line of ANSI.
const bench::TempDir& packs() {
  static const bench::TempDir dir("scan-zip");
  static const bool filled = [] {
    write_zip(dir.file("folder.zip"), kFiles, art_file);
    write_zip(dir.file("many.zip"), kPackMembers,
              [](int) { return std::string("\x1b[0mx\r\n"); });
    return true;
  }();
  (void)filled;
  return dir;
}

// A folder of kFiles ANSI files, a few hundred bytes to a few KiB each; every
// other one ends with a SAUCE record.
const bench::TempDir& folder() {
  static const bench::TempDir dir("scan");
  static const bool filled = [] {
    for (int i = 0; i < kFiles; ++i) {
      bench::write_file(dir.file(member_name(i)), art_file(i));
    }
    return true;
  }();
  (void)filled;
  return dir;
}

bool ends_with_ans(const char* name) {
  const size_t n = std::strlen(name);
  if (n < 4 || name[n - 4] != '.') return false;
  const char* ext = name + n - 3;
  return (ext[0] | 0x20) == 'a' && (ext[1] | 0x20) == 'n' &&
         (ext[2] | 0x20) == 's';
}

// Returns the number of ANSI files seen and counts records in `records`.
int floor_scan(const char* dir_name, int* records) {
  DIR* dir = ::opendir(dir_name);
  if (dir == nullptr) return 0;
  const int dir_fd = ::dirfd(dir);
  int ansi = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    struct stat st;
    if (::fstatat(dir_fd, entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
      continue;
    if (!ends_with_ans(entry->d_name)) continue;
    ++ansi;
    const int fd = ::openat(dir_fd, entry->d_name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    if (::fstat(fd, &st) == 0 && st.st_size >= 128 &&
        ::lseek(fd, st.st_size - 128, SEEK_SET) >= 0) {
      char byte = 0;
      bool found = true;
      for (char expected : {'S', 'A', 'U'}) {
        if (::read(fd, &byte, 1) != 1 || byte != expected) {
          found = false;
          break;
        }
      }
      if (found) {
        char fields[35];
        found = ::read(fd, fields, 4) == 4 && ::read(fd, fields, 35) == 35 &&
                ::read(fd, fields, 20) == 20;
      }
      if (found) ++*records;
    }
    ::close(fd);
  }
  ::closedir(dir);
  return ansi;
}

void BM_ScanFloor(benchmark::State& state) {
  const std::string& dir = folder().path();
  int ansi = 0, records = 0;
  for (auto _ : state) {
    records = 0;
    ansi = floor_scan(dir.c_str(), &records);
    benchmark::DoNotOptimize(ansi);
  }
  if (ansi != kFiles || records != kFiles / 2)
    state.SkipWithError("the floor loop did not see every file");
  state.counters["files"] = ansi;
}

void BM_Scanfiles(benchmark::State& state) {
  const std::string& dir = folder().path();
  pc::Machine machine;
  pc::Machine::make_current(&machine);
  pc::_fmode = pc::O_BINARY_MODE;  // as the program sets it at start-up
  int16_t tottal = 0;
  for (auto _ : state) {
    machine.files.set_source(
        pc::make_directory_source(dir));  // a fresh view: listed again
    tottal = catalogue::scanfiles();
    benchmark::DoNotOptimize(tottal);
  }
  pc::Machine::make_current(nullptr);
  int titled = 0;
  for (int i = 0; i < tottal; ++i) titled += catalogue::ansi[i].disc[0] == 'T';
  if (tottal != kFiles || titled != kFiles / 2)
    state.SkipWithError("the scan did not list every file");
  state.counters["files"] = tottal;
}

// From the pack's opening to the end of the scan, as the program starts on
// a pack.
void scan_zip(benchmark::State& state, const char* pack, int expected) {
  const std::string file = packs().file(pack);
  pc::Machine machine;
  pc::Machine::make_current(&machine);
  pc::_fmode = pc::O_BINARY_MODE;
  int16_t tottal = 0;
  for (auto _ : state) {
    std::string error;
    std::unique_ptr<pc::DosSource> source = pc::make_zip_source(file, &error);
    if (!source) {
      state.SkipWithError(error.c_str());
      break;
    }
    machine.files.set_source(std::move(source));
    tottal = catalogue::scanfiles();
    benchmark::DoNotOptimize(tottal);
  }
  machine.files.set_source(nullptr);
  pc::Machine::make_current(nullptr);
  if (tottal != expected) state.SkipWithError("the scan missed members");
  state.counters["files"] = tottal;
}

void BM_ScanZip(benchmark::State& state) {
  scan_zip(state, "folder.zip", kFiles);
}

// Classic counters stop the catalogue at 32,767; the pack is read whole.
void BM_ScanBigZip(benchmark::State& state) {
  scan_zip(state, "many.zip", 32767);
}

// Medians of five repetitions, the ratio taken between the medians.
BENCHMARK(BM_ScanFloor)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Scanfiles)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ScanZip)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ScanBigZip)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  // As packview sets it at start-up, so that the zip headers' times are
  // converted without the C library reading /etc/localtime again each time.
  if (std::getenv("TZ") == nullptr) ::setenv("TZ", ":/etc/localtime", 0);
  folder();  // made before any timing
  packs();
  bench::Collector collector;
  bench::run_benchmarks(argc, argv, &collector);
  std::printf("\n");
  const bench::Result* floor = collector.find("BM_ScanFloor");
  const bench::Result* scan = collector.find("BM_Scanfiles");
  if (floor != nullptr)
    bench::figure("scan floor, 10000 files (syscalls only)",
                  floor->seconds * 1e3, "ms");
  if (scan != nullptr)
    bench::figure("scanfiles, 10000 files", scan->seconds * 1e3, "ms");
  if (floor != nullptr && scan != nullptr) {
    const double ratio = scan->seconds / floor->seconds;
    bench::figure("scanfiles / floor", ratio, "x", "<= 1.5x", ratio <= 1.5);
  }
  const bench::Result* zip = collector.find("BM_ScanZip");
  if (zip != nullptr) {
    bench::figure("zip open and scan, 10000 members", zip->seconds * 1e3, "ms");
    if (scan != nullptr) {
      const double ratio = zip->seconds / scan->seconds;
      bench::figure("zip / folder scan", ratio, "x", "<= 5x", ratio <= 5);
    }
  }
  const bench::Result* big = collector.find("BM_ScanBigZip");
  if (big != nullptr) {
    bench::figure("zip open and scan, 65535 members", big->seconds * 1e3, "ms",
                  "< 1000 ms", big->seconds < 1);
  }
  return 0;
}
