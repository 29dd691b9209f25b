// Decoding speed: the in-memory decoders of art/ansi_decoder.h on plain text,
// on escape-heavy art (the demo pack's pieces, or made-up art when the pack
// is absent) and, when it is there, on the real art of the shared corpus.
// Throughput counts only the bytes a decoder really walks: a file is cut at
// its 0x1A and at the decoder's length limit, and a file that runs into the
// row limit counts up to the byte that reached it.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "art/ansi_decoder.h"
#include "art/art.h"
#include "bench/bench_report.h"

namespace {

using DecodeFunction = void (*)(const uint8_t*, size_t, uint8_t*, int16_t*,
                                art::AnsiState*);

struct Decoder {
  const char* name;
  DecodeFunction decode;
  size_t max_bytes;  // the most of a file that it decodes
  int16_t last_row;  // the row index at which it stops
};

// Every decoding mode, the classic one first: the others are measured against
// it on the same files (a second, standard mode aims at no more than 1.5
// times the classic mode's time). A new mode is one more row here.
const Decoder kDecoders[] = {
    {"classic", art::decode_classic, art::kClassicMaxBytes, art::kArtRows - 1},
};

struct Input {
  std::string name;  // file name, for the listing
  std::string bytes;
  // Bytes each decoder of kDecoders goes through.
  std::vector<size_t> walked;
};

struct InputSet {
  std::string name;
  std::string aim;  // empty: no aim
  double aim_mb_s = 0;
  std::vector<Input> inputs;
};

// Decodes `length` bytes from the state a program start gives.
int16_t decode_once(const Decoder& decoder, const uint8_t* bytes, size_t length,
                    std::vector<uint8_t>& art) {
  int16_t tottal_y = 0;
  art::AnsiState state;
  decoder.decode(bytes, length, art.data(), &tottal_y, &state);
  return tottal_y;
}

// How many bytes of `bytes` the decoder goes through before it stops.
size_t walked_bytes(const Decoder& decoder, const std::string& bytes,
                    std::vector<uint8_t>& art) {
  size_t length = std::min(bytes.size(), decoder.max_bytes);
  const size_t eof = bytes.find('\x1a');
  if (eof != std::string::npos) length = std::min(length, eof);
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  if (decode_once(decoder, data, length, art) < decoder.last_row) return length;
  // The row limit stopped it: the shortest prefix that reaches it.
  size_t low = 0, high = length;
  while (low + 1 < high) {
    const size_t mid = low + (high - low) / 2;
    if (decode_once(decoder, data, mid, art) >= decoder.last_row) {
      high = mid;
    } else {
      low = mid;
    }
  }
  return high;
}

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
                bench::read_file(it->path().string()),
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
  std::vector<uint8_t> art(art::kArtBytes);
  const size_t which = static_cast<size_t>(&decoder - kDecoders);
  size_t bytes = 0;
  for (const Input& input : set.inputs) bytes += input.walked[which];
  for (auto _ : state) {
    for (const Input& input : set.inputs) {
      int16_t tottal_y = 0;
      art::AnsiState ansi;
      decoder.decode(reinterpret_cast<const uint8_t*>(input.bytes.data()),
                     input.walked[which], art.data(), &tottal_y, &ansi);
      benchmark::DoNotOptimize(tottal_y);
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
  std::vector<uint8_t> scratch(art::kArtBytes);
  for (InputSet& set : sets) {
    for (Input& input : set.inputs) {
      for (const Decoder& decoder : kDecoders)
        input.walked.push_back(walked_bytes(decoder, input.bytes, scratch));
    }
  }
  for (const Decoder& decoder : kDecoders) {
    for (const InputSet& set : sets) {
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
    size_t total = 0, walked = 0;
    for (const Input& input : set.inputs) {
      total += input.bytes.size();
      walked += input.walked[0];
    }
    std::printf("input   %s: %zu files, %zu bytes decoded (classic) of %zu\n",
                set.name.c_str(), set.inputs.size(), walked, total);
  }
  for (const Decoder& decoder : kDecoders) {
    for (const InputSet& set : sets) {
      const bench::Result* result =
          collector.find(benchmark_name(decoder, set));
      if (result == nullptr) continue;
      const double mb_s = result->counters.at("bytes_per_second") / 1e6;
      const std::string name =
          "decode " + std::string(decoder.name) + ", " + set.name;
      if (&decoder == &kDecoders[0] && !set.aim.empty()) {
        bench::figure(name, mb_s, "MB/s", set.aim, mb_s >= set.aim_mb_s);
      } else {
        bench::figure(name, mb_s, "MB/s");
      }
      if (&decoder == &kDecoders[0]) continue;
      // The same files through the classic decoder: how many times slower,
      // byte for byte, this mode is.
      const bench::Result* classic =
          collector.find(benchmark_name(kDecoders[0], set));
      if (classic == nullptr) continue;
      const double ratio = classic->counters.at("bytes_per_second") /
                           result->counters.at("bytes_per_second");
      bench::figure(
          "classic/" + std::string(decoder.name) + " speed, " + set.name, ratio,
          "x", "<= 1.5x", ratio <= 1.5);
    }
  }
  return 0;
}
