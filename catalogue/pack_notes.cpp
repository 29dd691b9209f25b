/*
 * Steps into a folder or pack, lists its top level once and reads the chosen notes while still
 * inside, since the names found are relative to it. Names are compared in lower case but kept as
 * found for opening. A single pack in the listing leaves the notes empty.
 */
#include "catalogue/pack_notes.h"

#include <algorithm>
#include <vector>

#include "catalogue/browse_list.h"
#include "platform/pc.h"

namespace catalogue {

namespace {

std::string lowered(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Strictly longer, so a file named just ".nfo" does not count.
bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() > tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Up to `most` bytes from the start of file `name` of the current folder.
std::string read_start(const std::string& name, size_t most) {
  const int handle =
      pc::lfn_open(name.c_str(), pc::O_READ_ONLY | pc::O_BINARY_MODE);
  if (handle < 0) return {};
  std::string bytes(most, '\0');
  size_t got = 0;
  // A read may return fewer bytes than asked, so this goes on to the limit, the end or an error;
  // bytes read before an error are kept.
  while (got < most) {
    const int n =
        pc::read(handle, bytes.data() + got,
                 static_cast<unsigned>(std::min<size_t>(most - got, 32768)));
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  pc::close(handle);
  bytes.resize(got);
  return bytes;
}

}  // namespace

ContainerNotes read_container_notes(const std::string& name) {
  ContainerNotes notes;
  if (pc::lfn_chdir(name.c_str()) != 0) return notes;
  std::string diz;
  std::vector<std::string> nfos;
  bool holds_packs = false;
  pc::lfnblk blk{};
  for (int done = pc::lfn_findfirst(&blk); done == 0;
       done = pc::lfn_findnext(&blk)) {
    if (blk.kind == pc::LFN_PACK) holds_packs = true;
    if (blk.kind != pc::LFN_FILE) continue;
    const std::string lower = lowered(blk.name);
    if (lower == "file_id.diz") diz = blk.name;
    if (ends_with(lower, ".nfo")) nfos.emplace_back(blk.name);
  }
  if (!holds_packs) {
    if (!diz.empty()) {
      notes.diz_name = diz;
      notes.diz = read_start(diz, kMostDizBytes);
    }
    if (!nfos.empty()) {
      // Natural order decides which one is first: "2.nfo" comes before "10.nfo".
      std::sort(nfos.begin(), nfos.end(),
                [](const std::string& a, const std::string& b) {
                  return natural_compare(a, b) < 0;
                });
      notes.nfo_name = nfos.front();
      notes.nfo = read_start(nfos.front(), kMostNfoBytes);
    }
  }
  // Undoes the lfn_chdir above; the early return there needs no way back, as the folder was not
  // entered.
  pc::lfn_chdir("..");
  return notes;
}

}  // namespace catalogue
