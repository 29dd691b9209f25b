#include "host/batch_export.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "art/loaded_art.h"
#include "host/export.h"
#include "platform/dos_names.h"
#include "platform/printable.h"
#include "platform/render/renderer.h"
#include "services/host_files.h"
#include "services/output_file.h"
#include "services/work_share.h"
#include "services/zip_source.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// Set by SIGINT, SIGTERM or SIGHUP while a batch runs: no picture is begun
// after it, and those under way are finished, so that every picture under
// its real name is whole. A signal handler can reach nothing else.
volatile std::sig_atomic_t interrupted = 0;

extern "C" void note_interruption(int) { interrupted = 1; }

// Installs the handler for the length of a batch.
class InterruptionScope {
 public:
  InterruptionScope() {
    interrupted = 0;
    struct sigaction action {};
    action.sa_handler = note_interruption;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < kSignals.size(); ++i)
      ::sigaction(kSignals[i], &action, &previous_[i]);
  }
  ~InterruptionScope() {
    for (size_t i = 0; i < kSignals.size(); ++i)
      ::sigaction(kSignals[i], &previous_[i], nullptr);
  }

 private:
  static constexpr std::array<int, 3> kSignals = {SIGINT, SIGTERM, SIGHUP};
  std::array<struct sigaction, 3> previous_{};
};

// The pieces a folder or pack gives: those of every format packview reads,
// but for .TXT files, a pack's documents rather than its art (.ASC, .NFO and
// .DIZ are the text forms that groups draw in).
bool is_art_name(const std::string& name) {
  const std::optional<art::ArtKind> kind = art::kind_for_name(name);
  if (!kind) return false;
  const size_t dot = name.rfind('.');
  std::string extension = name.substr(dot + 1);
  for (char& c : extension) c = pc::dos_upper(c);
  return extension != "TXT";
}

std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// A pack as the modern menu shows it: its folders and the packs within it
// each a source of their own, all read under one lock.
struct Pack {
  std::vector<std::unique_ptr<pc::DosSource>> sources;
  std::mutex lock;  // the sources are read by one thread at a time
};

struct Job {
  std::string shown;  // the input, for messages
  std::string file;   // a host file; empty for a member of `pack`
  Pack* pack = nullptr;
  pc::DosSource* source = nullptr;  // of `pack`: the folder holding it
  std::string pack_file;            // the pack's host file, for a member
  std::string member;
  std::string out;
  int64_t bytes = 0;  // its size, to start the largest first
};

enum class Outcome { kWritten, kFailed, kAlreadyThere, kNotDone };

struct Result {
  Outcome outcome = Outcome::kNotDone;
  std::string why;
};

// Why a host file the export could not load does not load.
std::string why_file_unreadable(const std::string& file) {
  struct stat st;
  if (::stat(file.c_str(), &st) != 0) return pc::error_text(errno);
  if (S_ISDIR(st.st_mode)) return "is a folder";
  if (!S_ISREG(st.st_mode)) return "not an ordinary file";
  return "cannot be opened";
}

// The jobs of every input, with what could not even be listed.
struct Plan {
  std::vector<Job> jobs;
  std::set<FileIdentity> inputs;  // every file read: no picture replaces one
  std::vector<std::pair<std::string, std::string>> failures;  // shown, why
  int not_art = 0;
  std::vector<std::unique_ptr<Pack>> packs;
};

void add_pack(const std::string& zip, const std::string& out_dir, Plan* plan);

// A pack's pictures go in a folder of their own, named as the pack without
// its extension, so that packs holding the same names do not collide.
std::string pack_folder(const std::string& out_dir, const std::string& zip) {
  return (fs::path(without_trailing_slashes(out_dir)) / fs::path(zip).stem())
      .string();
}

void add_folder(const std::string& dir, const std::string& out_dir,
                Plan* plan) {
  std::error_code ec;
  fs::recursive_directory_iterator it(
      dir, fs::directory_options::skip_permission_denied, ec);
  if (ec) {
    plan->failures.emplace_back(dir, ec.message());
    return;
  }
  std::vector<Job> found;
  std::vector<std::string> packs;
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) {
      plan->failures.emplace_back(dir, ec.message());
      break;
    }
    const std::string name = it->path().filename().string();
    // Hidden files and folders stay hidden, as in the viewer.
    if (name.empty() || name[0] == '.') {
      if (it->is_directory(ec)) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file(ec)) continue;
    if (pc::is_zip_name(name)) {
      packs.push_back(it->path().string());
      continue;
    }
    if (!is_art_name(name)) {
      ++plan->not_art;
      continue;
    }
    const std::string relative = it->path().lexically_relative(dir).string();
    Job job;
    job.shown = it->path().string();
    job.file = job.shown;
    job.out = picture_path(out_dir, relative);
    job.bytes = static_cast<int64_t>(it->file_size(ec));
    found.push_back(std::move(job));
  }
  std::sort(found.begin(), found.end(),
            [](const Job& a, const Job& b) { return a.file < b.file; });
  for (Job& job : found) plan->jobs.push_back(std::move(job));
  std::sort(packs.begin(), packs.end());
  for (const std::string& zip : packs) {
    const fs::path relative = fs::path(zip).lexically_relative(dir);
    add_pack(zip, (fs::path(out_dir) / relative.parent_path()).string(), plan);
  }
}

// Packs within packs are entered this deep at most, as in the viewer.
constexpr int kMostPackLevels = 32;

// Every piece of a pack's folder `source`, and those of the folders and
// packs within it: its pictures under `out_dir`.
void add_pack_folder(Pack* pack, pc::DosSource* source,
                     const std::string& prefix, const std::string& zip,
                     const std::string& out_dir, int level, Plan* plan) {
  std::vector<pc::DosLongEntry> entries = source->list_long();
  std::sort(entries.begin(), entries.end(),
            [](const pc::DosLongEntry& a, const pc::DosLongEntry& b) {
              return a.name < b.name;
            });
  for (const pc::DosLongEntry& entry : entries) {
    const std::string here = prefix + entry.name;
    // A member's picture stays inside the output folder, whatever the
    // pack's directory says.
    if (entry.name.empty() || entry.name == "." || entry.name == ".." ||
        entry.name.find('/') != std::string::npos) {
      plan->failures.emplace_back(here, "a name that is not a plain file name");
      continue;
    }
    if (entry.kind != pc::DosLongKind::kFile) {
      if (level + 1 >= kMostPackLevels) {
        plan->failures.emplace_back(here, "packs within packs too deep");
        continue;
      }
      std::string why;
      std::unique_ptr<pc::DosSource> inner = source->enter(entry.name, &why);
      if (!inner) {
        plan->failures.emplace_back(here,
                                    why.empty() ? "cannot be entered" : why);
        continue;
      }
      pc::DosSource* const entered = inner.get();
      pack->sources.push_back(std::move(inner));
      const std::string folder =
          entry.kind == pc::DosLongKind::kPack
              ? pack_folder(out_dir, entry.name)
              : (fs::path(out_dir) / entry.name).string();
      add_pack_folder(pack, entered, here + "/", zip, folder, level + 1, plan);
      continue;
    }
    if (!is_art_name(entry.name)) {
      ++plan->not_art;
      continue;
    }
    Job job;
    job.shown = here;
    job.pack = pack;
    job.source = source;
    job.pack_file = zip;
    job.member = entry.name;
    job.out = picture_path(out_dir, entry.name);
    job.bytes = entry.size;
    plan->jobs.push_back(std::move(job));
  }
}

void add_pack(const std::string& zip, const std::string& out_dir, Plan* plan) {
  auto pack = std::make_unique<Pack>();
  std::string error;
  std::unique_ptr<pc::DosSource> top = pc::make_zip_tree_source(zip, &error);
  if (!top) {
    plan->failures.emplace_back(zip, error);
    return;
  }
  pc::DosSource* const source = top.get();
  pack->sources.push_back(std::move(top));
  add_pack_folder(pack.get(), source, zip + ":", zip, pack_folder(out_dir, zip),
                  0, plan);
  plan->packs.push_back(std::move(pack));
}

Plan plan_batch(const BatchExport& batch, const std::string& out_dir) {
  Plan plan;
  for (const std::string& input : batch.inputs) {
    std::error_code ec;
    if (fs::is_directory(input, ec)) {
      add_folder(without_trailing_slashes(input), out_dir, &plan);
    } else if (pc::is_zip_name(input)) {
      add_pack(input, out_dir, &plan);
    } else {
      // A file named on the command line is exported whatever its name.
      Job job;
      job.shown = input;
      job.file = input;
      job.out = picture_path(out_dir, fs::path(input).filename().string());
      std::error_code size_ec;
      job.bytes = static_cast<int64_t>(fs::file_size(input, size_ec));
      plan.jobs.push_back(std::move(job));
    }
  }
  return plan;
}

// One line on a terminal, redrawn at most ten times a second.
class Progress {
 public:
  Progress(size_t total, bool shown) : total_(total), shown_(shown) {}

  void one_done() {
    const size_t done = ++done_;
    if (!shown_) return;
    std::unique_lock<std::mutex> hold(lock_, std::try_to_lock);
    if (!hold.owns_lock()) return;
    const auto now = std::chrono::steady_clock::now();
    if (done < total_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    std::fprintf(stderr, "\rpackview: exporting %zu of %zu", done, total_);
    std::fflush(stderr);
  }

  void clear() {
    if (!shown_) return;
    std::lock_guard<std::mutex> hold(lock_);
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
  }

 private:
  size_t total_;
  bool shown_;
  std::atomic<size_t> done_{0};
  std::mutex lock_;
  std::chrono::steady_clock::time_point last_{};
};

Result run_job(const Job& job, const pc::render::RendererPair& renderers,
               const pc::BackendSettings& settings, const BatchExport& batch,
               const std::set<FileIdentity>& inputs, pc::WorkShare* share,
               ArtFile* art) {
  struct stat st;
  if (!batch.force && ::lstat(job.out.c_str(), &st) == 0)
    return {Outcome::kAlreadyThere, {}};
  if (job.pack) {
    std::lock_guard<std::mutex> hold(job.pack->lock);
    const std::unique_ptr<pc::DosStream> stream = job.source->open(job.member);
    if (!stream) {
      std::string why = job.source->why_unreadable(job.member);
      return {Outcome::kFailed, why.empty() ? "cannot be unpacked" : why};
    }
    load_art_stream(job.member, *stream, batch.mode, art);
  } else if (!load_art_file(job.file, art, batch.mode)) {
    return {Outcome::kFailed, why_file_unreadable(job.file)};
  }
  // A file that is not what its format says gives no picture, as the
  // export of that one file gives none.
  if (art->unreadable)
    return {Outcome::kFailed,
            art->notice.empty() ? "cannot be read as its format" : art->notice};
  // By whatever path, a link or another name, no picture replaces a file
  // this run reads.
  const std::optional<FileIdentity> target = file_identity(job.out);
  if (target && inputs.count(*target) > 0)
    return {Outcome::kFailed, "its picture " + pc::printable(job.out) +
                                  " is a file this export reads"};
  std::string why_not;
  const art::Look look = look_of(*art, settings);
  const pc::render::Renderer* renderer =
      renderers.get(look.cell_width == 9, &why_not);
  if (!renderer) return {Outcome::kFailed, why_not};
  PictureOptions options;
  options.thumbnail_width = batch.thumbnail_width;
  options.source = job.pack ? job.pack_file : job.file;
  options.threads = share;
  if (!write_art_picture(*art, look, *renderer, job.out, options, &why_not))
    return {Outcome::kFailed, why_not};
  return {Outcome::kWritten, {}};
}

}  // namespace

std::optional<FileIdentity> file_identity(const std::string& path) {
  struct stat st;
  if (path.empty() || path == "-" || ::stat(path.c_str(), &st) != 0)
    return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino};
}

bool is_batch_export(const std::vector<std::string>& inputs,
                     const std::string& out) {
  if (inputs.size() != 1) return true;
  if (!out.empty() && out.back() == '/') return true;
  std::error_code ec;
  return fs::is_directory(inputs[0], ec) || pc::is_zip_name(inputs[0]) ||
         fs::is_directory(out, ec);
}

std::string picture_path(const std::string& out_dir,
                         const std::string& relative) {
  return (fs::path(without_trailing_slashes(out_dir)) / relative).string() +
         ".png";
}

int export_batch(const BatchExport& batch,
                 const pc::BackendSettings& settings) {
  const InterruptionScope interruption;
  std::string why_not;
  pc::render::RenderSettings look = pc::render::render_settings(settings);
  look.files = &pc::posix_host_files();  // the fonts are the host's files
  const std::unique_ptr<pc::render::RendererPair> renderers =
      pc::render::RendererPair::create(look, &why_not);
  if (!renderers) {
    std::cerr << "packview: " << why_not << '\n';
    return 1;
  }
  const std::string out_dir = without_trailing_slashes(batch.out_dir);
  Plan plan = plan_batch(batch, out_dir);
  for (const Job& job : plan.jobs) {
    const std::optional<FileIdentity> input =
        file_identity(job.pack ? job.pack_file : job.file);
    if (input) plan.inputs.insert(*input);
  }

  // Two inputs giving one picture name: the first keeps it.
  std::vector<Result> results(plan.jobs.size());
  std::map<std::string, size_t> owner;
  for (size_t i = 0; i < plan.jobs.size(); ++i) {
    const auto [at, fresh] = owner.emplace(plan.jobs[i].out, i);
    if (!fresh) {
      results[i] = {Outcome::kFailed,
                    "its picture " + pc::printable(plan.jobs[i].out) +
                        " is also that of " +
                        pc::printable(plan.jobs[at->second].shown)};
    }
  }
  // The folders the pictures go in, made before any thread starts.
  std::map<std::string, std::string> folder_errors;
  for (size_t i = 0; i < plan.jobs.size(); ++i) {
    if (results[i].outcome != Outcome::kNotDone) continue;
    const std::string folder =
        fs::path(plan.jobs[i].out).parent_path().string();
    auto found = folder_errors.find(folder);
    if (found == folder_errors.end()) {
      std::error_code ec;
      if (!folder.empty()) fs::create_directories(folder, ec);
      found = folder_errors.emplace(folder, ec ? ec.message() : "").first;
    }
    if (!found->second.empty()) {
      results[i] = {Outcome::kFailed, "cannot make the folder " +
                                          pc::printable(folder) + ": " +
                                          found->second};
    }
  }

  size_t threads = batch.threads > 0
                       ? static_cast<size_t>(batch.threads)
                       : std::max(1u, std::thread::hardware_concurrency());
  // Threads beyond the pieces help compress them, up to one a core.
  threads = std::max<size_t>(
      1, std::min<size_t>(
             threads, std::max<size_t>(plan.jobs.size(),
                                       std::thread::hardware_concurrency())));
  Progress progress(plan.jobs.size(), ::isatty(STDERR_FILENO) == 1);
  // The largest pieces start first, so that no thread is left drawing a
  // tall one at the end while the others wait.
  std::vector<size_t> order(plan.jobs.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return plan.jobs[a].bytes > plan.jobs[b].bytes;
  });
  // Each picture is drawn by the thread that takes its piece. Once a thread
  // finds no piece left it compresses the parts of the pictures still being
  // drawn, so that a large piece is finished by every thread however late
  // it comes; while every thread has a piece, each compresses its own, and
  // the parts in hand stay about one a thread.
  pc::WorkShare share(threads);
  std::atomic<size_t> next{0};
  auto work = [&] {
    ArtFile art;  // one buffer a thread, reused
    for (size_t n; !interrupted && (n = next++) < order.size();) {
      const size_t i = order[n];
      if (results[i].outcome == Outcome::kNotDone)
        results[i] = run_job(plan.jobs[i], *renderers, settings, batch,
                             plan.inputs, &share, &art);
      progress.one_done();
    }
    share.retire();
  };
  std::vector<std::thread> pool;
  for (size_t t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& thread : pool) thread.join();
  progress.clear();

  size_t written = 0, failed = plan.failures.size(), already = 0, not_done = 0;
  // Reasons may hold a name too (a damaged pack's): each is made
  // printable as the names are.
  for (const auto& [shown, why] : plan.failures) {
    std::cerr << "packview: cannot export " << pc::printable(shown) << ": "
              << pc::printable(why) << '\n';
  }
  for (size_t i = 0; i < plan.jobs.size(); ++i) {
    switch (results[i].outcome) {
      case Outcome::kWritten:
        ++written;
        break;
      case Outcome::kAlreadyThere:
        ++already;
        break;
      case Outcome::kNotDone:
        ++not_done;
        break;
      case Outcome::kFailed:
        ++failed;
        std::cerr << "packview: cannot export "
                  << pc::printable(plan.jobs[i].shown) << ": "
                  << pc::printable(results[i].why) << '\n';
        break;
    }
  }
  std::cout << "packview: " << written << " written, " << failed << " failed, "
            << already + plan.not_art << " skipped (" << already
            << " already there, " << plan.not_art << " not art)";
  if (not_done > 0) std::cout << ", " << not_done << " not done: interrupted";
  std::cout << '\n' << std::flush;
  if (interrupted) return 130;
  // A summary lost on a full disk or a closed pipe is a failure too.
  if (!std::cout) {
    std::cerr << "packview: cannot write standard output\n";
    return 1;
  }
  return failed > 0 ? 1 : 0;
}

}  // namespace host
