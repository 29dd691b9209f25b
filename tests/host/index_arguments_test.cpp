// The command line of the index commands: what it accepts and what it
// refuses, and that the viewer's own command line is as it was.
#include <gtest/gtest.h>

#include "host/command_line.h"

namespace host {
namespace {

// Each row is parsed into a fresh CommandLine, so nothing carries over from one row to the next.
// The second row, with "a" before --index, shows that folders and options may mix, and the third
// that a bare "--" lets a folder name begin with a dash.
TEST(IndexArguments, AcceptedLines) {
  struct Case {
    std::vector<std::string> args;
    // The four flags are filled by position in each row, in this order, so a new flag shifts the
    // values in all of them.
    bool index, reindex, report, search;
    std::vector<std::string> dirs;
    std::string query;
  } cases[] = {
      {{"--index", "a", "b"}, true, false, false, false, {"a", "b"}, ""},
      {{"a", "--index", "b"}, true, false, false, false, {"a", "b"}, ""},
      {{"--index", "--", "-odd"}, true, false, false, false, {"-odd"}, ""},
      {{"--reindex", "a"}, false, true, false, false, {"a"}, ""},
      {{"--index", "--report"}, true, false, true, false, {}, ""},
      {{"--index", "--report", "a"}, true, false, true, false, {"a"}, ""},
      {{"--report"}, false, false, true, false, {}, ""},
      {{"--search", "author:zii year:1996"},
       false,
       false,
       false,
       true,
       {},
       "author:zii year:1996"},
      {{"--search=group:acid"}, false, false, false, true, {}, "group:acid"},
  };
  for (const Case& c : cases) {
    CommandLine cl;
    std::string error;
    // An assertion rather than an expectation: after a failed parse the checks on cl would say
    // nothing useful.
    ASSERT_TRUE(parse_command_line(c.args, &cl, &error))
        << c.args[0] << ": " << error;
    EXPECT_TRUE(wants_collection(cl));
    EXPECT_EQ(cl.index, c.index);
    EXPECT_EQ(cl.reindex, c.reindex);
    EXPECT_EQ(cl.report, c.report);
    EXPECT_EQ(cl.search_given, c.search);
    EXPECT_EQ(cl.index_dirs, c.dirs);
    EXPECT_EQ(cl.search, c.query);
    // Folders of a collection command land in index_dirs, even a single one; dir must stay empty,
    // as it holds what the viewer opens.
    EXPECT_EQ(cl.dir, "");
  }
}

TEST(IndexArguments, RefusedLines) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--index"}, "--index needs one folder or more"},
      {{"--reindex"}, "--reindex needs one folder or more"},
      {{"--search"}, "--search needs QUERY"},
      {{"--search", "x", "dir"}, "--search searches the whole index"},
      {{"--search", "x", "--index", "a"}, "go alone"},
      {{"--report", "a"}, "--report lists the index"},
      {{"--index=a"}, "--index takes no value"},
      // The viewer still takes one folder only.
      {{"a", "b"}, "one folder, pack or file only, not also 'b'"},
  };
  for (const auto& [args, message] : cases) {
    CommandLine cl;
    std::string error;
    EXPECT_FALSE(parse_command_line(args, &cl, &error)) << args[0];
    // The expected text is only a fragment, searched for anywhere in the error, so "go alone"
    // matches whatever option names stand before it.
    EXPECT_NE(error.find(message), std::string::npos)
        << args[0] << ": " << error;
  }
  // The contrast to the rows above: a lone path with no index option sets dir and does not count
  // as a collection command.
  CommandLine viewer;
  std::string error;
  ASSERT_TRUE(parse_command_line({"pack.zip"}, &viewer, &error));
  EXPECT_FALSE(wants_collection(viewer));
  EXPECT_EQ(viewer.dir, "pack.zip");
}

}  // namespace
}  // namespace host
