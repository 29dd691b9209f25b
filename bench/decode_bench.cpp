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
#include "art/loaded_art.h"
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

// The loaders of the other formats, each through art::load on files of its
// own kind: made-up pieces in the manner of real ones, and the corpus's
// files of that kind when it is there. Every byte handed over counts.
struct FormatSet {
  const char* name;
  art::ArtKind kind;
  std::vector<std::string> files;
  size_t bytes = 0;
};

std::string little16(int v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
std::string big32(uint32_t v) {
  return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 8), static_cast<char>(v)};
}

// Cells of shaded blocks in a few colours, a colour kept for a few cells.
std::string made_up_cells(uint32_t seed, size_t count) {
  static constexpr uint8_t kGlyphs[] = {0xDB, 0xDC, 0xDF, 0xB0,
                                        0xB1, 0xB2, ' ',  0xC4};
  bench::Random random(seed);
  std::string cells;
  uint8_t attr = 0x07;
  for (size_t i = 0; i < count; ++i) {
    if (random.below(4) == 0) attr = static_cast<uint8_t>(random.below(256));
    cells += static_cast<char>(kGlyphs[random.below(8)]);
    cells += static_cast<char>(attr);
  }
  return cells;
}

std::string made_up_xbin(uint32_t seed, bool compressed) {
  const int width = 80, height = 500;
  std::string out = "XBIN\x1a" + little16(width) + little16(height) + '\x10' +
                    static_cast<char>(compressed ? 0x0F : 0x0B);
  out += std::string(48, '\x15') + std::string(256 * 16, '\x3c');
  const std::string cells = made_up_cells(seed, size_t{width} * height);
  if (!compressed) return out + cells;
  // Runs of every type, of 1 to 12 cells.
  bench::Random random(seed);
  for (size_t i = 0; i < cells.size();) {
    const size_t left = (cells.size() - i) / 2;
    const int count = static_cast<int>(
        std::min<size_t>(left, 1 + static_cast<size_t>(random.below(12))));
    const int type = random.below(4);
    out += static_cast<char>(type << 6 | (count - 1));
    const char* run = cells.data() + i;
    if (type == 1) out += run[0];  // one character, then the attributes
    if (type == 2) out += run[1];  // one attribute, then the characters
    if (type == 3) out.append(run, 2);
    for (int k = 0; type != 3 && k < count; ++k) {
      if (type != 2) out += run[2 * k + (type == 1 ? 1 : 0)];
      if (type == 0) out += run[2 * k + 1];
      if (type == 2) out += run[2 * k];
    }
    i += 2 * static_cast<size_t>(count);
  }
  return out;
}

std::string made_up_adf(uint32_t seed) {
  return '\x01' + std::string(192, '\x2a') + std::string(4096, '\x18') +
         made_up_cells(seed, 80 * 500);
}

// Cells with packed runs of blanks among them, and the font and palette.
std::string made_up_idf(uint32_t seed) {
  std::string out = std::string(
                        "\x04"
                        "1.4") +
                    little16(0) + little16(0) + little16(79) + little16(499);
  bench::Random random(seed);
  const std::string cells = made_up_cells(seed, 80 * 400);
  for (size_t i = 0; i < cells.size(); i += 2) {
    if (random.below(16) == 0) {
      out +=
          std::string("\x01\x00", 2) + little16(1 + random.below(20)) + " \x07";
    } else {
      out.append(cells, i, 2);
    }
  }
  return out + std::string(4096, '\x18') + std::string(48, '\x15');
}

// Characters with a new colour from a piece's 64 every few, now and then
// both colours, and a move at each row's start.
std::string made_up_tundra(uint32_t seed) {
  bench::Random random(seed);
  std::vector<uint32_t> colours(64);
  for (uint32_t& rgb : colours) rgb = random.next() & 0xFFFFFF;
  std::string out = "\x18TUNDRA24";
  for (int row = 0; row < 500; ++row) {
    out += '\x01' + big32(static_cast<uint32_t>(row)) + big32(0);
    for (int col = 0; col < 80; ++col) {
      const char ch = static_cast<char>(0xB0 + random.below(4));
      const int pick = random.below(8);
      const uint32_t rgb = colours[random.below(64)];
      if (pick == 0) {
        out += '\x06';
        out += ch;
        out += big32(rgb) + big32(colours[random.below(64)]);
      } else if (pick < 3) {
        out += '\x02';
        out += ch;
        out += big32(rgb);
      } else {
        out += ch;
      }
    }
  }
  return out;
}

// Lines of 79 characters with a colour code every few.
std::string made_up_pcboard(uint32_t seed) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  bench::Random random(seed);
  std::string out = "@CLS@";
  for (int row = 0; row < 500; ++row) {
    for (int col = 0; col < 79; ++col) {
      if (random.below(6) == 0) {
        out += "@X";
        out += kHex[random.below(8)];
        out += kHex[random.below(16)];
      }
      out += static_cast<char>(0xB0 + random.below(4));
    }
    out += "\r\n";
  }
  return out;
}

// Art in the manner of bench::escape_heavy_art, in Avatar's commands: a
// colour change before many runs of glyphs, now and then a repeat of blanks
// or a move.
std::string made_up_avatar(uint32_t seed) {
  bench::Random random(seed);
  std::string out = "\x0c";
  for (int row = 0; row < 500; ++row) {
    int col = 0;
    while (col < 79) {
      const int pick = random.below(16);
      if (pick < 7) {
        out += "\x16\x01";
        out += static_cast<char>(random.below(128));
      } else if (pick == 10 && col < 70) {
        const int skip = 1 + random.below(8);
        out += "\x19 ";
        out += static_cast<char>(skip);
        col += skip;
        continue;
      } else if (pick == 12) {
        out += "\x16\x08";
        out += static_cast<char>(std::min(row + 1, 255));
        out += static_cast<char>(col + 1);
      }
      const int run = 1 + random.below(6);
      for (int i = 0; i < run && col < 79; ++i, ++col)
        out += static_cast<char>(0xB0 + random.below(4));
    }
    out += "\r\n";
  }
  return out;
}

std::vector<FormatSet> format_sets() {
  std::vector<FormatSet> sets = {
      {"XBIN raw", art::ArtKind::kXbin, {}},
      {"XBIN compressed", art::ArtKind::kXbin, {}},
      {"ADF", art::ArtKind::kAdf, {}},
      {"IDF", art::ArtKind::kIdf, {}},
      {"TundraDraw", art::ArtKind::kTundra, {}},
      {"PCBoard", art::ArtKind::kPcboard, {}},
      {"Avatar", art::ArtKind::kAvatar, {}},
      {"plain text", art::ArtKind::kPlainText, {}},
  };
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    sets[0].files.push_back(made_up_xbin(seed, false));
    sets[1].files.push_back(made_up_xbin(seed, true));
    sets[2].files.push_back(made_up_adf(seed));
    sets[3].files.push_back(made_up_idf(seed));
    sets[4].files.push_back(made_up_tundra(seed));
    sets[5].files.push_back(made_up_pcboard(seed));
    sets[6].files.push_back(made_up_avatar(seed));
  }
  sets[7].files.push_back(bench::plain_text(398));
  // The corpus's files of each kind: XBIN ones by whether they are
  // compressed.
  const char* corpus = std::getenv("PACKVIEW_CORPUS");
  const std::filesystem::path dir =
      corpus != nullptr ? std::filesystem::path(corpus)
                        : std::filesystem::path(PACKVIEW_SOURCE_DIR) / ".." /
                              "shared" / "corpus";
  std::error_code ec;
  std::vector<std::filesystem::path> found;
  if (std::filesystem::is_directory(dir, ec)) {
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->is_regular_file(ec)) found.push_back(it->path());
    }
  }
  std::sort(found.begin(), found.end());
  for (const std::filesystem::path& path : found) {
    const std::optional<art::ArtKind> kind =
        art::kind_for_name(path.filename().string());
    if (!kind || art::is_classic_kind(*kind)) continue;
    std::string bytes = bench::read_text(path.string());
    if (bytes.empty()) continue;
    const bool compressed = bytes.size() > 10 && (bytes[10] & 0x04) != 0;
    for (size_t i = 0; i < sets.size(); ++i) {
      if (sets[i].kind != *kind) continue;
      if (*kind == art::ArtKind::kXbin && (i == 1) != compressed) continue;
      sets[i].files.push_back(bytes);
      break;
    }
  }
  for (FormatSet& set : sets)
    for (const std::string& file : set.files) set.bytes += file.size();
  return sets;
}

void load_set(benchmark::State& state, const FormatSet& set) {
  std::vector<uint8_t> art_buffer(art::kStandardArtBytes);
  for (auto _ : state) {
    for (const std::string& file : set.files) {
      art::AnsiState ansi;
      const art::LoadedArt loaded =
          art::load({reinterpret_cast<const uint8_t*>(file.data()), file.size(),
                     std::nullopt},
                    set.kind, art::DecoderMode::kStandard, ansi,
                    {art_buffer.data(), art_buffer.size()});
      benchmark::DoNotOptimize(loaded.last_row);
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * set.bytes));
}

std::string format_benchmark_name(const FormatSet& set) {
  return "load/" + std::string(set.name);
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
  const std::vector<FormatSet> formats = format_sets();
  for (const FormatSet& set : formats) {
    benchmark::RegisterBenchmark(
        format_benchmark_name(set).c_str(),
        [&set](benchmark::State& state) { load_set(state, set); })
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(0.1)
        ->Repetitions(9)
        ->ReportAggregatesOnly(true);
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
  for (const FormatSet& set : formats) {
    std::printf("input   %s: %zu files, %zu bytes\n", set.name,
                set.files.size(), set.bytes);
    const bench::Result* result = collector.find(format_benchmark_name(set));
    if (result == nullptr) continue;
    const double mb_s = result->counters.at("bytes_per_second") / 1e6;
    bench::figure("load " + std::string(set.name), mb_s, "MB/s", ">= 300 MB/s",
                  mb_s >= 300);
  }
  return 0;
}
