/*
 * Runs the packview binary as a child on a key script and turns the frame log it leaves, one JSON
 * object a line, into structures that tests can inspect. A run writes the script to a temporary
 * folder, waits for the child to end, then hands the log to a reader callback. The standard reader
 * decodes the hex cell rows and checks the frame order as it goes. A separate helper lists a
 * folder through the DOS file view, which gives tests the menu order to expect.
 */
#include "tests/support/headless_run.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <stdexcept>

#include "platform/dos_files.h"
#include "platform/pc.h"
#include "services/folder_source.h"
#include "tests/support/build_paths.h"
#include "tests/support/child_process.h"

namespace headless_run {

// Each row must hold exactly 320 hex digits, so the buffer sized here is filled to its end; a row
// of another length throws.
std::vector<uint8_t> hex_rows(const Json& rows) {
  std::vector<uint8_t> bytes(rows.array.size() * kRowBytes);
  uint8_t* out = bytes.data();
  for (const Json& row : rows.array) {
    const std::string& h = row.string;
    if (h.size() != 2 * kRowBytes) throw std::runtime_error("bad cells row");
    const char* in = h.data();
    for (int i = 0; i < kRowBytes; ++i, in += 2) {
      unsigned value = 0;
      const auto [end, error] = std::from_chars(in, in + 2, value, 16);
      // from_chars can stop early without an error: "4G" gives 4 with the end one character in,
      // and only the end check rejects it.
      if (error != std::errc() || end != in + 2) {
        throw std::runtime_error("bad cells row");
      }
      *out++ = static_cast<uint8_t>(value);
    }
  }
  return bytes;
}

Final final_of(const Json& j) {
  Final f;
  f.status = j["exit"].as_int();
  f.cursor = {j["cursor"][0].as_int(), j["cursor"][1].as_int()};
  f.cursor_visible = j["cursor_visible"].boolean;
  f.cells = hex_rows(j["cells"]);
  return f;
}

// A log that cannot be opened yields no lines and leaves `run` as it was.
void read_log(const fs::path& path, RunResult& run) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    const Json j = parse_json(line);
    if (j.has("exit")) {
      run.final = final_of(j);
      continue;
    }
    Frame f;
    f.number = j["frame"].as_int();
    f.start = j["start"].as_int();
    f.scan = j["scan"].as_int();
    if (j["cursor"].kind == Json::Kind::kArray) {
      f.cursor =
          std::make_pair(j["cursor"][0].as_int(), j["cursor"][1].as_int());
    }
    for (const Json& d : j["dac"].array) f.dac.push_back(d.string);
    f.cells = hex_rows(j["cells"]);
    // The extra rows follow the first ones in the same buffer, so ch() and attr() reach them with
    // the same arithmetic; 1280 extra bytes make more_rows 8.
    if (j.has("more_cells")) {
      const std::vector<uint8_t> more = hex_rows(j["more_cells"]);
      f.cells.insert(f.cells.end(), more.begin(), more.end());
      f.more_rows = static_cast<int>(more.size() / kRowBytes);
    }
    f.blink = j["blink"].boolean;
    if (j.has("font")) {
      f.font = j["font"].string;
      f.cell_height = j["cell_height"].as_int();
    }
    if (j.has("dot_width")) f.dot_width = j["dot_width"].as_int();
    f.stretched = j.has("stretched") && j["stretched"].boolean;
    if (j.has("graphics")) {
      f.graphics = {j["graphics"][0].as_int(), j["graphics"][1].as_int()};
      f.pixels = j["pixels"].string;
    }
    if (j.has("tone")) f.tone = j["tone"].as_int();
    if (j.has("rgb")) {
      for (const Json& row : j["rgb"].array) f.rgb.push_back(row.string);
    }
    // Numbers must run 1, 2, 3 without a gap, because RunResult::frame(n) takes frames[n - 1].
    if (f.number != static_cast<int>(run.frames.size()) + 1) {
      throw std::runtime_error("frame numbers out of order");
    }
    run.frames.push_back(std::move(f));
  }
}

RunResult run_packview_reading(
    const fs::path& pack, const std::string& keys,
    const std::vector<std::string>& extra, unsigned guard_seconds,
    const std::function<void(const fs::path&, RunResult&)>& read) {
  TempDir work;
  const fs::path keys_file = work / "keys.txt";
  const fs::path log_file = work / "frames.jsonl";
  const fs::path err_file = work / "stderr.txt";
  write_bytes(keys_file, keys);

  std::vector<std::string> args = {PACKVIEW_BINARY, "--backend=headless",
                                   "--keys",        keys_file.string(),
                                   "--frame-log",   log_file.string()};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(pack.string());

  RunResult run;
  // The child has ended by the time this returns, so its log and error text are complete when
  // read.
  run.status = test_support::run_to_end(std::move(args),
                                        {err_file.string(), guard_seconds});
  run.stderr_text = read_text(err_file);
  read(log_file, run);
  return run;
}

RunResult run_packview(const fs::path& pack, const std::string& keys,
                       const std::vector<std::string>& extra) {
  return run_packview_reading(pack, keys, extra, 0, read_log);
}

std::vector<Listed> expected_catalogue(const fs::path& pack) {
  pc::DosFiles files;
  files.set_source(pc::make_directory_source(pack.string()));
  std::vector<Listed> list;
  const char* patterns[] = {"*.ANS", "*.BIN"};
  for (int kind = 0; kind < 2; ++kind) {
    pc::ffblk blk{};
    // The pattern's index doubles as the entry's kind, and a result of 0 means that `blk` holds
    // another match.
    for (int done = files.findfirst(patterns[kind], &blk, pc::FA_NORMAL);
         done == 0; done = files.findnext(&blk)) {
      list.push_back({std::string(blk.ff_name), kind});
    }
  }
  return list;
}

// What a menu list row shows for an entry's name: up to the first point, at
// most eight characters.
std::string base_name(const std::string& name) {
  // Without a point, find gives npos and the minimum is 8. "LONGNAME1.ANS" gives "LONGNAME", and
  // ".ANS" gives an empty name.
  return name.substr(0, std::min(name.find('.'), size_t{8}));
}

}  // namespace headless_run
