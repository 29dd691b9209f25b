/*
 * Turns queued thumbnail requests into pictures on a pool of worker threads. A request waits in
 * two indexes that change together until a worker takes it, looks in the cache, and otherwise
 * decodes and draws the piece. The result goes on a finished list before the ready signal is
 * called, and the caller collects it with take_finished(). One mutex guards the queue, results and
 * counts, another guards the signal, and no thread here holds both at once.
 */
#include "host/thumbnail_maker.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include "host/export.h"
#include "platform/render/renderer.h"
#include "services/host_files.h"

namespace host {

namespace {

// The part after the last slash: "packs/a/b.ans" gives "b.ans", and a path without a slash comes
// back whole.
std::string name_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

class Maker final : public ThumbnailMaker {
 public:
  // Without `renderers`, they are made when the first picture is drawn.
  Maker(const ThumbnailMakerOptions& options,
        std::unique_ptr<pc::render::RendererPair> renderers)
      : settings_(options.settings),
        limits_(options.limits),
        renderers_(std::move(renderers)),
        cache_(options.cache),
        keeps_(!(options.cache.shared.empty() && options.cache.own.empty()) &&
               !options.settings.nine_dot && !options.settings.eight_dot &&
               !options.settings.aspect && !options.settings.no_aspect &&
               options.settings.font_file.empty()),
        workers_wanted_(options.workers > 0
                            ? options.workers
                            : static_cast<int>(std::max(
                                  1u, std::thread::hardware_concurrency()))),
        start_on_request_(options.start) {}

  // Queued requests are dropped, but a picture already being drawn is finished before its worker
  // sees stopping_. The joins must come before the members go, since the workers use them, and
  // destroying a joinable std::thread ends the program.
  ~Maker() override {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stopping_ = true;
      pending_.clear();
      order_.clear();
    }
    set_ready_signal(nullptr);  // the pictures under way finish unannounced
    wake_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }

  void request(const pc::ThumbnailRequest& request) override {
    {
      std::lock_guard<std::mutex> hold(lock_);
      const auto queued = pending_.find(request.id);
      // A second request for an id replaces the first. Its old key has to leave order_ while
      // pending_ still holds the old priority and order to build it from; a key left behind would
      // lead a worker to an id no longer in pending_.
      if (queued != pending_.end())
        order_.erase({queued->second.request.priority, queued->second.order,
                      request.id});
      // A replaced request goes behind its equals: with ids 1 and 2 queued as orders 0 and 1,
      // asking for 1 again gives it order 2, so 2 is drawn first.
      const uint64_t order = next_order_++;
      pending_[request.id] = {request, order};
      order_.emplace(request.priority, order, request.id);
      if (start_on_request_) start_workers();
    }
    wake_.notify_one();
  }

  std::vector<pc::ThumbnailResult> take_finished() override {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<pc::ThumbnailResult> finished;
    finished.swap(finished_);
    return finished;
  }

  // Requests a worker has already taken are not stopped; their results still reach
  // take_finished().
  void cancel_pending() override {
    std::lock_guard<std::mutex> hold(lock_);
    pending_.clear();
    order_.clear();
  }

  // Once it returns, the signal it replaced is never called again.
  void set_ready_signal(std::function<void()> signal) override {
    // Waits for a signal that is being called, so a signal must not call this itself: it would
    // wait for its own lock.
    std::lock_guard<std::mutex> hold(signal_lock_);
    ready_ = std::move(signal);
  }

  // The font's problem goes before the cache's notice, and the swap empties it so that it is said
  // once.
  std::string take_notice() override {
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (!font_problem_.empty()) {
        std::string notice;
        notice.swap(font_problem_);
        return notice;
      }
    }
    return cache_.take_notice();
  }

  void start() override {
    std::lock_guard<std::mutex> hold(lock_);
    start_workers();
  }

  ThumbnailCounts counts() const override {
    std::lock_guard<std::mutex> hold(lock_);
    return counts_;
  }

 private:
  struct Pending {
    pc::ThumbnailRequest request;
    uint64_t order = 0;  // of queueing, among equal priorities
  };

  // With the lock held.
  void start_workers() {
    // Later calls do nothing, so each request may call this.
    if (!workers_.empty()) return;
    for (int i = 0; i < workers_wanted_; ++i)
      workers_.emplace_back([this] { work(); });
  }

  // The renderers, made by the first worker that wants them; null when the
  // font cannot be had (said once).
  const pc::render::RendererPair* renderers() {
    // Other workers wait here until the first has finished. A failure is not tried again, and as
    // lock_ is taken inside, callers must not hold it.
    std::call_once(renderers_made_, [this] {
      if (renderers_) return;
      pc::render::RenderSettings render =
          pc::render::render_settings(settings_);
      render.files = &pc::posix_host_files();  // the fonts are the host's
      std::string why_not;
      renderers_ = pc::render::RendererPair::create(render, &why_not);
      if (!renderers_) {
        std::lock_guard<std::mutex> hold(lock_);
        font_problem_ = "no thumbnails: " + why_not;
      }
    });
    return renderers_.get();
  }

  void work() {
    // Sources keep the packs they opened last and are not shared.
    const std::unique_ptr<pc::DosSource> source =
        pc::make_collection_source(limits_);
    for (;;) {
      pc::ThumbnailRequest request;
      {
        std::unique_lock<std::mutex> hold(lock_);
        // The condition is tested before sleeping, so requests queued before the workers started
        // are not missed.
        wake_.wait(hold, [this] { return stopping_ || !order_.empty(); });
        if (stopping_) return;
        // A copy, not a reference: the element is erased on the next line.
        const auto [priority, order, id] = *order_.begin();
        order_.erase(order_.begin());
        // Found without a check, because each key in order_ has its id in pending_ whenever the
        // lock is free.
        const auto queued = pending_.find(id);
        request = std::move(queued->second.request);
        pending_.erase(queued);
      }
      ThumbnailCounts counted;
      pc::ThumbnailResult result = make(request, *source, &counted);
      {
        std::lock_guard<std::mutex> hold(lock_);
        counts_.drawn += counted.drawn;
        counts_.from_cache += counted.from_cache;
        counts_.failed += counted.failed;
        finished_.push_back(std::move(result));
      }
      // The result is already listed and lock_ released, so the signal may call take_finished()
      // and find it.
      std::lock_guard<std::mutex> hold(signal_lock_);
      if (ready_) ready_();
    }
  }

  // A result without a picture means failure. The cache is tried first, then the piece is opened
  // and drawn; exactly one of the counts goes up on each path.
  pc::ThumbnailResult make(const pc::ThumbnailRequest& request,
                           pc::DosSource& source, ThumbnailCounts* counted) {
    pc::ThumbnailResult result;
    result.id = request.id;
    const int width = request.width, rows = std::max(request.max_height, 0);
    std::optional<CacheEntry> entry;
    if (keeps_ && request.modern && width > 0)
      entry = cache_.entry_for(request.path);
    if (entry) {
      if (std::optional<pc::Thumbnail> kept =
              cache_.find(*entry, width, rows)) {
        result.picture = std::move(kept);
        ++counted->from_cache;
        return result;
      }
      // A piece known to be unreadable is not opened again.
      if (cache_.failed_before(*entry)) {
        ++counted->failed;
        return result;
      }
    }

    const art::DecoderMode mode = request.modern ? art::DecoderMode::kStandard
                                                 : art::DecoderMode::kClassic;
    ArtFile art;
    const std::unique_ptr<pc::DosStream> stream = source.open(request.path);
    if (stream) load_art_stream(name_of(request.path), *stream, mode, &art);
    std::string why_not;
    const art::Look look = look_of(art, settings_);
    const pc::render::RendererPair* pair = renderers();
    const pc::render::Renderer* renderer =
        pair && stream && !art.unreadable && width > 0
            ? pair->get(look.cell_width == 9, &why_not)
            : nullptr;
    if (!renderer) {
      // Only a piece that opened but could not be decoded is remembered as failed. A missing font
      // or a piece that did not open says nothing lasting about its contents.
      if (entry && stream && art.unreadable) cache_.keep_failure(*entry);
      ++counted->failed;
      return result;
    }
    // The picture asked for, drawn as an export draws it, and in the same
    // pass the desktop's of a host file: the top of the piece in the square
    // of the smallest size at least as wide.
    pc::Thumbnail picture, shared;
    const CacheSize* size =
        entry && entry->host_file ? cache_size_for(width) : nullptr;
    // If the size found is 128 pixels, a request of 128 by 128 serves both uses with one target,
    // while 128 by 400 needs a second.
    const bool same = size && size->pixels == width && rows == size->pixels;
    std::vector<ThumbnailTarget> targets = {{width, rows, &picture}};
    if (size && !same) targets.push_back({size->pixels, size->pixels, &shared});
    draw_thumbnails(art, look, *renderer, targets);
    if (entry) {
      cache_.keep(*entry, width, rows, picture);
      if (size) cache_.share(*entry, *size, same ? picture : shared);
    }
    ++counted->drawn;
    // Moved last, since the cache calls above still read it.
    result.picture = std::move(picture);
    return result;
  }

  const pc::BackendSettings settings_;
  const pc::ZipLimits limits_;
  std::once_flag renderers_made_;
  std::unique_ptr<pc::render::RendererPair> renderers_;
  ThumbnailCache cache_;
  const bool keeps_;  // pictures are kept and looked for
  // At least 1, as hardware_concurrency() may return 0.
  const int workers_wanted_;
  const bool start_on_request_;

  mutable std::mutex lock_;
  std::condition_variable wake_;
  bool stopping_ = false;
  // Holds the same requests as order_; the two change together under lock_.
  std::map<uint64_t, Pending> pending_;  // by id
  // What to draw next: lowest priority first, then in the order queued.
  std::set<std::tuple<int, uint64_t, uint64_t>> order_;
  uint64_t next_order_ = 0;
  std::vector<pc::ThumbnailResult> finished_;
  // The signal, called with its own lock held, so that one replaced is
  // never running.
  std::mutex signal_lock_;
  std::function<void()> ready_;
  std::string font_problem_;  // why no picture is made, until said
  ThumbnailCounts counts_;
  std::vector<std::thread> workers_;
};

}  // namespace

// The font is loaded here, before any worker exists, so that the caller learns of a failure at
// once.
std::unique_ptr<ThumbnailMaker> make_thumbnail_maker(
    const ThumbnailMakerOptions& options, std::string* why_not) {
  pc::render::RenderSettings render =
      pc::render::render_settings(options.settings);
  render.files = &pc::posix_host_files();  // the fonts are the host's files
  std::unique_ptr<pc::render::RendererPair> renderers =
      pc::render::RendererPair::create(render, why_not);
  if (!renderers) return nullptr;
  return std::make_unique<Maker>(options, std::move(renderers));
}

std::unique_ptr<ThumbnailMaker> make_run_thumbnail_maker(
    const pc::BackendSettings& settings) {
  ThumbnailMakerOptions options;
  options.settings = settings;
  options.cache =
      default_cache_folders(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"));
  // With no renderers given, the first worker to need them makes them, and a failure shows up in
  // take_notice() instead.
  return std::make_unique<Maker>(options, nullptr);
}

}  // namespace host
