// The file services of the run-time library, answered by the current
// machine's DOS file view.
#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/collection_search.h"
#include "platform/dos_files.h"
#include "platform/machine.h"
#include "platform/pc.h"

namespace pc {

// Thin calls that let a program list, open and read files, browse folders, search the collection
// and mark favourites, each acting on whatever machine is current at that moment. File and folder
// calls go straight to the machine's file view, which owns handles, position and the last failure.
// Search and favourite calls keep their results and reasons on the machine as well, so the C
// strings returned here point into storage that later calls overwrite. A caller that needs such
// text for longer has to copy it.
int _fmode = O_TEXT_MODE;

int findfirst(const char* pattern, ffblk* blk, int attrib) {
  return Machine::current().files.findfirst(pattern, blk, attrib);
}

int findnext(ffblk* blk) { return Machine::current().files.findnext(blk); }

int open(const char* name, int access) {
  return Machine::current().files.open(name, access, _fmode);
}

// The pointer is into the view's own string, so copy the text before the next open or folder
// change.
const char* open_failure() {
  return Machine::current().files.open_failure().c_str();
}

int read(int handle, void* buffer, unsigned count) {
  return Machine::current().files.read(handle, buffer, count);
}

int64_t lseek(int handle, int64_t offset, int whence) {
  return Machine::current().files.lseek(handle, offset, whence);
}

int64_t filelength(int handle) {
  return Machine::current().files.filelength(handle);
}

int close(int handle) { return Machine::current().files.close(handle); }

namespace {

// The search position is the index kept in the caller's block, and the view holds nothing for it.
// With two entries, the first call reports entry 0 and leaves next_match at 1, the second reports
// entry 1 and leaves 2, and the third returns -1 with the block untouched.
int fill_long(lfnblk* blk) {
  const std::vector<DosLongEntry>& entries =
      Machine::current().files.long_entries();
  if (blk->next_match >= entries.size()) return -1;
  const DosLongEntry& entry = entries[blk->next_match];
  // One byte is held back for the terminator, so a longer name is cut by bytes.
  const size_t length = std::min(entry.name.size(), sizeof blk->name - 1);
  std::memcpy(blk->name, entry.name.data(), length);
  blk->name[length] = '\0';
  blk->kind = entry.kind == DosLongKind::kFolder ? LFN_FOLDER
              : entry.kind == DosLongKind::kPack ? LFN_PACK
                                                 : LFN_FILE;
  blk->utf8 = entry.utf8 ? 1 : 0;
  blk->size = entry.size;
  ++blk->next_match;
  return 0;
}

}  // namespace

int lfn_findfirst(lfnblk* blk) {
  if (blk == nullptr) return -1;
  blk->next_match = 0;
  return fill_long(blk);
}

int lfn_findnext(lfnblk* blk) {
  if (blk == nullptr) return -1;
  return fill_long(blk);
}

int lfn_open(const char* name, int access) {
  return Machine::current().files.open_long(name, access, _fmode);
}

// Only the exact name ".." goes up, and that fails at the top; any other name must be a sub-folder
// or pack of the current folder.
int lfn_chdir(const char* name) {
  if (name == nullptr) return -1;
  DosFiles& files = Machine::current().files;
  if (std::string_view(name) == "..") return files.leave();
  return files.enter(name);
}

const char* lfn_getcwd() { return Machine::current().files.path().c_str(); }

int64_t search_collection(const char* query) {
  SearchService& search = Machine::current().search;
  // Dropping the page ends the life of the strings that an earlier search_hits handed out.
  search.page.clear();
  search.failure.clear();
  if (!search.index) {
    search.failure = "no collection index in this build";
    return -1;
  }
  const int64_t found =
      search.index->run(query != nullptr ? query : "", &search.failure);
  // A negative result never leaves without a reason, even when the index gives none.
  if (found < 0 && search.failure.empty()) search.failure = "search failed";
  return found;
}

const char* search_failure() {
  return Machine::current().search.failure.c_str();
}

// The hits are filled with pointers into search.page, which keeps the strings alive until the next
// search_hits or search_collection.
int search_hits(int64_t first, int count, search_hit* hits) {
  SearchService& search = Machine::current().search;
  search.page.clear();
  if (!search.index || hits == nullptr || first < 0 || count <= 0) return 0;
  search.page = search.index->hits(first, static_cast<size_t>(count));
  // The smaller number wins: a count of 20 with 7 hits left fills 7 elements and returns 7.
  const int given = static_cast<int>(
      std::min(search.page.size(), static_cast<size_t>(count)));
  for (int i = 0; i < given; ++i) {
    const CollectionHit& hit = search.page[static_cast<size_t>(i)];
    hits[i] = {hit.path.c_str(),  hit.author.c_str(), hit.group.c_str(),
               hit.title.c_str(), hit.format.c_str(), hit.year};
  }
  return given;
}

const char* lfn_collection_path(const char* name) {
  Machine& machine = Machine::current();
  machine.collection_path =
      machine.files.collection_path(name != nullptr ? name : "");
  return machine.collection_path.c_str();
}

int is_favourite(const char* path) {
  const Machine& machine = Machine::current();
  return machine.favourites && path != nullptr && path[0] != '\0' &&
                 machine.favourites->contains(path)
             ? 1
             : 0;
}

int set_favourite(const char* path, int marked) {
  Machine& machine = Machine::current();
  machine.favourite_failure.clear();
  if (path == nullptr || path[0] == '\0') {
    machine.favourite_failure = "no favourites for what is not in a folder";
    return -1;
  }
  if (!machine.favourites) {
    machine.favourite_failure = "no favourites in this build";
    return -1;
  }
  return machine.favourites->set(path, marked != 0, &machine.favourite_failure)
             ? 0
             : -1;
}

const char* favourites_failure() {
  Machine& machine = Machine::current();
  // A failed change takes precedence; otherwise the trouble found on reading the list is reported,
  // and copied here so that the returned pointer has an owner.
  if (machine.favourite_failure.empty() && machine.favourites)
    machine.favourite_failure = machine.favourites->problem();
  return machine.favourite_failure.c_str();
}

// Without an opener the source is null, which enter_source answers with -1.
int lfn_chdir_collection(const char* label) {
  Machine& machine = Machine::current();
  return machine.files.enter_source(label != nullptr ? label : "",
                                    machine.search.open_collection
                                        ? machine.search.open_collection()
                                        : nullptr);
}

}  // namespace pc
