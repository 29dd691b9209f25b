// Files handed over by the web page (the members of a zipped pack that the
// page unpacked, or files the user picked) as the source of the DOS file
// view.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos_source.h"

namespace pc::web {

struct Member {
  std::string name;  // bytes as the pack or the browser gave them
  int64_t size = 0;  // as unpacked, or as the pack claims when unreadable
  bool readable = false;
  std::vector<uint8_t> bytes;  // when readable
};

// The members in the order given; open finds the first of equal names, and
// an unreadable member is listed but does not open, as in a zip on disk.
std::unique_ptr<DosSource> make_member_source(std::vector<Member> members);

}  // namespace pc::web
