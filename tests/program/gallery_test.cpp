// The gallery: its layout on screens of many sizes, the highlight's moves,
// the pictures asked of a picture maker (a fake here, finishing when the
// test says) with the visible tiles first, its waking when they finish,
// and end to end, Enter into the viewer and Esc back to the same tile.
#include "program/gallery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/browse_list.h"
#include "platform/headless/frame_log.h"
#include "platform/machine.h"
#include "services/folder_source.h"
#include "services/png_image.h"
#include "tests/support/art_fixtures.h"
#include "tests/support/headless_run.h"
#include "tests/support/menu_helpers.h"

namespace program {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;
using test_support::write_bytes;

TEST(GalleryLayout, FitsFourToEightTilesARow) {
  struct Case {
    int width, height;
    int columns;
    int rows_shown;
  };
  // 4 a row up to 935 pixels, 5 from 936; 8 at most.
  const Case cases[] = {
      {320, 200, 4, 2},   {640, 400, 4, 3},   {935, 400, 4, 2},
      {936, 400, 5, 2},   {1280, 800, 6, 4},  {1767, 1000, 8, 6},
      {1768, 1000, 8, 6}, {3840, 2160, 8, 6}, {7680, 4320, 8, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const GalleryLayout l = gallery_layout({c.width, c.height});
    EXPECT_EQ(l.columns, c.columns);
    // The tiles and the gaps fill the width, a tile at most wide.
    const int right = l.tile_x(l.columns - 1) + l.tile_width;
    EXPECT_LE(right + l.gap, c.width);
    EXPECT_GT(right + l.gap + l.columns, c.width);
    // The top of a 640x400 screen at the tile's width.
    EXPECT_EQ(l.picture_height, l.tile_width * 5 / 8);
    EXPECT_GE(l.rows_shown, 1);
    EXPECT_EQ(l.rows_shown, c.rows_shown);
    // The rows shown fit between the title and the status line.
    if (l.rows_shown > 1) {
      EXPECT_LE(l.tile_y(l.rows_shown * l.columns - 1, 0) + l.row_pitch(),
                c.height - l.status_height + l.gap);
    }
  }
}

TEST(GalleryLayout, TheTileUnderAPoint) {
  const GalleryLayout l = gallery_layout({640, 400});
  const int count = 10;
  struct Case {
    int x, y, top_row, tile;
  };
  const Case cases[] = {
      {l.gap, l.title_height + l.gap, 0, 0},
      {l.gap - 1, l.title_height + l.gap, 0, -1},        // the left edge
      {l.tile_x(1) - 1, l.title_height + l.gap, 0, -1},  // a gap
      {l.tile_x(1), l.title_height + l.gap, 0, 1},
      {l.tile_x(3) + l.tile_width - 1, l.tile_y(7, 0), 0, 7},
      {l.tile_x(2), l.tile_y(6, 0), 1, -1},  // tile 10: past the end
      {l.tile_x(1), l.tile_y(5, 0), 1, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    EXPECT_EQ(l.tile_at(c.x, c.y, c.top_row, count), c.tile);
  }
}

constexpr int kLeft = 75, kRight = 77, kUp = 72, kDown = 80, kPgUp = 73,
              kPgDn = 81, kHome = 71, kEnd = 79;

TEST(GalleryMoves, ByTileRowPageAndWheel) {
  // 640x400: 4 a row, 3 rows shown; 30 tiles in 8 rows.
  const GalleryLayout l = gallery_layout({640, 400});
  ASSERT_EQ(l.columns, 4);
  ASSERT_EQ(l.rows_shown, 3);
  struct Case {
    const char* name;
    GalleryPlace from;
    int key, wheel;
    GalleryPlace to;
  };
  const Case cases[] = {
      {"right", {0, 0}, kRight, 0, {1, 0}},
      {"right to the next row", {3, 0}, kRight, 0, {4, 0}},
      {"right on the last stays", {29, 5}, kRight, 0, {29, 5}},
      {"left on the first stays", {0, 0}, kLeft, 0, {0, 0}},
      {"down", {1, 0}, kDown, 0, {5, 0}},
      {"down past the shown rows scrolls", {9, 0}, kDown, 0, {13, 1}},
      {"down into the last row's gap stops on the last",
       {27, 5},
       kDown,
       0,
       {29, 5}},
      {"up on the first row stays", {2, 0}, kUp, 0, {2, 0}},
      {"up above the shown rows scrolls", {13, 3}, kUp, 0, {9, 2}},
      // A page moves the rows shown with the highlight.
      {"page down", {1, 0}, kPgDn, 0, {13, 3}},
      {"page down at the end", {25, 5}, kPgDn, 0, {29, 5}},
      {"page up", {21, 3}, kPgUp, 0, {9, 0}},
      {"page up at the top", {5, 0}, kPgUp, 0, {0, 0}},
      {"home", {17, 3}, kHome, 0, {0, 0}},
      {"end", {0, 0}, kEnd, 0, {29, 5}},
      {"wheel toward the user", {1, 0}, 0, 2, {9, 0}},
      {"wheel away", {9, 0}, 0, -3, {0, 0}},
      {"wheel past the end", {1, 0}, 0, 100, {29, 5}},
      {"a place off the grid comes back", {40, 9}, 0, 0, {29, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GalleryPlace to = move_in_gallery(l, 30, c.from, c.key, c.wheel);
    EXPECT_EQ(to.selected, c.to.selected);
    EXPECT_EQ(to.top_row, c.to.top_row);
  }
  EXPECT_EQ(move_in_gallery(l, 0, {0, 0}, kDown, 0).selected, 0);
}

// ---------------------------------------------------------------------------
// The gallery on a machine of its own, keys and pictures timed to retraces.

// A picture maker that finishes only when told, each piece's picture one
// solid colour of its path.
class FakeMaker : public pc::ThumbnailService {
 public:
  void request(const pc::ThumbnailRequest& r) override {
    asked.push_back(r);
    queued[r.id] = r;
  }
  std::vector<pc::ThumbnailResult> take_finished() override {
    return std::exchange(finished_, {});
  }
  void cancel_pending() override {
    queued.clear();
    ++cancels;
  }
  void set_ready_signal(std::function<void()> s) override { signal_ = s; }

  static uint32_t colour_of(const std::string& path) {
    return static_cast<uint32_t>(std::hash<std::string>{}(path)) & 0xFFFFFF;
  }
  // Finishes what is queued, as a worker would, then signals.
  void finish_all() {
    for (const auto& [id, r] : queued) {
      if (r.path == undrawable) {
        finished_.push_back({id, std::nullopt});
        continue;
      }
      pc::Thumbnail t;
      t.width = r.width;
      t.height = r.max_height;
      t.pixels.assign(static_cast<size_t>(t.width) * t.height,
                      colour_of(r.path));
      finished_.push_back({id, t});
    }
    queued.clear();
    if (signal_) signal_();
  }

  std::vector<pc::ThumbnailRequest> asked;
  std::map<uint64_t, pc::ThumbnailRequest> queued;
  int cancels = 0;
  std::string undrawable;  // the path whose piece cannot be drawn

 private:
  std::vector<pc::ThumbnailResult> finished_;
  std::function<void()> signal_;
};

// Set-1 bytes of a tap.
std::vector<uint8_t> Tap(uint8_t make, bool extended) {
  if (extended) return {0xE0, make, 0xE0, static_cast<uint8_t>(make | 0x80)};
  return {make, static_cast<uint8_t>(make | 0x80)};
}

// Keys and deeds at retraces; every graphics frame kept.
class Timeline : public pc::Backend {
 public:
  std::map<uint64_t, std::vector<uint8_t>> keys;
  std::map<uint64_t, std::function<void()>> deeds;
  std::vector<std::pair<uint64_t, std::shared_ptr<const pc::GraphicsPicture>>>
      pictures;
  int wakes = 0;

  void wait_retrace_start(std::vector<uint8_t>& bytes) override {
    ++retrace_;
    if (retrace_ > 2000) throw pc::ProgramExit{3, "ran on"};
    if (auto k = keys.find(retrace_); k != keys.end())
      bytes.insert(bytes.end(), k->second.begin(), k->second.end());
    if (auto d = deeds.find(retrace_); d != deeds.end()) d->second();
  }
  void wait_retrace_end(std::vector<uint8_t>&) override {}
  void show(const pc::Frame& f) override {
    if (f.graphics) pictures.emplace_back(retrace_, f.graphics);
  }
  void poll(std::vector<uint8_t>&) override {}
  pc::PixelSize graphics_screen() const override { return {640, 400}; }
  void wake() override { ++wakes; }
  uint64_t retrace() const { return retrace_; }

 private:
  uint64_t retrace_ = 0;
};

class GalleryRun : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 30; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "p%02d.ans", i);
      write_bytes(dir_.path() / name, "piece");
    }
    fs::create_directories(dir_.path() / "zfolder" / "deeper");
    write_bytes(dir_.path() / "zfolder" / "b.ans", "b");
    write_bytes(dir_.path() / "zfolder" / "a.ans", "a");
    fs::create_directories(dir_.path() / "zempty");
    machine_.set_backend(&timeline_);
    pc::Machine::make_current(&machine_);
    machine_.files.set_source(pc::make_directory_source(dir_.path()));
    machine_.files.set_collection_root(dir_.path().string());
    auto maker = std::make_unique<FakeMaker>();
    maker_ = maker.get();
    machine_.thumbnails = std::move(maker);
    // Every glyph one full line, so that the names leave a mark.
    machine_.load_rom_font = [](pc::RomFont* font) {
      for (auto& glyph : *font) glyph = {0xFF};
      return true;
    };
    entries_ = catalogue::read_browse_list();
  }
  void TearDown() override { pc::Machine::make_current(nullptr); }

  // The pixel at the top left of tile k's picture in a frame.
  static uint32_t TileCorner(const pc::GraphicsPicture& p, int k, int top_row,
                             int dx = 10, int dy = 10) {
    const GalleryLayout l = gallery_layout({640, 400});
    return p.pixels[static_cast<size_t>(l.tile_y(k, top_row) + dy) * 640 +
                    l.tile_x(k) + dx];
  }

  TempDir dir_{"gallery"};
  Timeline timeline_;
  pc::Machine machine_;
  FakeMaker* maker_ = nullptr;
  std::vector<catalogue::BrowseEntry> entries_;
};

TEST_F(GalleryRun, AsksForTheVisibleTilesFirstAndTheRestByDistance) {
  ASSERT_EQ(entries_.size(), 32u);        // two folders first, then 30 pieces
  timeline_.keys[5] = Tap(0x51, true);    // PgDn
  timeline_.keys[10] = Tap(0x3E, false);  // F4
  GalleryPlace place;
  const GalleryEnd end = run_gallery(entries_, "top", place);
  EXPECT_EQ(end.action, GalleryAction::kList);
  const auto& asked = maker_->asked;
  // Twelve tiles on the first screen, asked at once at priority 0; the
  // empty folder has no piece and is never asked.
  ASSERT_GE(asked.size(), 12u);
  std::vector<uint64_t> first;
  for (size_t i = 0; i < 11; ++i) {
    EXPECT_EQ(asked[i].priority, 0);
    EXPECT_EQ(asked[i].width, 150);
    EXPECT_EQ(asked[i].max_height, 93);
    first.push_back(asked[i].id & 0xFFFFFF);
  }
  // Entry 0 is "zempty"? The folders sort first: zempty and zfolder.
  const std::string root = dir_.path().string();
  const bool empty_first = entries_[0].name == "zempty";
  const size_t folder = empty_first ? 1 : 0;
  EXPECT_EQ(asked[0].path, root + "/zfolder/a.ans") << "a folder's first piece";
  EXPECT_EQ(asked[0].id & 0xFFFFFF, folder);
  EXPECT_EQ(asked[1].path, root + "/" + entries_[2].name);
  EXPECT_GE(asked[11].priority, 1);
  // The rest after them, nearer rows first, each once.
  for (size_t i = 12; i < 31; ++i)
    EXPECT_LE(asked[i - 1].priority, asked[i].priority) << i;
  // PgDn brought tiles 12-23 into view: asked again at priority 0.
  ASSERT_EQ(asked.size(), 31u + 12u);
  for (size_t i = 31; i < asked.size(); ++i) {
    EXPECT_EQ(asked[i].priority, 0);
    EXPECT_EQ(asked[i].id & 0xFFFFFF, 12 + (i - 31));
  }
  EXPECT_EQ(place.selected, 12);
  EXPECT_GE(maker_->cancels, 1) << "what is left is dropped at the end";
}

TEST_F(GalleryRun, PicturesShowAsTheyFinishWithoutAKey) {
  timeline_.deeds[30] = [this] { maker_->finish_all(); };
  timeline_.keys[60] = Tap(0x3E, false);  // F4
  GalleryPlace place;
  run_gallery(entries_, "top", place);
  EXPECT_GE(timeline_.wakes, 1) << "the ready signal woke the back-end";
  const std::string root = dir_.path().string();
  const uint32_t second = FakeMaker::colour_of(root + "/" + entries_[2].name);
  bool placeholder_before = false, picture_after = false;
  uint64_t shown_at = 0;
  for (const auto& [retrace, p] : timeline_.pictures) {
    const uint32_t corner = TileCorner(*p, 2, 0);
    if (retrace < 30) placeholder_before |= corner == kGalleryPlaceholder;
    if (corner == second && shown_at == 0) shown_at = retrace;
    if (retrace > 30 && retrace < 60) picture_after |= corner == second;
  }
  EXPECT_TRUE(placeholder_before);
  EXPECT_TRUE(picture_after);
  // Shown at the next retrace or the one after: no key was needed.
  EXPECT_GE(shown_at, 31u);
  EXPECT_LE(shown_at, 32u);
  // The empty folder's tile keeps its placeholder and its mark.
  const auto& last = *timeline_.pictures.back().second;
  const int empty = entries_[0].name == "zempty" ? 0 : 1;
  EXPECT_EQ(TileCorner(last, empty, 0), kGalleryPlaceholder);
  EXPECT_EQ(TileCorner(last, empty, 0, 2, 2), kGalleryMark);
  // The highlight's frame around tile 0, and a name's line under each.
  const GalleryLayout l = gallery_layout({640, 400});
  EXPECT_EQ(last.pixels[static_cast<size_t>(l.tile_y(0, 0) - 2) * 640 +
                        l.tile_x(0) + 20],
            kGalleryHighlight);
  EXPECT_EQ(
      last.pixels[static_cast<size_t>(l.tile_y(5, 0) + l.picture_height) * 640 +
                  l.tile_x(5) + 3],
      kGalleryName);
}

TEST_F(GalleryRun, APieceThatCannotBeDrawnIsNotAskedAgain) {
  maker_->undrawable = dir_.path().string() + "/" + entries_[2].name;
  timeline_.deeds[10] = [this] { maker_->finish_all(); };
  timeline_.keys[20] = Tap(0x51, true);   // PgDn
  timeline_.keys[30] = Tap(0x49, true);   // PgUp
  timeline_.keys[40] = Tap(0x3E, false);  // F4
  GalleryPlace place;
  run_gallery(entries_, "top", place);
  int asked = 0;
  for (const pc::ThumbnailRequest& r : maker_->asked)
    asked += r.path == maker_->undrawable;
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(TileCorner(*timeline_.pictures.back().second, 2, 0),
            kGalleryPlaceholder);
  EXPECT_NE(TileCorner(*timeline_.pictures.back().second, 3, 0),
            kGalleryPlaceholder);
}

TEST_F(GalleryRun, EnterAndEscAndTheWheelLeaveWithTheirPlace) {
  struct Case {
    const char* name;
    std::vector<uint8_t> keys;
    int wheel;
    GalleryAction action;
    int selected;
  };
  const Case cases[] = {
      {"enter", Tap(0x1C, false), 0, GalleryAction::kOpen, 5},
      {"esc", Tap(0x01, false), 0, GalleryAction::kLeave, 5},
      {"backspace", Tap(0x0E, false), 0, GalleryAction::kLeave, 5},
      {"f4 after the wheel", Tap(0x3E, false), 3, GalleryAction::kList, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    timeline_.keys.clear();
    timeline_.deeds.clear();
    const uint64_t now = timeline_.retrace();
    timeline_.keys[now + 3] = Tap(0x4D, true);  // Right
    if (c.wheel != 0)
      timeline_.deeds[now + 6] = [this, &c] { machine_.mouse.wheel = c.wheel; };
    timeline_.keys[now + 9] = c.keys;
    GalleryPlace place{4, 0};
    const GalleryEnd end = run_gallery(entries_, "top", place);
    EXPECT_EQ(end.action, c.action);
    EXPECT_EQ(end.selected, c.selected);
    EXPECT_EQ(place.selected, c.selected);
  }
}

// ---------------------------------------------------------------------------
// End to end: packview's gallery from the menu, read through its frame log.

using headless_run::run_packview;
using headless_run::Script;

TEST(GalleryEndToEnd, EnterIntoTheViewerAndEscBackToTheSameTile) {
  TempDir dir("gallery_e2e");
  for (int i = 0; i < 12; ++i)
    write_bytes(dir.path() / ("art" + std::to_string(10 + i) + ".ans"),
                "\x1b[1;3" + std::to_string(i % 7 + 1) + "mpiece " +
                    std::to_string(i) + "\r\n");
  struct Case {
    const char* name;
    std::vector<std::string> extra;
    int width, height;
  };
  const Case cases[] = {
      {"default", {}, 640, 400},
      {"five a row", {"--pixel-size=1024x768"}, 1024, 768},
      {"least", {"--pixel-size=320x200"}, 320, 200},
      {"wide", {"--pixel-size=1920x1080"}, 1920, 1080},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Script s;
    s.wait(100).tap("f4").wait(5);
    const int gallery = s.now();
    s.tap("right").wait(5).tap("down").wait(5);
    const int moved = s.now();
    s.tap("enter").wait(40);
    const int viewer = s.now();
    s.tap("esc").wait(30);
    const int back = s.now();
    s.tap("f4").wait(20);
    const int list = s.now();
    const fs::path snap = dir.path() / (std::string(c.name) + ".png");
    std::vector<std::string> extra = {
        "--modern", "--snap=" + std::to_string(back) + ":" + snap.string()};
    extra.insert(extra.end(), c.extra.begin(), c.extra.end());
    const auto run = run_packview(dir.path(), s.text(), extra);
    ASSERT_GE(static_cast<int>(run.frames.size()), list) << run.stderr_text;
    const auto& g = run.frame(gallery);
    ASSERT_TRUE(g.graphics) << "the gallery is in the graphics mode";
    EXPECT_EQ(g.graphics->first, c.width);
    EXPECT_EQ(g.graphics->second, c.height);
    // Moving changes the picture; the viewer is text; Esc comes back to the
    // very picture left (the same tile highlighted).
    EXPECT_NE(run.frame(moved).pixels, g.pixels);
    EXPECT_FALSE(run.frame(viewer).graphics);
    ASSERT_TRUE(run.frame(back).graphics);
    EXPECT_EQ(run.frame(back).pixels, run.frame(moved).pixels);
    // --snap writes the picture whose digest the log gives.
    pc::render::Image png;
    std::string why;
    ASSERT_TRUE(pc::render::read_png(snap.string(), &png, &why)) << why;
    EXPECT_EQ(png.width, c.width);
    EXPECT_EQ(png.height, c.height);
    for (uint32_t& p : png.pixels) p &= 0xFFFFFF;
    EXPECT_EQ(
        pc::headless::pixel_digest(png.pixels.data(), png.width, png.height),
        run.frame(back).pixels);
    // F4 again: the list, with the piece of that tile highlighted.
    const auto& l = run.frame(list);
    EXPECT_FALSE(l.graphics);
    EXPECT_TRUE(headless_run::shows_modern_menu(l));
    const GalleryLayout layout = gallery_layout({c.width, c.height});
    const std::string name = "art" + std::to_string(10 + 1 + layout.columns);
    EXPECT_EQ(headless_run::modern_highlighted(l), name);
  }
}

// The mouse in the gallery: a click highlights the tile under the pointer
// (F4 then comes back to the list on its piece), a second click on it
// within half a second opens it, one later only highlights it again.
TEST(GalleryEndToEnd, AClickHighlightsAndASecondClickOpens) {
  TempDir dir("gallery_clicks");
  for (int i = 0; i < 6; ++i)
    write_bytes(dir.path() / ("art" + std::to_string(10 + i) + ".ans"),
                "piece " + std::to_string(i) + "\r\n");
  const GalleryLayout layout = gallery_layout({640, 400});
  // The key script's cell (from 1) inside tile k, 8 by 16 pixels a cell.
  const auto click = [&](int k) {
    return "click " + std::to_string((layout.tile_x(k) + 20) / 8 + 1) + " " +
           std::to_string((layout.tile_y(k, 0) + 20) / pc::kCellLines + 1) +
           "\n";
  };
  const std::string cache = "--modern";
  struct Case {
    const char* name;
    std::string clicks;
    bool opens;
    const char* shown;  // the list's highlighted name, or the viewer's text
  };
  const Case cases[] = {
      {"one click", click(2), false, "art12"},
      {"a second within nine ticks", click(1) + "wait 8\n" + click(1), true,
       "piece 1"},
      {"a second too late", click(1) + "wait 40\n" + click(1), false, "art11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Script s;
    s.wait(100).tap("f4").wait(5);
    std::string keys = s.text() + c.clicks + "wait 40\n";
    if (!c.opens) keys += "tap f4\nwait 20\n";
    // The frame before Esc: the retraces the waits let pass.
    int shown = 0;
    for (size_t at = keys.find("wait "); at != std::string::npos;
         at = keys.find("wait ", at + 1))
      shown += std::stoi(keys.substr(at + 5));
    keys += "tap esc\nwait 60\ntap esc\nwait 60\n";
    const auto run = run_packview(dir.path(), keys, {cache});
    ASSERT_GE(static_cast<int>(run.frames.size()), shown) << run.stderr_text;
    const auto& f = run.frame(shown);
    EXPECT_FALSE(f.graphics);
    if (c.opens) {
      EXPECT_EQ(headless_run::row_text(f, 0, 0, 6), c.shown);
    } else {
      EXPECT_EQ(headless_run::modern_highlighted(f), c.shown);
    }
  }
}

}  // namespace
}  // namespace program
