// The DOS file view: a folder or a zipped pack as DOS would see it. Searches
// report ordinary files in 8.3 form; a name that does not fit 8.3 gets a unique
// alias (LONGNA~1.ANS), and open finds the real file by the name or the alias
// it reported. Names are plain data throughout.
//
// The files come from a DosSource, listed once and kept for the run; the
// 8.3 names, aliases and wildcard rules (platform/dos_names.h) are the
// view's own and the same for every source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dos_source.h"

namespace pc {

struct ffblk;

// One file of the view, as listed once per run.
struct DosEntry {
  std::string real_name;   // the host's name, bytes as they are
  std::string short_name;  // 8.3 form, upper case
  int64_t size = 0;
};

class DosFiles {
 public:
  DosFiles();
  ~DosFiles();
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;

  // Shows `source` (a host folder, a zipped pack: the host makes them, from
  // services/). Resets the listing and ends every search; open handles stay
  // valid. Until a source is set, or with a null one, the view is empty.
  void set_source(std::unique_ptr<DosSource> source);

  // The attribute mask changes nothing: ordinary files are all the view
  // holds, and DOS reports those under every mask.
  int findfirst(const char* pattern, ffblk* blk, int attrib);
  int findnext(ffblk* blk);
  // Always read-only. Text mode when `access` says O_TEXT_MODE, binary when
  // it says O_BINARY_MODE, otherwise as `fmode` says (text unless it says
  // O_BINARY_MODE).
  int open(const char* name, int access, int fmode);
  // A DOS read: a count above 65535 reads 65535.
  int read(int handle, void* buffer, unsigned count);
  int64_t lseek(int handle, int64_t offset, int whence);
  int64_t filelength(int handle);
  int close(int handle);
  // Why the last open that failed on a listed file failed, as its source
  // tells it; empty after an open that worked or a name not listed.
  const std::string& open_failure() const { return open_failure_; }

  // Long names. The listing of the current folder (read when first asked
  // for after entering it) and the opening of its files by long name.
  const std::vector<DosLongEntry>& long_entries();
  int open_long(const char* name, int access, int fmode);
  // Goes into the sub-folder or pack `name` of the current folder: 0, or -1
  // with the reason in open_failure(), also past 32 levels. Searches end;
  // open handles stay.
  int enter(const std::string& name);
  // Goes into `source` as if it were a folder named `name` of the current
  // one: 0, or -1 (past 32 levels, or without a source).
  int enter_source(const std::string& name, std::unique_ptr<DosSource> source);
  // Goes back up to the folder that was entered last: 0, or -1 at the top.
  int leave();
  // The path shown for the current folder: the label of the top, then the
  // names entered, '/' between them.
  const std::string& path() const { return path_; }
  void set_label(const std::string& label);
  // The names entered below the top, each after a '/': path() without the
  // label.
  std::string entered_path() const { return path_.substr(label_.size()); }

  // The view's ordinary files in search order, listed on first use.
  const std::vector<DosEntry>& entries();
  // Bytes handed out by read, for tests and benchmarks.
  uint64_t bytes_read() const { return bytes_read_; }

 private:
  struct Handle;
  void list_once();
  const DosEntry* find_entry(const char* name);
  // True when no handle is left to give out.
  bool handles_full() const;
  int add_handle(std::unique_ptr<DosStream> stream, int access, int fmode);
  void show_source(std::unique_ptr<DosSource> source);
  void update_path();
  // Fills `blk` with the next match of its search at or after its position.
  int next_match(ffblk* blk);

  // Never null.
  std::unique_ptr<DosSource> source_;
  bool listed_ = false;
  std::vector<DosEntry> entries_;
  std::unordered_map<std::string, size_t> by_short_name_;
  std::unordered_map<std::string, size_t> by_real_name_;
  std::map<uint32_t, std::string> searches_;  // search id -> pattern
  std::map<int, std::unique_ptr<Handle>> handles_;
  uint32_t next_search_id_ = 1;
  uint64_t bytes_read_ = 0;
  std::string open_failure_;
  bool long_listed_ = false;
  std::vector<DosLongEntry> long_entries_;
  std::unordered_map<std::string, size_t> long_by_name_;
  // The folders above the current one, outermost first, with the names
  // entered from each.
  struct Level {
    std::unique_ptr<DosSource> source;
    std::string entered;
  };
  std::vector<Level> outer_;
  std::string label_ = ".";
  std::string path_ = ".";
};

}  // namespace pc
