// Files handed over by the web page (what the user gave it: files, folders
// and zipped packs, the packs unpacked by the page, packs within packs too)
// as the source of the DOS file view: a tree of folders and packs that the
// modern menu browses by long name, its top level the folder that classic
// mode lists.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos_source.h"

namespace pc::web {

struct Member {
  // Where it lies: names with '/' between them, bytes as the pack or the
  // browser gave them. The folders on the way need no member of their own.
  std::string path;
  // A file; a folder (one that may be empty); or a pack, whose members
  // follow under path + '/', or none with the reason in `why` when it does
  // not unpack.
  DosLongKind kind = DosLongKind::kFile;
  int64_t size = 0;  // as unpacked, or as the pack claims when unreadable
  bool readable = false;
  bool utf8 = false;           // the path is UTF-8; otherwise code page 437
  std::string why;             // why it does not open (or enter), when known
  std::vector<uint8_t> bytes;  // when readable
};

// The members as one tree, each folder's entries in the order given; the
// first of equal names counts, and an unreadable member is listed but does
// not open, as in a zip on disk.
std::unique_ptr<DosSource> make_member_source(std::vector<Member> members);

}  // namespace pc::web
