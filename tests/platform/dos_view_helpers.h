// Searching the DOS view and reading whole files through it, for the tests of
// the view and of the sources behind it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "platform/pc.h"

namespace pc {

// The whole file read `chunk` bytes at a time, or "<fail>" when it does not
// open. The last read must give 0 and the close must succeed.
inline std::string read_through_view(DosFiles& view, const char* name,
                                     int access, unsigned chunk) {
  const int h = view.open(name, access, O_BINARY_MODE);
  if (h < 0) return "<fail>";
  std::string bytes;
  std::vector<char> buffer(chunk);
  int got;
  while ((got = view.read(h, buffer.data(), chunk)) > 0) {
    bytes.append(buffer.data(), got);
  }
  EXPECT_EQ(got, 0);
  EXPECT_EQ(view.close(h), 0);
  return bytes;
}

// Every match of one search, as the search reports them.
inline std::vector<std::string> search_view(DosFiles& view,
                                            const char* pattern) {
  std::vector<std::string> found;
  ffblk blk;
  for (int done = view.findfirst(pattern, &blk, FA_NORMAL); done == 0;
       done = view.findnext(&blk)) {
    found.push_back(blk.ff_name);
  }
  return found;
}

}  // namespace pc
