// The gallery's options on the command line: --pixel-size at its edges,
// and --contact-sheet with --export of one folder or pack alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/command_line.h"

namespace {

// Two tables of argument lists go through host::parse_command_line, which returns whether they are
// taken and fills a CommandLine or an error text. A row that is taken has its fields compared, a
// refused one only the start of its message. Nothing here makes the folder or pack the rows name,
// so the checks rest on parsing alone.
TEST(GalleryOptions, PixelSizesAtTheirEdges) {
  struct Case {
    const char* size;
    bool taken;
    int width, height;
  };
  // Each limit is tried on both sides: for the width 320 is taken and 319 refused, for the height
  // 4320 is taken and 4321 refused.
  const Case cases[] = {
      {"320x200", true, 320, 200},     {"319x200", false, 0, 0},
      {"320x199", false, 0, 0},        {"7680x4320", true, 7680, 4320},
      {"7681x4320", false, 0, 0},      {"7680x4321", false, 0, 0},
      {"1920x1080", true, 1920, 1080}, {"1920", false, 0, 0},
      {"x400", false, 0, 0},           {"640x-400", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    host::CommandLine cl;
    std::string error;
    EXPECT_EQ(host::parse_command_line({"--pixel-size", c.size}, &cl, &error),
              c.taken)
        << error;
    if (!c.taken) {
      EXPECT_EQ(error.rfind("--pixel-size wants WxH", 0), 0u) << error;
      // The zeros of a refused row are fillers and are not compared.
      continue;
    }
    EXPECT_EQ(cl.settings.pixel_width, c.width);
    EXPECT_EQ(cl.settings.pixel_height, c.height);
  }
}

TEST(GalleryOptions, AContactSheetGoesWithTheExportOfOneFolderOrPack) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool taken;
    std::string sheet, input, error;
  };
  // Order counts: --export art followed by --contact-sheet is taken, while --export art at the end
  // of the line is refused for want of its OUT.png.
  const Case cases[] = {
      {"folder",
       {"--export", "art", "--contact-sheet", "s.png"},
       true,
       "s.png",
       "art",
       ""},
      {"joined",
       {"--export=p.zip", "--contact-sheet=s.png"},
       true,
       "s.png",
       "p.zip",
       ""},
      {"first",
       {"--contact-sheet", "s.png", "--export", "art"},
       false,
       "",
       "",
       "--export needs FILE OUT.png"},
      {"alone",
       {"--contact-sheet", "s.png", "art"},
       false,
       "",
       "",
       "--contact-sheet goes with --export DIR|PACK alone"},
      {"with a picture",
       {"--export", "a.ans", "a.png", "--contact-sheet", "s.png"},
       false,
       "",
       "",
       "--contact-sheet goes with --export DIR|PACK alone"},
      {"empty",
       {"--export", "art", "--contact-sheet="},
       false,
       "",
       "",
       "--contact-sheet wants OUT.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::CommandLine cl;
    std::string error;
    EXPECT_EQ(host::parse_command_line(c.args, &cl, &error), c.taken) << error;
    if (!c.taken) {
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
      continue;
    }
    EXPECT_EQ(cl.contact_sheet, c.sheet);
    EXPECT_EQ(cl.export_file, c.input);
    // The export of one folder or pack has no OUT.png of its own.
    EXPECT_TRUE(cl.export_png.empty());
  }
}

}  // namespace
