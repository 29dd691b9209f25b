// A folder's or pack's own notes: its FILE_ID.DIZ and the start of its NFO,
// as the info panel shows them.
#pragma once

#include <string>

namespace catalogue {

struct ContainerNotes {
  std::string diz_name, diz;  // the DIZ's name and bytes (code page 437)
  std::string nfo_name, nfo;  // the first NFO's name and its start
};

// The most of an NFO read: its start, far more than a panel shows.
constexpr size_t kMostNfoBytes = 16384;
// The most of a FILE_ID.DIZ read (the format's own limit is ten lines).
constexpr size_t kMostDizBytes = 8192;

// The notes of the folder or pack `name` of the current folder, read from
// its top: its FILE_ID.DIZ and the first of its .NFO files by name, each
// when it holds one. A folder or pack holding packs (a pack of packs) has
// none, nor has one that cannot be entered. The current folder is the same
// afterwards.
ContainerNotes read_container_notes(const std::string& name);

}  // namespace catalogue
