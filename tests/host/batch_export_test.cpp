// packview --export INPUT... OUTDIR/: folders, packs and lists of files
// exported at once, as the executable does it.
#include "host/batch_export.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/command_line.h"
#include "palette/palette.h"
#include "platform/render/font.h"
#include "services/host_files.h"
#include "services/png_image.h"
#include "tests/support/archive_kinds.h"
#include "tests/support/art_fixtures.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using test_support::read_text;
using test_support::TempDir;
using test_support::write_bytes;

struct Outcome {
  int status = -1;
  std::string out, err;
};

// Runs packview with `args`, keeping what it prints.
Outcome packview(const TempDir& dir, const std::vector<std::string>& args) {
  std::string command = PACKVIEW_BINARY;
  for (const std::string& a : args) command += " '" + a + "'";
  const std::string out = (dir / "stdout.txt").string();
  const std::string err = (dir / "stderr.txt").string();
  const int raw = std::system((command + " >" + out + " 2>" + err).c_str());
  Outcome run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = read_text(out);
  run.err = read_text(err);
  return run;
}

// A zip of stored members, so that a test can damage a member's bytes
// where they lie.
void write_zip(const fs::path& file,
               const std::vector<std::pair<std::string, std::string>>& files) {
  std::vector<test_support::ZipMember> members;
  for (const auto& [path, data] : files) members.push_back({path, data});
  ASSERT_TRUE(test_support::write_bytes(file, test_support::zip_of(members)));
}

// The pictures under `dir`, as paths relative to it, sorted.
std::vector<std::string> pictures_in(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file())
      found.push_back(entry.path().lexically_relative(dir).string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

bool have_vga_font() { return !pc::render::find_vga_font(false).empty(); }

TEST(BatchExport, PictureNamesAreTheInputNamesWithPng) {
  struct Case {
    const char* out_dir;
    const char* relative;
    const char* picture;
  };
  const Case cases[] = {
      {"out", "A.ANS", "out/A.ANS.png"},
      {"out/", "sub/b.bin", "out/sub/b.bin.png"},
      {"out//", "x.ans", "out/x.ans.png"},
      {"/", "A.ANS", "/A.ANS.png"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::picture_path(c.out_dir, c.relative), c.picture)
        << c.out_dir << " + " << c.relative;
  }
}

// The inputs are every argument after --export but the last, which is the
// picture or the output folder; the batch options take their values.
TEST(BatchExport, CommandLines) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    std::vector<std::string> inputs;
    std::string out;
    bool force;
    int thumbnail, jobs;
  };
  const Case cases[] = {
      {{"--export", "a.ans", "a.png"}, true, {"a.ans"}, "a.png", false, 0, 0},
      {{"--force", "--export", "a", "b", "DIR", "c.zip", "out/", "--jobs=3"},
       true,
       {"a", "b", "DIR", "c.zip"},
       "out/",
       true,
       0,
       3},
      {{"--thumbnail", "160", "--export", "d", "o/"},
       true,
       {"d"},
       "o/",
       false,
       160,
       0},
      {{"--thumbnail", "0", "--export", "d", "o/"}, false, {}, "", false, 0, 0},
      {{"--jobs", "x", "--export", "d", "o/"}, false, {}, "", false, 0, 0},
      {{"d", "--export", "a", "o/"}, false, {}, "", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    host::CommandLine cl;
    std::string error;
    ASSERT_EQ(host::parse_command_line(c.args, &cl, &error), c.ok) << error;
    if (!c.ok) continue;
    EXPECT_EQ(cl.export_inputs, c.inputs);
    EXPECT_EQ(cl.export_png, c.out);
    EXPECT_EQ(cl.force, c.force);
    EXPECT_EQ(cl.thumbnail_width, c.thumbnail);
    EXPECT_EQ(cl.jobs, c.jobs);
  }
}

TEST(BatchExport, WhatMakesABatch) {
  TempDir dir;
  write_bytes(dir / "A.ANS", "a");
  fs::create_directory(dir / "folder");
  const std::string a = (dir / "A.ANS").string();
  const std::string folder = (dir / "folder").string();
  struct Case {
    std::vector<std::string> inputs;
    std::string out;
    bool batch;
  };
  const Case cases[] = {
      {{a}, (dir / "a.png").string(), false},
      {{a}, folder, true},         // an existing folder
      {{a}, "new-folder/", true},  // a trailing slash
      {{a, a}, "x", true},         // several inputs
      {{folder}, "x", true},
      {{"pack.ZIP"}, "x", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::is_batch_export(c.inputs, c.out), c.batch)
        << c.inputs.size() << " inputs, " << c.out;
  }
}

// A folder with sub-folders, files that are not art and hidden ones, a pack
// with a damaged member, and a missing file: every readable piece is
// written, each failure named with its reason, and the status says so.
TEST(BatchExport, FoldersPacksAndFilesWithFailuresAmongThem) {
  if (!have_vga_font()) GTEST_SKIP() << "fonts-pc is not installed";
  TempDir dir;
  const fs::path art = dir / "art";
  fs::create_directories(art / "sub" / "deeper");
  fs::create_directories(art / ".hidden");
  write_bytes(art / "ONE.ANS", "\x1b[1;31mone\r\n");
  write_bytes(art / "two.bin", std::string(160, 'B'));
  write_bytes(art / "notes.txt", "not art");
  write_bytes(art / "PACK.NFO", "the pack's own text");
  write_bytes(art / "tiny.xb",
              std::string("XBIN\x1A\x01\x00\x01\x00\x10\x00", 11) + "X\x1F");
  write_bytes(art / ".secret.ans", "hidden");
  write_bytes(art / ".hidden" / "IN.ANS", "hidden folder");
  write_bytes(art / "sub" / "THREE.ANS", "three");
  write_bytes(art / "sub" / "deeper" / "FOUR.ANS", "four");
  const std::string damaged_text(3000, 'Q');
  write_zip(dir / "pack.zip", {{"GOOD.ANS", "good"},
                               {"BAD.ANS", damaged_text},
                               {"README.TXT", "text"}});
  std::string zip = read_text(dir / "pack.zip");
  zip[zip.find(damaged_text) + 1000] = 'R';  // its CRC no longer matches
  write_bytes(dir / "pack.zip", zip);

  const fs::path out = dir / "out";
  const Outcome run =
      packview(dir, {"--export", art.string(), (dir / "pack.zip").string(),
                     (dir / "MISSING.ANS").string(), out.string() + "/"});
  EXPECT_EQ(run.status, 1) << run.err;
  // A pack's pictures go in a folder named after it.
  const std::vector<std::string> expected = {"ONE.ANS.png",
                                             "PACK.NFO.png",
                                             "pack/GOOD.ANS.png",
                                             "sub/THREE.ANS.png",
                                             "sub/deeper/FOUR.ANS.png",
                                             "tiny.xb.png",
                                             "two.bin.png"};
  EXPECT_EQ(pictures_in(out), expected);
  for (const std::string& name : expected) {
    pc::render::Image image;
    std::string why_not;
    EXPECT_TRUE(pc::render::read_png((out / name).string(), &image, &why_not))
        << why_not;
    EXPECT_EQ(image.width, 640) << name;
  }
  EXPECT_NE(run.err.find("BAD.ANS"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("MISSING.ANS: no such file"), std::string::npos)
      << run.err;
  EXPECT_EQ(run.out,
            "packview: 7 written, 2 failed, 2 skipped (0 already there, "
            "2 not art)\n");
}

// Packs of the other archive kinds export as zips do, each into a folder
// named after it.
TEST(BatchExport, EveryArchiveKindExportsItsPieces) {
  if (!have_vga_font()) GTEST_SKIP() << "fonts-pc is not installed";
  TempDir dir;
  const fs::path art = dir / "art";
  fs::create_directories(art);
  std::vector<std::string> expected;
  for (const std::string kind : {".lzh", ".rar", ".7z", ".tgz"}) {
    const std::string stem = "p" + kind.substr(1);
    std::string why;
    // .tgz is the tar writer's .tar.gz under its short name.
    const fs::path pack = art / (stem + kind);
    const fs::path made =
        kind == ".tgz" ? fs::path(art / (stem + ".tar.gz")) : pack;
    if (!test_support::write_archive(
            made, {{"ONE.ANS", "\x1b[1;32mone\r\n"}, {"IN/TWO.ANS", "two"}},
            &why)) {
      std::cerr << "left out: " << why << '\n';
      continue;
    }
    if (made != pack) fs::rename(made, pack);
    expected.push_back(stem + "/IN/TWO.ANS.png");
    expected.push_back(stem + "/ONE.ANS.png");
  }
  std::sort(expected.begin(), expected.end());
  const fs::path out = dir / "out";
  const Outcome run = packview(dir, {"--export", art.string(), out.string() + "/"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(pictures_in(out), expected);
}

// Pictures already there are kept unless --force is given; a picture is
// never written over its own source.
TEST(BatchExport, ExistingPicturesNeedForce) {
  if (!have_vga_font()) GTEST_SKIP() << "fonts-pc is not installed";
  TempDir dir;
  write_bytes(dir / "A.ANS", "a");
  write_bytes(dir / "B.ANS", "b");
  const fs::path out = dir / "out";
  fs::create_directory(out);
  write_bytes(out / "A.ANS.png", "not replaced");
  const std::vector<std::string> args = {"--export", (dir / "A.ANS").string(),
                                         (dir / "B.ANS").string(),
                                         out.string()};
  Outcome run = packview(dir, args);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_text(out / "A.ANS.png"), "not replaced");
  EXPECT_TRUE(fs::exists(out / "B.ANS.png"));
  EXPECT_EQ(run.out,
            "packview: 1 written, 0 failed, 1 skipped (1 already there, "
            "0 not art)\n");

  std::vector<std::string> forced = args;
  forced.insert(forced.begin(), "--force");
  run = packview(dir, forced);
  EXPECT_EQ(run.status, 0) << run.err;
  pc::render::Image image;
  std::string why_not;
  EXPECT_TRUE(
      pc::render::read_png((out / "A.ANS.png").string(), &image, &why_not))
      << why_not;
  EXPECT_EQ(run.out.rfind("packview: 2 written, 0 failed, 0 skipped", 0), 0u)
      << run.out;
}

// However a run ends, every file under a picture's name is a whole picture:
// an interrupted run finishes the pictures under way and stops, a killed one
// leaves only its hidden temporary files.
TEST(BatchExport, InterruptedRunsLeaveOnlyWholePictures) {
  if (!have_vga_font()) GTEST_SKIP() << "fonts-pc is not installed";
  TempDir dir;
  const fs::path art = dir / "art";
  fs::create_directory(art);
  std::string tall;
  for (int row = 0; row < 390; ++row)
    tall += "\x1b[" + std::to_string(31 + row % 7) + "m" +
            std::string(79, static_cast<char>(0xB0 + row % 3)) + "\r\n";
  for (int i = 0; i < 300; ++i)
    write_bytes(art / ("P" + std::to_string(i) + ".ANS"), tall);
  for (const int signal_number : {SIGINT, SIGKILL}) {
    SCOPED_TRACE(signal_number);
    const fs::path out = dir / ("out" + std::to_string(signal_number));
    std::vector<std::string> args = {
        PACKVIEW_BINARY, "--jobs",     "2",
        "--export",      art.string(), out.string() + "/"};
    std::vector<char*> argv = test_support::argv_of(args);
    pid_t pid = 0;
    ASSERT_EQ(
        ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ),
        0);
    // Waits for the first pictures, then stops the run.
    for (int tries = 0; tries < 2000; ++tries) {
      std::error_code ec;
      if (fs::exists(out / "P1.ANS.png", ec)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid, signal_number);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (signal_number == SIGINT) {
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 130);
    }
    int pictures = 0;
    for (const std::string& name : pictures_in(out)) {
      if (name[0] == '.') {
        EXPECT_EQ(signal_number, SIGKILL) << name;
        continue;
      }
      ++pictures;
      pc::render::Image image;
      std::string why_not;
      EXPECT_TRUE(pc::render::read_png((out / name).string(), &image, &why_not))
          << name << ": " << why_not;
      EXPECT_EQ(image.height, 390 * 16) << name;
    }
    EXPECT_GT(pictures, 0);
    EXPECT_LT(pictures, 300);
  }
}

// A thumbnail keeps the picture's proportions, and each of its pixels is
// the mean colour of the cells it covers.
TEST(BatchExport, ThumbnailsAreScaledDownInThePiecesColours) {
  if (!have_vga_font()) GTEST_SKIP() << "fonts-pc is not installed";
  TempDir dir;
  // Left half bright red full blocks, right half (but the last column, so
  // that no row wraps) a half block: white on top, blue below, over 30 rows.
  std::string a;
  for (int row = 0; row < 30; ++row) {
    a += "\x1b[0;1;31m" + std::string(40, '\xdb') + "\x1b[0;1;37;44m" +
         std::string(39, '\xdf') + "\r\n";
  }
  write_bytes(dir / "HALVES.ANS", a);
  auto colour = [](int i) {
    std::array<int, 3> rgb{};
    for (int c = 0; c < 3; ++c) {
      rgb[c] = pc::dac_to_8bit(static_cast<uint8_t>(palette::npal[3 * i + c]));
    }
    return rgb;
  };
  pc::render::GlyphTable glyphs;
  std::string why_not;
  ASSERT_TRUE(pc::render::load_glyphs(pc::posix_host_files(), "", false,
                                      &glyphs, &why_not))
      << why_not;
  const int white_lines = static_cast<int>(std::count(
      glyphs.rows[0xDF].begin(), glyphs.rows[0xDF].end(), uint8_t{0xFF}));
  struct Case {
    int width, height;  // asked, and then got
  };
  // Boxes of 16 or 32 pixels square cover whole cells; 64 does not.
  const Case cases[] = {{40, 30}, {20, 15}, {64, 48}, {640, 480}, {5000, 480}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const fs::path out = dir / ("thumb" + std::to_string(c.width));
    const Outcome run =
        packview(dir, {"--thumbnail", std::to_string(c.width), "--export",
                       (dir / "HALVES.ANS").string(), out.string() + "/"});
    ASSERT_EQ(run.status, 0) << run.err;
    pc::render::Image image;
    ASSERT_TRUE(pc::render::read_png((out / "HALVES.ANS.png").string(), &image,
                                     &why_not))
        << why_not;
    const int across = std::min(c.width, 640);
    ASSERT_EQ(image.width, across);
    ASSERT_EQ(image.height, c.height);
    auto pixel = [&](int x, int y) {
      const uint32_t p = image.pixels[static_cast<size_t>(y) * image.width + x];
      return std::array<int, 3>{static_cast<int>(p >> 16 & 0xFF),
                                static_cast<int>(p >> 8 & 0xFF),
                                static_cast<int>(p & 0xFF)};
    };
    EXPECT_EQ(pixel(0, 0), colour(12));  // bright red
    if (across == 40 || across == 20) {
      // Boxes of whole cells on the right mix white and blue as the half
      // block's lines do.
      const auto white = colour(15), blue = colour(1);
      const auto mixed = pixel(across * 3 / 4, image.height / 2);
      for (int ch = 0; ch < 3; ++ch) {
        EXPECT_NEAR(
            mixed[ch],
            (white_lines * white[ch] + (16 - white_lines) * blue[ch]) / 16.0, 1)
            << ch;
      }
    }
  }
}

}  // namespace

namespace {

// In a batch each piece takes the cell width and shape its own record asks
// for, with threads sharing the renderers of both widths; --thumbnail
// scales the stretched picture.
TEST(BatchExport, EachPieceTakesItsOwnSauceFlags) {
  if (!have_vga_font()) GTEST_SKIP() << "fonts-pc is not installed";
  TempDir dir;
  fs::create_directories(dir / "in");
  struct Piece {
    const char* name;
    uint8_t flags;
    int width, height, thumbnail_height;  // at 320 across
  };
  const Piece pieces[] = {
      {"PLAIN.ANS", 0x00, 640, 400, 200},
      {"NINE.ANS", 0x04, 720, 400, 178},
      {"NINEOLD.ANS", 0x0C, 720, 540, 240},
      {"OLD.ANS", 0x08, 640, 480, 240},
  };
  for (const Piece& p : pieces) {
    test_support::FullSauce sauce;
    sauce.flags = p.flags;
    write_bytes(dir / "in" / p.name,
                "\xc4\r\n\x1a" + test_support::sauce_trailer(sauce));
  }
  for (const bool thumbnail : {false, true}) {
    SCOPED_TRACE(thumbnail ? "thumbnails" : "pictures");
    const fs::path out = dir / (thumbnail ? "thumbs" : "full");
    std::vector<std::string> args = {"--jobs", "4", "--export",
                                     (dir / "in").string(), out.string() + "/"};
    if (thumbnail) args.insert(args.begin(), {"--thumbnail", "320"});
    const Outcome run = packview(dir, args);
    ASSERT_EQ(run.status, 0) << run.err;
    for (const Piece& p : pieces) {
      pc::render::Image image;
      std::string why_not;
      ASSERT_TRUE(pc::render::read_png(
          (out / (std::string(p.name) + ".png")).string(), &image, &why_not))
          << why_not;
      EXPECT_EQ(image.width, thumbnail ? 320 : p.width) << p.name;
      EXPECT_EQ(image.height, thumbnail ? p.thumbnail_height : p.height)
          << p.name;
    }
  }
}

}  // namespace

namespace {

// A piece that cannot be read as its format, and a picture whose path
// leads to a file the run reads (a link to a pack, to another input): each
// fails with its reason, is written nowhere, and the status says so; the
// inputs stay as they were.
TEST(BatchExport, UnreadablePiecesAndPathsToInputsFailAndWriteNothing) {
  if (!have_vga_font()) GTEST_SKIP() << "fonts-pc is not installed";
  TempDir dir;
  fs::create_directories(dir / "bad");
  write_bytes(dir / "bad" / "x.XB", "junk\n");
  write_zip(dir / "pack.zip", {{"NFO.ANS", "nfo"}});
  write_bytes(dir / "A.ANS", "a");
  write_bytes(dir / "B.ANS", "b");
  fs::create_directories(dir / "other");
  write_bytes(dir / "other" / "A.ANS", "another a");
  const std::string pack = read_text(dir / "pack.zip");
  struct Case {
    const char* what;
    std::vector<std::string> inputs;
    const char* link_name;    // a link made in the output folder, or null
    const char* link_target;  // where it leads, from the output folder
    const char* reason;       // on stderr
    const char* summary;
  };
  const Case cases[] = {
      {"junk in an XBIN file",
       {"bad"},
       nullptr,
       nullptr,
       "x.XB: ",
       "packview: 0 written, 1 failed, 0 skipped (0 already there, "
       "0 not art)\n"},
      {"a link to the pack",
       {"pack.zip"},
       "pack/NFO.ANS.png",
       "../../pack.zip",
       "is a file this export reads",
       "packview: 0 written, 1 failed, 0 skipped (0 already there, "
       "0 not art)\n"},
      {"a link to another input",
       {"A.ANS", "B.ANS"},
       "A.ANS.png",
       "../B.ANS",
       "is a file this export reads",
       "packview: 1 written, 1 failed, 0 skipped (0 already there, "
       "0 not art)\n"},
      // The first keeps the name, the second fails.
      {"two inputs with one picture name",
       {"A.ANS", "other/A.ANS"},
       nullptr,
       nullptr,
       "is also that of",
       "packview: 1 written, 1 failed, 0 skipped (0 already there, "
       "0 not art)\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path out = dir / ("out" + std::to_string(n++));
    fs::create_directories(out);
    if (c.link_name) {
      fs::create_directories((out / c.link_name).parent_path());
      fs::create_symlink(c.link_target, out / c.link_name);
    }
    std::vector<std::string> args = {"--force", "--export"};
    for (const std::string& input : c.inputs)
      args.push_back((dir / input).string());
    args.push_back(out.string() + "/");
    // A second run finds nothing "already there" and fails again.
    for (int attempt = 0; attempt < 2; ++attempt) {
      const Outcome run = packview(dir, args);
      EXPECT_EQ(run.status, 1) << run.err;
      EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
      EXPECT_EQ(run.out, c.summary);
    }
    EXPECT_FALSE(fs::exists(out / "x.XB.png"));
    EXPECT_EQ(read_text(dir / "pack.zip"), pack);
    EXPECT_EQ(read_text(dir / "B.ANS"), "b");
  }
}

}  // namespace

namespace {

// The summary is part of the result: lost, the run fails.
TEST(BatchExport, LostSummaryIsAFailure) {
  if (!have_vga_font()) GTEST_SKIP() << "fonts-pc is not installed";
  TempDir dir;
  write_bytes(dir / "A.ANS", "a");
  const std::string err = (dir / "stderr.txt").string();
  const std::string command = std::string(PACKVIEW_BINARY) + " --export '" +
                              (dir / "A.ANS").string() + "' '" +
                              (dir / "out").string() + "/' >/dev/full 2>" + err;
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  EXPECT_NE(read_text(err).find("cannot write standard output"),
            std::string::npos)
      << read_text(err);
  EXPECT_TRUE(fs::exists(dir / "out" / "A.ANS.png"));
}

}  // namespace

namespace {

// Packs give what the modern menu lists of them: the pieces of their
// folders and of the packs within them, each pack in a folder of its own
// (every pack has its FILE_ID.DIZ), and packs in a folder are exported as
// packs. A damaged pack's name reaches the report made printable.
TEST(BatchExport, PacksGiveEverythingTheMenuListsEachInItsOwnFolder) {
  if (!have_vga_font()) GTEST_SKIP() << "fonts-pc is not installed";
  TempDir dir;
  fs::create_directories(dir / "packs");
  write_zip(
      dir / "packs" / "a.zip",
      {{"GRP/sub1/A.ANS", "a"}, {"GRP/B.ANS", "b"}, {"FILE_ID.DIZ", "a pack"}});
  const std::string inner =
      test_support::zip_of({test_support::ZipMember{"D.ANS", "d"}});
  write_zip(dir / "packs" / "b.zip",
            {{"FILE_ID.DIZ", "b pack"}, {"C.ANS", "c"}, {"INNER.ZIP", inner}});
  const std::string bad = "bad\x1b]0;x\x07.zip";
  write_bytes(dir / bad, "not a zip");
  const fs::path out = dir / "out";
  const Outcome run = packview(dir, {"--export", (dir / "packs").string(),
                                     (dir / bad).string(), out.string() + "/"});
  EXPECT_EQ(run.status, 1) << run.err;
  const std::vector<std::string> expected = {
      "a/FILE_ID.DIZ.png", "a/GRP/B.ANS.png",   "a/GRP/sub1/A.ANS.png",
      "b/C.ANS.png",       "b/FILE_ID.DIZ.png", "b/INNER/D.ANS.png"};
  EXPECT_EQ(pictures_in(out), expected);
  EXPECT_NE(run.err.find("bad\\x1b]0;x\\x07.zip"), std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find('\x07'), std::string::npos) << run.err;
  EXPECT_EQ(run.out,
            "packview: 6 written, 1 failed, 0 skipped (0 already there, "
            "0 not art)\n");
}

}  // namespace

namespace {

// No file a run writes names one it reads: a snapshot over a piece of the
// folder viewed, the frame log over the key script, by any path; a new
// file beside them is written. A batch export's target is a folder.
TEST(BatchExport, OutputsNeverNameAnInputOfTheRun) {
  TempDir dir;
  fs::create_directories(dir / "art");
  write_bytes(dir / "art" / "NFO.ANS", "nfo");
  write_bytes(dir / "keys", "tap esc\n");
  write_bytes(dir / "pack.zip", "");
  fs::create_symlink("keys", dir / "keys-link");
  fs::create_symlink("art/NFO.ANS", dir / "nfo-link.ans");
  fs::create_hard_link(dir / "art" / "NFO.ANS", dir / "NFO-HARD.ANS");
  fs::create_directories(dir / "existing");
  const std::string art = (dir / "art").string();
  const std::string keys = (dir / "keys").string();
  const std::string pack = (dir / "pack.zip").string();
  struct Case {
    std::vector<std::string> args;
    const char* refused;  // a part of the message, or null when accepted
  };
  const Case cases[] = {
      {{"--snap", "1:" + art + "/NFO.ANS", art}, "a piece of the folder"},
      {{"--snap", "1:" + art + "/NEW.png", art}, nullptr},
      {{"--snap", "1:" + art + "/NFO.ANS", art + "/NFO.ANS"},
       "is also the art viewed"},
      {{"--keys", keys, "--frame-log", keys}, "is also the file of --keys"},
      {{"--keys", keys, "--frame-log", (dir / "keys-link").string()},
       "is also the file of --keys"},
      {{"--keys", keys, "--frame-log", (dir / "log").string()}, nullptr},
      {{"--frame-log", pack, pack}, "is also the art viewed"},
      {{"--export", pack, (dir / "pic.png").string()}, "end '"},
      {{"--export", pack, (dir / "out").string() + "/"}, nullptr},
      {{"--export", pack, (dir / "existing").string()}, nullptr},
      // A one-file export onto its own input, by its name, a symlink,
      // another path or another name of the same file.
      {{"--export", art + "/NFO.ANS", art + "/NFO.ANS"},
       "is also the art exported"},
      {{"--export", art + "/NFO.ANS", (dir / "nfo-link.ans").string()},
       "is also the art exported"},
      {{"--export", art + "/NFO.ANS", art + "/../art/./NFO.ANS"},
       "is also the art exported"},
      {{"--export", art + "/NFO.ANS", (dir / "NFO-HARD.ANS").string()},
       "is also the art exported"},
      {{"--export", art + "/NFO.ANS", art + "/NFO.png"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    host::CommandLine cl;
    std::string error;
    EXPECT_EQ(host::parse_command_line(c.args, &cl, &error), !c.refused)
        << error;
    if (c.refused) {
      EXPECT_NE(error.find(c.refused), std::string::npos) << error;
    }
  }
  EXPECT_EQ(read_text(dir / "art" / "NFO.ANS"), "nfo");
  EXPECT_FALSE(fs::exists(dir / "pic.png"));
  // The program refuses the one-file export onto its input as it refuses
  // the others: status 2, the message, the file untouched.
  const Outcome run = packview(
      dir, {"--export", art + "/NFO.ANS", (dir / "nfo-link.ans").string()});
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_NE(run.err.find("is also the art exported: an output never "
                         "replaces an input"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(read_text(dir / "art" / "NFO.ANS"), "nfo");
}

}  // namespace

namespace {

// A batch's pictures are the same bytes on any number of threads, and the
// same as each piece's export alone: small pieces among tall ones whose
// pictures are compressed in many parts by whichever thread is free (rows
// of text, runs of black rows, true colours).
TEST(BatchExport, PicturesAreTheSameBytesOnAnyNumberOfThreads) {
  if (!have_vga_font()) GTEST_SKIP() << "fonts-pc is not installed";
  TempDir dir;
  fs::create_directories(dir / "in");
  std::string tall, gaps, rgb;
  for (int row = 0; row < 1500; ++row) {
    tall +=
        "\x1b[" + std::to_string(30 + row % 8) + ";" +
        std::to_string(40 + row / 8 % 8) + "m" +
        std::string(static_cast<size_t>(row % 80), "\xb0\xb1\xdb"[row % 3]) +
        "\r\n";
    // A row of text, then black rows, by turns.
    gaps += row % 40 < 3 ? "\x1b[0;3" + std::to_string(1 + row % 7) + "mline " +
                               std::to_string(row) + "\r\n"
                         : "\r\n";
  }
  for (int row = 0; row < 400; ++row) {
    rgb += "\x1b[48;2;" + std::to_string(row % 200) + ";" +
           std::to_string(row * 7 % 256) + ";9m" +
           std::string(static_cast<size_t>(row % 80 + 1), '\xb1') + "\r\n";
  }
  write_bytes(dir / "in" / "TALL.ANS", tall);
  write_bytes(dir / "in" / "GAPS.ANS", gaps);
  write_bytes(dir / "in" / "RGB.ANS", rgb);
  for (int i = 0; i < 24; ++i) {
    write_bytes(dir / "in" / ("S" + std::to_string(i) + ".ANS"),
                "\x1b[1;3" + std::to_string(i % 8) + "m" +
                    std::string(static_cast<size_t>(i * 37 % 300), 'x'));
  }
  write_bytes(dir / "in" / "BLOCK.BIN", std::string(4000, '\xdb'));

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir / "in"))
    names.push_back(entry.path().filename().string() + ".png");
  std::sort(names.begin(), names.end());
  const auto pictures_of = [&](const fs::path& out) {
    std::vector<std::string> bytes;
    for (const std::string& name : names)
      bytes.push_back(read_text(out / name));
    return bytes;
  };
  std::vector<std::string> one;
  for (const char* jobs : {"1", "2", "15"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    const fs::path out = dir / (std::string("out") + jobs);
    const Outcome run =
        packview(dir, {"--decoder=standard", "--jobs", jobs, "--export",
                       (dir / "in").string(), out.string() + "/"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(pictures_in(out), names);
    const std::vector<std::string> bytes = pictures_of(out);
    if (one.empty()) {
      one = bytes;
      continue;
    }
    for (size_t i = 0; i < names.size(); ++i)
      EXPECT_TRUE(bytes[i] == one[i]) << names[i];
  }
  // The tall pictures are many parts each (a part is 128 KiB of rows).
  for (const char* piece : {"TALL.ANS", "GAPS.ANS"}) {
    pc::render::Image image;
    std::string why_not;
    ASSERT_TRUE(pc::render::read_png(
        (dir / "out1" / (std::string(piece) + ".png")).string(), &image,
        &why_not))
        << why_not;
    EXPECT_GE(static_cast<size_t>(image.width) / 2 * image.height,
              size_t{20} * (128 << 10))
        << piece;
  }
  for (const char* piece : {"TALL.ANS", "GAPS.ANS", "RGB.ANS", "S5.ANS"}) {
    SCOPED_TRACE(piece);
    const std::string alone = (dir / (std::string(piece) + ".png")).string();
    const Outcome run = packview(dir, {"--decoder=standard", "--export",
                                       (dir / "in" / piece).string(), alone});
    ASSERT_EQ(run.status, 0) << run.err;
    const size_t at = static_cast<size_t>(
        std::find(names.begin(), names.end(), std::string(piece) + ".png") -
        names.begin());
    ASSERT_LT(at, names.size());
    EXPECT_TRUE(read_text(alone) == one[at]);
  }
}

}  // namespace
