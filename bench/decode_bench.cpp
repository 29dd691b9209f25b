// Decoding speed: the in-memory decoders of art/ansi_decoder.h on plain text,
// on escape-heavy art (the demo pack's pieces, or made-up art when the pack
// is absent) and, when it is there, on the real art of the shared corpus.
// Throughput counts only the bytes a decoder really walks: a file is cut at
// its 0x1A and at the decoder's length limit, and a file that runs into the
// row limit counts up to the byte that reached it. The standard decoding is
// also run on exactly the bytes the classic one walks, for the ratio of
// their times.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "art/ansi_decoder.h"
#include "art/art.h"
#include "art/sauce.h"
#include "bench/bench_report.h"

namespace {

// Decodes `length` bytes from the state a program start gives into `art`
// (art_bytes of the decoder); returns the last row it reached.
using DecodeFunction = int16_t (*)(const uint8_t*, size_t, uint8_t*);
// The bytes of a file that a decoder walks, and the length it is handed
// for them; `art` is a scratch buffer of its art_bytes.
struct Walk {
  size_t walked = 0;
  size_t handed = 0;
};
using WalkFunction = Walk (*)(const std::string&, uint8_t*);

int16_t run_classic(const uint8_t* bytes, size_t length, uint8_t* art) {
  int16_t last_row = 0;
  art::AnsiState state;
  art::decode_classic(bytes, length, art, &last_row, &state);
  return last_row;
}

int16_t run_standard(const uint8_t* bytes, size_t length, uint8_t* art) {
  return art::decode_standard_file(bytes, length, art, art::kStandardArtBytes)
      .last_row;
}

// The shortest prefix of the first `length` bytes after which `reached`
// reports the row limit.
template <typename Reached>
size_t prefix_to_row_limit(size_t length, Reached reached) {
  size_t low = 0, high = length;
  while (low + 1 < high) {
    const size_t mid = low + (high - low) / 2;
    if (reached(mid)) {
      high = mid;
    } else {
      low = mid;
    }
  }
  return high;
}

// The classic decoding is handed the bytes it walks: up to the 0x1A, 65535
// of them, up to the byte that reaches row 399.
Walk walk_classic(const std::string& bytes, uint8_t* art) {
  size_t length = std::min(bytes.size(), art::kClassicMaxBytes);
  const size_t eof = bytes.find('\x1a');
  if (eof != std::string::npos) length = std::min(length, eof);
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  constexpr int16_t kLastRow = art::kArtRows - 1;
  if (run_classic(data, length, art) >= kLastRow) {
    length = prefix_to_row_limit(length, [&](size_t n) {
      return run_classic(data, n, art) >= kLastRow;
    });
  }
  return {length, length};
}

// The standard decoding is handed the whole file, as load_file hands it on,
// and finds the SAUCE record itself; it walks the art before the record (or
// the first 0x1A) up to the byte that reaches the last row of its grid at
// the record's width.
Walk walk_standard(const std::string& bytes, uint8_t* art) {
  const size_t handed = std::min(bytes.size(), art::kStandardMaxBytes);
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const art::SauceInfo sauce = art::read_sauce(data, handed);
  size_t length = std::min(handed, sauce.data_length);
  const size_t eof = bytes.find('\x1a');
  if (eof != std::string::npos) length = std::min(length, eof);
  const int width = art::sauce_ansi_width(sauce);
  const int16_t last_row = static_cast<int16_t>(
      std::min<size_t>(art::kStandardArtRows,
                       art::kStandardArtBytes / (2 * width)) -
      1);
  auto reached = [&](size_t n) {
    return art::decode_standard(data, n, width, art, art::kStandardArtBytes)
               .last_row >= last_row;
  };
  if (reached(length)) length = prefix_to_row_limit(length, reached);
  return {length, handed};
}

// The standard decoding handed exactly what the classic one walks.
Walk walk_classic_bytes(const std::string& bytes, uint8_t* /*art*/) {
  std::vector<uint8_t> classic_art(art::kArtBytes);
  return walk_classic(bytes, classic_art.data());
}

struct Decoder {
  const char* name;
  DecodeFunction decode;
  WalkFunction walk;
  size_t art_bytes;
};

// Every decoding mode, the classic one first: the others are measured against
// it. The standard mode runs on whole files, and again on the classic mode's
// bytes, where its time is held against the classic time (aim: at most 1.5
// times).
const Decoder kDecoders[] = {
    {"classic", run_classic, walk_classic, art::kArtBytes},
    {"standard", run_standard, walk_standard, art::kStandardArtBytes},
    {"standard (same bytes)", run_standard, walk_classic_bytes,
     art::kStandardArtBytes},
};
constexpr size_t kClassic = 0;
constexpr size_t kStandard = 1;
constexpr size_t kStandardSameBytes = 2;

struct Input {
  std::string name;  // file name, for the listing
  std::string bytes;
  // What each decoder of kDecoders goes through, and is handed.
  std::vector<Walk> walks;
};

struct InputSet {
  std::string name;
  std::string aim;  // empty: no aim
  double aim_mb_s = 0;
  std::vector<Input> inputs;
};

bool is_ansi_name(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  for (char& c : ext) c = static_cast<char>(std::toupper(c));
  return ext == ".ANS";
}

std::vector<Input> ansi_files_in(const std::filesystem::path& dir) {
  std::vector<Input> inputs;
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) return inputs;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec) || !is_ansi_name(it->path())) continue;
    Input input{it->path().lexically_relative(dir).string(),
                bench::read_text(it->path().string()),
                {}};
    if (!input.bytes.empty()) inputs.push_back(std::move(input));
  }
  std::sort(inputs.begin(), inputs.end(),
            [](const Input& a, const Input& b) { return a.name < b.name; });
  return inputs;
}

std::vector<InputSet> input_sets() {
  std::vector<InputSet> sets;

  InputSet plain{"plain text", ">= 1000 MB/s", 1000, {}};
  plain.inputs.push_back(
      {"398 lines of 79 characters", bench::plain_text(398), {}});
  sets.push_back(std::move(plain));

  InputSet art{"art", ">= 300 MB/s", 300, {}};
  art.inputs = ansi_files_in(std::filesystem::path(PACKVIEW_SOURCE_DIR) /
                             "examples" / "demo");
  if (!art.inputs.empty()) {
    art.name = "art (demo pack)";
  } else {
    art.name = "art (made up; no demo pack)";
    for (uint32_t seed = 1; seed <= 8; ++seed)
      art.inputs.push_back({"made-up piece " + std::to_string(seed),
                            bench::escape_heavy_art(seed, 60 + 30 * seed),
                            {}});
  }
  sets.push_back(std::move(art));

  const char* corpus = std::getenv("PACKVIEW_CORPUS");
  InputSet real{"real art (corpus)", "", 0, {}};
  real.inputs = ansi_files_in(corpus != nullptr
                                  ? std::filesystem::path(corpus)
                                  : std::filesystem::path(PACKVIEW_SOURCE_DIR) /
                                        ".." / "shared" / "corpus");
  if (!real.inputs.empty()) sets.push_back(std::move(real));
  return sets;
}

void decode_set(benchmark::State& state, const Decoder& decoder,
                const InputSet& set) {
  std::vector<uint8_t> art(decoder.art_bytes);
  const size_t which = static_cast<size_t>(&decoder - kDecoders);
  size_t bytes = 0;
  for (const Input& input : set.inputs) bytes += input.walks[which].walked;
  for (auto _ : state) {
    for (const Input& input : set.inputs) {
      const int16_t last_row =
          decoder.decode(reinterpret_cast<const uint8_t*>(input.bytes.data()),
                         input.walks[which].handed, art.data());
      benchmark::DoNotOptimize(last_row);
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["files"] = static_cast<double>(set.inputs.size());
}

std::string benchmark_name(const Decoder& decoder, const InputSet& set) {
  return "decode/" + std::string(decoder.name) + "/" + set.name;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<InputSet> sets = input_sets();
  for (InputSet& set : sets) {
    for (Input& input : set.inputs) {
      for (const Decoder& decoder : kDecoders) {
        std::vector<uint8_t> scratch(decoder.art_bytes);
        input.walks.push_back(decoder.walk(input.bytes, scratch.data()));
      }
    }
  }
  // Set by set, so that the runs that a ratio compares follow each other
  // and share the machine's load.
  for (const InputSet& set : sets) {
    for (const Decoder& decoder : kDecoders) {
      benchmark::RegisterBenchmark(benchmark_name(decoder, set).c_str(),
                                   [&decoder, &set](benchmark::State& state) {
                                     decode_set(state, decoder, set);
                                   })
          ->Unit(benchmark::kMicrosecond)
          ->MinTime(0.1)
          ->Repetitions(9)
          ->ReportAggregatesOnly(true);
    }
  }
  bench::Collector collector;
  bench::run_benchmarks(argc, argv, &collector);

  std::printf("\n");
  for (const InputSet& set : sets) {
    size_t total = 0, classic = 0, standard = 0;
    for (const Input& input : set.inputs) {
      total += input.bytes.size();
      classic += input.walks[kClassic].walked;
      standard += input.walks[kStandard].walked;
    }
    std::printf(
        "input   %s: %zu files, %zu bytes decoded (classic), %zu (standard) "
        "of %zu\n",
        set.name.c_str(), set.inputs.size(), classic, standard, total);
  }
  for (const Decoder& decoder : kDecoders) {
    const size_t which = static_cast<size_t>(&decoder - kDecoders);
    for (const InputSet& set : sets) {
      const bench::Result* result =
          collector.find(benchmark_name(decoder, set));
      if (result == nullptr) continue;
      const double mb_s = result->counters.at("bytes_per_second") / 1e6;
      const std::string name =
          "decode " + std::string(decoder.name) + ", " + set.name;
      if (which == kClassic && !set.aim.empty()) {
        bench::figure(name, mb_s, "MB/s", set.aim, mb_s >= set.aim_mb_s);
      } else {
        bench::figure(name, mb_s, "MB/s");
      }
      if (which != kStandardSameBytes) continue;
      // The same bytes through both decoders: how many times the classic
      // time the standard decoding takes.
      const bench::Result* classic =
          collector.find(benchmark_name(kDecoders[kClassic], set));
      if (classic == nullptr) continue;
      const double ratio = result->seconds / classic->seconds;
      bench::figure("standard/classic time, " + set.name, ratio, "x", "<= 1.5x",
                    ratio <= 1.5);
    }
  }
  return 0;
}
