// The thumbnail maker: its queue and workers, the pictures it draws (those
// of an export with --thumbnail), the caches it keeps them in, and the
// command a desktop's file manager runs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/command_line.h"
#include "host/export.h"
#include "host/thumbnail_cache.h"
#include "host/thumbnail_maker.h"
#include "services/host_files.h"
#include "services/md5.h"
#include "services/png_image.h"
#include "tests/support/child_process.h"
#include "tests/support/pack_writer.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::TempDir;
using test_support::write_bytes;

// A piece of `rows` rows, each its own colours and letters, so that every
// row of its picture differs.
std::string piece(int rows, int seed = 0) {
  // The seed shifts colours and letters alike, so pieces of one length made with different seeds
  // have different pictures. A test can then tell whether one file's picture was handed out for
  // another's.
  std::string art;
  for (int r = 0; r < rows; ++r) {
    // Row 1 of seed 0 gets 31;43 and row 2 gets 32;46: the background steps by three while the
    // foreground steps by one, both wrapping after eight colours.
    art += "\x1b[" + std::to_string(30 + (r + seed) % 8) + ";" +
           std::to_string(40 + (3 * r + seed) % 8) + "m";
    // At 79 columns a row stops one short of an 80-column edge, so it ends by its CR LF and not by
    // a wrap at the margin. That keeps the heights the tests count on: 60 rows of 16 lines are
    // 960.
    for (int c = 0; c < 79; ++c)
      art += c % 3 == 0 ? '\xdb' : static_cast<char>('A' + (c + r + seed) % 26);
    art += "\r\n";
  }
  return art;
}

// With `start` false the requests pile up until the test calls start(), so the order in the queue,
// not the speed of a worker, settles what comes first. One worker also makes the order of
// finishing the order of taking.
std::unique_ptr<host::ThumbnailMaker> maker_for(const host::CacheFolders& cache,
                                                bool start = true,
                                                int workers = 1) {
  host::ThumbnailMakerOptions options;
  options.workers = workers;
  options.cache = cache;
  options.start = start;
  std::string why;
  std::unique_ptr<host::ThumbnailMaker> maker =
      host::make_thumbnail_maker(options, &why);
  // EXPECT and not ASSERT, which leaves the function by a bare return and so does not compile
  // where a value is returned.
  EXPECT_TRUE(maker) << why;
  return maker;
}

// The results of a maker, taken as its ready signal says they are there.
class Results {
 public:
  // The signal is set in the body, after every member is built, because a worker may call it at
  // once. It captures `this`, so the object has to stay where it is until the destructor takes the
  // signal back.
  explicit Results(host::ThumbnailMaker& maker) : maker_(maker) {
    maker.set_ready_signal([this] {
      std::lock_guard<std::mutex> hold(lock_);
      ++signals_;
      // Notes a call made from inside the test's own call into the maker, which would mean the
      // work was not left to a worker.
      if (std::this_thread::get_id() == test_thread_) signalled_here_ = true;
      signal_.notify_all();
    });
  }
  // The signal points into this object, so it is withdrawn before the members go. The maker must
  // outlive its Results, hence the tests declare the maker first.
  ~Results() { maker_.set_ready_signal(nullptr); }

  // The first `count` results in the order they finished; fewer only when
  // nothing came for a minute (a hang).
  std::vector<pc::ThumbnailResult> wait_for(size_t count) {
    // The lock guards the counters and `got_`, but is let go around take_finished(): the signal
    // takes the same lock on a worker, so the maker is not called while it is held.
    std::unique_lock<std::mutex> hold(lock_);
    while (got_.size() < count) {
      // Read before the results are taken, so that no wake-up is lost. If `before` is 2, nothing
      // is there to take, and a result then finishes, signals_ is 3 by the time of the wait, which
      // ends at once.
      const int before = signals_;
      hold.unlock();
      std::vector<pc::ThumbnailResult> more = maker_.take_finished();
      hold.lock();
      for (pc::ThumbnailResult& result : more)
        got_.push_back(std::move(result));
      // The last results may have come with no further signal to follow, and waiting here would
      // then cost the whole minute.
      if (got_.size() >= count) break;
      // The predicate sees off spurious wake-ups. The minute starts afresh with each wait, so a
      // slow run goes on as long as signals keep coming.
      if (!signal_.wait_for(hold, std::chrono::minutes(1),
                            [&] { return signals_ > before; }))
        break;
    }
    // A copy: `got_` keeps growing over several calls, so a later call counts the earlier results
    // too. A batch that overshoots `count` is returned whole.
    return got_;
  }

  bool signalled_on_the_test_thread() {
    std::lock_guard<std::mutex> hold(lock_);
    return signalled_here_;
  }

 private:
  host::ThumbnailMaker& maker_;
  std::mutex lock_;
  std::condition_variable signal_;
  // A count and not a flag, so that wait_for() can tell a signal newer than its last look from one
  // it has already dealt with.
  int signals_ = 0;
  bool signalled_here_ = false;
  // Set at construction, so a Results has to be made on the thread that makes the requests.
  const std::thread::id test_thread_ = std::this_thread::get_id();
  std::vector<pc::ThumbnailResult> got_;
};

// A `max_height` of 0 asks for the whole height, and a lower `priority` is taken sooner. The path
// may also run through a pack to one of its members.
pc::ThumbnailRequest request(uint64_t id, const fs::path& path, int width,
                             int max_height, int priority = 0) {
  pc::ThumbnailRequest r;
  r.id = id;
  r.path = path.string();
  r.width = width;
  r.max_height = max_height;
  r.priority = priority;
  return r;
}

// Every request's picture, in the order of `requests`.
std::vector<pc::ThumbnailResult> make_all(
    host::ThumbnailMaker& maker,
    const std::vector<pc::ThumbnailRequest>& requests) {
  // Several workers may finish in any order, so the results are matched to their requests by id.
  // The ids must differ within one call, or one result would be moved into two slots. After a hang
  // the unfilled slots stay default-constructed, which is why callers check `picture`.
  Results results(maker);
  for (const pc::ThumbnailRequest& r : requests) maker.request(r);
  std::vector<pc::ThumbnailResult> got = results.wait_for(requests.size());
  std::vector<pc::ThumbnailResult> ordered(requests.size());
  for (pc::ThumbnailResult& result : got)
    for (size_t i = 0; i < requests.size(); ++i)
      if (requests[i].id == result.id) ordered[i] = std::move(result);
  return ordered;
}

std::vector<uint64_t> ids_of(const std::vector<pc::ThumbnailResult>& results) {
  std::vector<uint64_t> ids;
  for (const pc::ThumbnailResult& r : results) ids.push_back(r.id);
  return ids;
}

// The picture of `file` that `packview --export FILE OUT --thumbnail WIDTH`
// writes in the standard decoding, as a thumbnail's pixels.
pc::Thumbnail exported(const fs::path& file, int width, const TempDir& dir) {
  // One name for every call, so each export overwrites the last; the pixels are in memory before
  // the function returns.
  const fs::path out = dir / "exported.png";
  pc::BackendSettings settings;
  settings.files = &pc::posix_host_files();
  EXPECT_EQ(host::export_png(file.string(), out.string(), settings, width,
                             art::DecoderMode::kStandard),
            0);
  pc::render::Image image;
  std::string why;
  EXPECT_TRUE(pc::render::read_png(out.string(), &image, &why)) << why;
  pc::Thumbnail picture{image.width, image.height, std::move(image.pixels)};
  // Clears the top byte, 0xFF112233 becoming 0x00112233, because expect_same() compares whole
  // words and a thumbnail's pixels carry only the 24 bits of colour.
  for (uint32_t& pixel : picture.pixels) pixel &= 0x00FFFFFFu;
  return picture;
}

// Expects what a request's `max_height` does: 0, or more rows than there are, leaves the picture
// whole. The pixels lie row by row from the top, so shortening the vector drops the bottom rows:
// 100 by 150 cut to 50 rows keeps the first 5000.
pc::Thumbnail top_rows(const pc::Thumbnail& picture, int rows) {
  pc::Thumbnail top = picture;
  if (rows > 0 && rows < top.height) {
    top.height = rows;
    top.pixels.resize(static_cast<size_t>(top.width) * rows);
  }
  return top;
}

void expect_same(const pc::Thumbnail& a, const pc::Thumbnail& b,
                 const std::string& what) {
  EXPECT_EQ(a.width, b.width) << what;
  EXPECT_EQ(a.height, b.height) << what;
  // A plain comparison in EXPECT_TRUE, so that a failure prints `what` and not pixel values.
  EXPECT_TRUE(a.pixels == b.pixels) << what;
}

// Only names the two folders; making them is left to the maker. Both lie under `cache`, so a test
// can block both by spoiling that one folder.
host::CacheFolders folders_in(const TempDir& dir) {
  return {(dir / "cache/thumbnails").string(),
          (dir / "cache/packview/thumbnails").string()};
}

// The name is the MD5 of the file's URI, so the path is made absolute first and the escaping in
// the URI counts too. Both caches use the same name and differ only in the folder around it.
std::string name_of(const fs::path& piece) {
  return pc::md5_hex(host::file_uri(fs::absolute(piece).string())) + ".png";
}

// The desktop's picture of a file at a size.
fs::path shared_picture(const host::CacheFolders& cache, const fs::path& file,
                        const char* size = "normal") {
  return fs::path(cache.shared) / size / name_of(file);
}

// packview's picture of a piece as the gallery asked for it.
fs::path own_picture(const host::CacheFolders& cache, const fs::path& piece,
                     int width, int max_height) {
  // Width and height limit are both in the folder's name, such as w128-h100, so a picture cut for
  // one request is not taken for another's.
  return fs::path(cache.own) /
         ("w" + std::to_string(width) + "-h" + std::to_string(max_height)) /
         name_of(piece);
}

// A folder that does not exist sets `ec` and gives an empty list, so a test can count zero files
// in a cache that was never made. An error on the way ends the walk with what was found so far.
std::vector<fs::path> files_under(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec))
    if (it->is_regular_file()) files.push_back(it->path());
  return files;
}

TEST(ThumbnailCacheNames, SizesAndUrisAtTheirEdges) {
  // Each size is tried at its last width and one past it: 128 still fits "normal", 129 needs
  // "large".
  const struct {
    int width;
    const char* folder;  // null: past the largest size
  } sizes[] = {{1, "normal"},     {128, "normal"},    {129, "large"},
               {256, "large"},    {257, "x-large"},   {512, "x-large"},
               {513, "xx-large"}, {1024, "xx-large"}, {1025, nullptr}};
  for (const auto& s : sizes) {
    const host::CacheSize* size = host::cache_size_for(s.width);
    if (s.folder == nullptr) {
      EXPECT_EQ(size, nullptr) << s.width;
    } else {
      // ASSERT, because the lines below go through the pointer.
      ASSERT_NE(size, nullptr) << s.width;
      EXPECT_STREQ(size->folder, s.folder) << s.width;
      // The folder's size must hold the width asked for, or its pictures would have to be scaled
      // up.
      EXPECT_GE(size->pixels, s.width);
    }
  }
  EXPECT_EQ(host::file_uri("/home/jens/photos/me.png"),
            "file:///home/jens/photos/me.png");
  // Slashes stay as they are, while a space, #, ? and % would change what the URI means and are
  // escaped.
  EXPECT_EQ(host::file_uri("/art/a b/ZII#1?%.ANS"),
            "file:///art/a%20b/ZII%231%3F%25.ANS");
  // Escaping works byte by byte, so the two UTF-8 bytes of one letter give %C3%BC. The semicolon
  // is the one mark here that is escaped. The picture's file name is a hash of this text, so one
  // character escaped otherwise would miss the pictures other programs keep.
  EXPECT_EQ(host::file_uri("/\xC3\xBC/-_.!~*'():@&=+$,;"),
            "file:///%C3%BC/-_.!~*'():@&=+$,%3B");
  // The user's cache folder, as the index's.
  EXPECT_EQ(host::default_cache_folders("/x", "/home/u").shared,
            "/x/thumbnails");
  // A relative cache folder is ignored in favour of the one under the home folder; with neither
  // given, the names are empty.
  EXPECT_EQ(host::default_cache_folders("relative", "/home/u").own,
            "/home/u/.cache/packview/thumbnails");
  EXPECT_TRUE(host::default_cache_folders(nullptr, nullptr).shared.empty());
}

TEST(ThumbnailMaker, TakesTheLowestPriorityFirstAndAnotherRequestReplaces) {
  TempDir dir("thumbs");
  std::vector<fs::path> files;
  for (int i = 0; i < 5; ++i) {
    files.push_back(dir / ("P" + std::to_string(i) + ".ANS"));
    ASSERT_TRUE(write_bytes(files.back(), piece(3, i)));
  }
  // Not started yet and with a single worker: only so does the order of the results show the order
  // of the queue.
  std::unique_ptr<host::ThumbnailMaker> maker = maker_for({}, false);
  Results results(*maker);
  // Ids 1 to 5 start at 5, 1, 4, 2, 3. The two repeats below make that 0, 1, 2, 2, 3, and with id
  // 3 queued behind id 4 the order is 1, 2, 4, 3, 5.
  const int priorities[] = {5, 1, 4, 2, 3};
  for (int i = 0; i < 5; ++i)
    maker->request(request(i + 1, files[i], 80, 40, priorities[i]));
  // Id 1 again, now first; id 3 again at its own priority, behind id 4's
  // equal one since it came later.
  maker->request(request(1, files[0], 80, 40, 0));
  maker->request(request(3, files[2], 80, 40, 2));
  maker->start();
  const std::vector<pc::ThumbnailResult> got = results.wait_for(5);
  EXPECT_EQ(ids_of(got), (std::vector<uint64_t>{1, 2, 4, 3, 5}));
  EXPECT_FALSE(results.signalled_on_the_test_thread());
  // Seven requests but five pictures: a repeated id replaces the waiting request and does not add
  // one.
  EXPECT_EQ(maker->counts().drawn, 5);
  // wait_for() has taken all five, and a result is handed out only once.
  EXPECT_TRUE(maker->take_finished().empty());
}

TEST(ThumbnailMaker, CancelDropsWhatHasNotStarted) {
  TempDir dir("thumbs");
  const fs::path file = dir / "A.ANS";
  ASSERT_TRUE(write_bytes(file, piece(3)));
  std::unique_ptr<host::ThumbnailMaker> maker = maker_for({}, false);
  Results results(*maker);
  for (uint64_t id = 1; id <= 3; ++id) maker->request(request(id, file, 80, 0));
  maker->cancel_pending();
  // Priority 9 puts these behind the default 0 of the cancelled ones, so a request that outlived
  // the cancel would show up at the front.
  maker->request(request(7, file, 80, 0, 9));
  maker->request(request(8, file, 80, 0, 9));
  maker->start();
  // One worker takes them in order: a cancelled request would come first.
  EXPECT_EQ(ids_of(results.wait_for(2)), (std::vector<uint64_t>{7, 8}));
  // The same file at the same size is drawn twice, as this maker was given no cache folders.
  EXPECT_EQ(maker->counts().drawn, 2);
}

TEST(ThumbnailMaker, AReplacedSignalIsNeverCalledAgain) {
  TempDir dir("thumbs");
  const fs::path file = dir / "A.ANS";
  ASSERT_TRUE(write_bytes(file, piece(2)));
  // The fault looked for is a race between a worker's call and the replacing, so one pass proves
  // little; the rounds give it more chances to show.
  for (int round = 0; round < 20; ++round) {
    std::unique_ptr<host::ThumbnailMaker> maker = maker_for({}, true, 4);
    std::mutex lock;
    std::condition_variable first;
    int calls = 0;
    // The lambda refers to locals declared after the maker, which are destroyed before it. The
    // signal therefore has to be withdrawn and the maker ended within the round.
    maker->set_ready_signal([&] {
      std::lock_guard<std::mutex> hold(lock);
      ++calls;
      first.notify_all();
    });
    for (uint64_t id = 0; id < 16; ++id)
      maker->request(request(id, file, 40, 0));
    {
      // Waits for a first call so that the signal is replaced while the workers are busy. The
      // block then frees the lock, which a signal still running needs in order to finish.
      std::unique_lock<std::mutex> hold(lock);
      first.wait(hold, [&] { return calls > 0; });
    }
    // Once this returns, no call may be running or yet to come, so the count read next is final.
    maker->set_ready_signal(nullptr);
    int seen;
    {
      std::lock_guard<std::mutex> hold(lock);
      seen = calls;
    }
    maker.reset();  // the workers finish what they started, and end
    // Read without the lock, since the workers have ended with the maker.
    EXPECT_EQ(calls, seen) << round;
  }
}

TEST(ThumbnailMaker, DrawsTheTopOfWhatAThumbnailExportWrites) {
  TempDir dir("thumbs");
  const fs::path file = dir / "TALL.ANS";
  ASSERT_TRUE(write_bytes(file, piece(60)));  // 640x960
  const host::CacheFolders cache = folders_in(dir);
  // Widths at and off the cache's sizes, cut and whole, and one wider than
  // the piece (never scaled up).
  const struct {
    int width, max_height;
  } cases[] = {{100, 50}, {128, 60}, {128, 200}, {300, 0}, {700, 30}};
  // Scaled to width the piece is half as tall again as wide: 100 gives 150 rows cut to 50, 128
  // gives 192 cut to 60 or left whole under 200, and 300 gives all 450. At 700 it stays 640 wide
  // and is cut to 30.
  std::vector<pc::ThumbnailRequest> requests;
  for (size_t i = 0; i < std::size(cases); ++i)
    requests.push_back(request(i, file, cases[i].width, cases[i].max_height));
  std::vector<pc::ThumbnailResult> cold;
  {
    // The block ends the maker and its workers, so the cache is complete before the second maker
    // reads it.
    std::unique_ptr<host::ThumbnailMaker> maker = maker_for(cache, true, 3);
    cold = make_all(*maker, requests);
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string what = std::to_string(cases[i].width) + " wide, " +
                             std::to_string(cases[i].max_height) + " rows";
    ASSERT_TRUE(cold[i].picture) << what;
    // The expected picture comes by way of the PNG export, so the maker is held to a result it did
    // not produce itself.
    expect_same(
        *cold[i].picture,
        top_rows(exported(file, cases[i].width, dir), cases[i].max_height),
        what);
  }
  // From the cache, the same pictures without drawing.
  std::unique_ptr<host::ThumbnailMaker> maker = maker_for(cache, true, 3);
  const std::vector<pc::ThumbnailResult> warm = make_all(*maker, requests);
  // The counts belong to one maker, so a fresh one starts from zero and these speak for the second
  // pass alone.
  EXPECT_EQ(maker->counts().drawn, 0);
  EXPECT_EQ(maker->counts().from_cache, 5);
  for (size_t i = 0; i < std::size(cases); ++i) {
    ASSERT_TRUE(warm[i].picture) << i;
    expect_same(*warm[i].picture, *cold[i].picture, std::to_string(i));
  }
}

TEST(ThumbnailCache, KeepsPicturesAndDrawsChangedOrDamagedOnesAgain) {
  TempDir dir("thumbs");
  std::vector<fs::path> files;
  std::vector<pc::ThumbnailRequest> requests;
  for (int i = 0; i < 3; ++i) {
    files.push_back(dir / ("P" + std::to_string(i) + ".ANS"));
    ASSERT_TRUE(write_bytes(files.back(), piece(30, i)));
    // At 128 wide the 480 lines shrink to 96, under the limit of 100, so the picture is whole and
    // can serve the desktop's cache as well.
    requests.push_back(request(i, files.back(), 128, 100));
  }
  const host::CacheFolders cache = folders_in(dir);
  std::vector<pc::ThumbnailResult> first;
  {
    std::unique_ptr<host::ThumbnailMaker> maker = maker_for(cache, true, 2);
    first = make_all(*maker, requests);
    EXPECT_EQ(maker->counts().drawn, 3);
    EXPECT_EQ(maker->take_notice(), "");
  }
  // packview's own, and the desktop's as the thumbnail standard names and
  // marks them.
  for (const fs::path& file : files)
    EXPECT_TRUE(fs::exists(own_picture(cache, file, 128, 100))) << file;
  const fs::path kept = shared_picture(cache, files[0]);
  ASSERT_TRUE(fs::exists(kept)) << kept;
  // The mask drops the file type bits that stat keeps in the mode. The thumbnail standard wants
  // pictures and folders closed to other users.
  EXPECT_EQ(test_support::mode_of(kept) & 0777, 0600u);
  EXPECT_EQ(test_support::mode_of(kept.parent_path()) & 0777, 0700u);
  EXPECT_EQ(test_support::mode_of(cache.shared) & 0777, 0700u);
  pc::render::Image image;
  pc::render::PngText text;
  std::string why;
  ASSERT_TRUE(pc::render::decode_png_with_text(test_support::read_text(kept),
                                               1024, &image, &text, &why))
      << why;
  struct stat st;
  ASSERT_EQ(::stat(files[0].c_str(), &st), 0);
  // The URI and the modification time let another program tell whether the picture still belongs
  // to the file. The time is in whole seconds, as stat gives it.
  const pc::render::PngText expected = {
      {"Thumb::URI", host::file_uri(fs::absolute(files[0]).string())},
      {"Thumb::MTime", std::to_string(st.st_mtime)},
      {"Thumb::Size", std::to_string(st.st_size)}};
  // Searched for one by one, so neither the order of the entries nor further ones matter.
  for (const auto& pair : expected)
    EXPECT_NE(std::find(text.begin(), text.end(), pair), text.end())
        << pair.first;
  EXPECT_EQ(image.width, 128);
  EXPECT_EQ(image.height, 96);  // all of the piece's 480 lines

  // A second run draws nothing.
  {
    std::unique_ptr<host::ThumbnailMaker> maker = maker_for(cache, true, 2);
    const std::vector<pc::ThumbnailResult> second = make_all(*maker, requests);
    EXPECT_EQ(maker->counts().drawn, 0);
    EXPECT_EQ(maker->counts().from_cache, 3);
    for (size_t i = 0; i < requests.size(); ++i)
      expect_same(*second[i].picture, *first[i].picture, files[i]);
  }
  // A touched file and a damaged picture are drawn again, once.
  fs::last_write_time(files[0],
                      fs::last_write_time(files[0]) + std::chrono::hours(1));
  // A right PNG signature with nonsense behind it, so the damage shows only once the picture is
  // decoded and not from its first bytes.
  ASSERT_TRUE(write_bytes(own_picture(cache, files[1], 128, 100),
                          "\x89PNG\r\n\x1a\n!"));
  {
    std::unique_ptr<host::ThumbnailMaker> maker = maker_for(cache, true, 2);
    const std::vector<pc::ThumbnailResult> third = make_all(*maker, requests);
    // The touched file 0 and the damaged file 1 are drawn, and file 2 comes from the cache. File
    // 1's picture in the desktop's cache is still intact, so the count also shows that the maker
    // does not answer from there.
    EXPECT_EQ(maker->counts().drawn, 2);
    EXPECT_EQ(maker->counts().from_cache, 1);
    expect_same(*third[1].picture, *first[1].picture, "redrawn");
    EXPECT_NE(maker->take_notice().find("damaged"), std::string::npos);
    // Taking the notice clears it, so the user is told once.
    EXPECT_EQ(maker->take_notice(), "");
  }
  std::unique_ptr<host::ThumbnailMaker> maker = maker_for(cache, true, 2);
  make_all(*maker, requests);
  // The redrawn pictures have replaced the stale and the damaged one, so nothing is left to draw.
  EXPECT_EQ(maker->counts().drawn, 0);
}

TEST(ThumbnailCache, ACacheThatCannotBeWrittenIsPassedOverAndSaidOnce) {
  const struct {
    const char* what;
    bool read_only_folder;  // else a file where the folder would be
  } cases[] = {{"a read-only folder", true}, {"a file in its place", false}};
  for (const auto& c : cases) {
    // Permission bits do not hold root back, so the folder would be writable after all.
    if (c.read_only_folder && ::geteuid() == 0) continue;  // root writes it
    TempDir dir("thumbs");
    std::vector<pc::ThumbnailRequest> requests;
    for (int i = 0; i < 2; ++i) {
      const fs::path file = dir / ("P" + std::to_string(i) + ".ANS");
      ASSERT_TRUE(write_bytes(file, piece(30, i)));
      requests.push_back(request(i, file, 128, 100));
    }
    const host::CacheFolders cache = folders_in(dir);
    // Spoiling this one folder keeps both caches from being made.
    const fs::path root = dir / "cache";  // holds both
    if (c.read_only_folder) {
      fs::create_directories(root);
      ::chmod(root.c_str(), 0500);
    } else {
      ASSERT_TRUE(write_bytes(root, "not a folder"));
    }
    // Nothing could be kept, so the second run draws both pictures again, and its new maker gives
    // a notice of its own.
    for (int run = 0; run < 2; ++run) {
      std::unique_ptr<host::ThumbnailMaker> maker = maker_for(cache, true, 2);
      const std::vector<pc::ThumbnailResult> got = make_all(*maker, requests);
      for (const pc::ThumbnailResult& r : got) EXPECT_TRUE(r.picture) << c.what;
      EXPECT_EQ(maker->counts().drawn, 2) << c.what;
      EXPECT_NE(maker->take_notice(), "") << c.what;
      // Two workers fail to store two pictures, yet there is a single notice to take.
      EXPECT_EQ(maker->take_notice(), "") << c.what;
    }
    ::chmod(root.c_str(), 0700);
  }
}

TEST(ThumbnailCache, KeepsTheMembersOfPacksInItsOwnCacheByThePack) {
  TempDir dir("thumbs");
  const fs::path pack = dir / "PACK.ZIP";
  ASSERT_TRUE(
      write_bytes(pack, test_support::zip_bytes({{"ONE.ANS", piece(30, 1)},
                                                 {"TWO.ANS", piece(30, 2)}})));
  // The paths run through the pack as if it were a folder; no such files exist on disk.
  const std::vector<pc::ThumbnailRequest> requests = {
      request(1, pack / "ONE.ANS", 200, 100),
      request(2, pack / "TWO.ANS", 200, 100)};
  const host::CacheFolders cache = folders_in(dir);
  std::vector<pc::ThumbnailResult> first;
  {
    std::unique_ptr<host::ThumbnailMaker> maker = maker_for(cache);
    first = make_all(*maker, requests);
    EXPECT_EQ(maker->counts().drawn, 2);
    ASSERT_TRUE(first[0].picture && first[1].picture);
    // The members were made with different seeds, so equal pixels would mean that one was drawn or
    // stored in place of the other.
    EXPECT_FALSE(first[0].picture->pixels == first[1].picture->pixels);
  }
  EXPECT_EQ(files_under(fs::path(cache.own) / "w200-h100").size(), 2u);
  EXPECT_TRUE(fs::exists(own_picture(cache, pack / "TWO.ANS", 200, 100)));
  // The desktop's cache gets nothing for a member, which is no file of its own. A folder that was
  // never made counts as empty too.
  EXPECT_EQ(files_under(cache.shared).size(), 0u);
  {
    std::unique_ptr<host::ThumbnailMaker> maker = maker_for(cache);
    make_all(*maker, requests);
    EXPECT_EQ(maker->counts().drawn, 0);
    EXPECT_EQ(maker->counts().from_cache, 2);
  }
  // The pack changed: its members are drawn again.
  fs::last_write_time(pack, fs::last_write_time(pack) + std::chrono::hours(1));
  // A member has no time of its own on disk, so the pack's time decides, and touching the pack
  // outdates both pictures.
  std::unique_ptr<host::ThumbnailMaker> maker = maker_for(cache);
  make_all(*maker, requests);
  EXPECT_EQ(maker->counts().drawn, 2);
}

TEST(ThumbnailCache, MarksAFileThatCannotBeDrawn) {
  TempDir dir("thumbs");
  const fs::path bad = dir / "BAD.XB";
  ASSERT_TRUE(write_bytes(bad, "no XBIN header here"));
  const host::CacheFolders cache = folders_in(dir);
  // The second run meets the mark left by the first and must still report both requests as failed,
  // not leave them unanswered.
  for (int run = 0; run < 2; ++run) {
    std::unique_ptr<host::ThumbnailMaker> maker = maker_for(cache);
    const std::vector<pc::ThumbnailResult> got = make_all(
        *maker,
        {request(1, bad, 128, 128), request(2, dir / "GONE.ANS", 128, 128)});
    EXPECT_FALSE(got[0].picture);
    EXPECT_FALSE(got[1].picture);
    EXPECT_EQ(maker->counts().failed, 2);
    EXPECT_EQ(maker->counts().drawn, 0);
  }
  const std::vector<fs::path> marks =
      files_under(fs::path(cache.shared) / "fail");
  // One mark after two runs with two failures each: the missing file leaves none, and the second
  // run adds no other.
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].filename().string(), name_of(bad));
  // rfind() from position 0 can match only at the start, so this asks whether the folder's name
  // begins with "packview-".
  EXPECT_EQ(marks[0].parent_path().filename().string().rfind("packview-", 0),
            0u);
}

TEST(Thumbnailer,
     TheFileManagersCommandHonoursTheSizeAndFailsWhatItCannotDraw) {
  host::CommandLine cl;
  std::string error;
  // One size fills both limits, so the picture fits a square, and the option counts as an export
  // with its two file names.
  ASSERT_TRUE(host::parse_command_line({"--thumbnail", "128", "X.ANS", "o.png"},
                                       &cl, &error))
      << error;
  EXPECT_TRUE(cl.export_given);
  EXPECT_EQ(cl.export_file, "X.ANS");
  EXPECT_EQ(cl.export_png, "o.png");
  EXPECT_EQ(cl.thumbnail_width, 128);
  EXPECT_EQ(cl.thumbnail_height, 128);
  EXPECT_EQ(cl.decoder, art::DecoderMode::kStandard);
  host::CommandLine classic;
  // A decoder named before --thumbnail is kept; the standard one is only the default that goes
  // with the option.
  ASSERT_TRUE(host::parse_command_line(
      {"--decoder=classic", "--thumbnail", "64", "X.ANS", "o.png"}, &classic,
      &error));
  EXPECT_EQ(classic.decoder, art::DecoderMode::kClassic);

  TempDir dir("thumbs");
  const fs::path file = dir / "TALL.ANS";
  ASSERT_TRUE(write_bytes(file, piece(60)));  // 640x960
  const fs::path out = dir / "out.png";
  // The square of each size, the piece's own width at the most.
  const struct {
    // At 64 the piece scales to 64 by 96 and is cut to 64 rows. At 641 it keeps its 640 columns,
    // as it is never scaled up, and its 960 rows are cut to 641.
    int size, width, height;
  } sizes[] = {{1, 1, 1},
               {64, 64, 64},
               {128, 128, 128},
               {640, 640, 640},
               {641, 640, 641}};
  for (const auto& s : sizes) {
    // Removed first, so that a run which writes nothing cannot pass on the picture of the size
    // before.
    fs::remove(out);
    EXPECT_EQ(test_support::run_to_end(
                  {PACKVIEW_BINARY, "--thumbnail", std::to_string(s.size),
                   file.string(), out.string()},
                  {"", 60}),
              0)
        << s.size;
    pc::render::Image image;
    std::string why;
    ASSERT_TRUE(pc::render::read_png(out.string(), &image, &why)) << why;
    EXPECT_EQ(image.width, s.width) << s.size;
    EXPECT_EQ(image.height, s.height) << s.size;
  }
  const fs::path bad = dir / "BAD.XB";
  ASSERT_TRUE(write_bytes(bad, "no XBIN header here"));
  // One file that is there but is no XBIN despite its ending, and one that does not exist.
  for (const fs::path& input : {bad, dir / "GONE.ANS"}) {
    fs::remove(out);
    EXPECT_NE(test_support::run_to_end({PACKVIEW_BINARY, "--thumbnail", "128",
                                        input.string(), out.string()},
                                       {"", 60}),
              0)
        << input;
    // A failed run must leave no file behind, not even a partial one, or the caller could take it
    // for a picture.
    EXPECT_FALSE(fs::exists(out)) << input;
  }
}

}  // namespace
