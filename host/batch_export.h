// packview --export INPUT... OUTDIR/: the pictures of whole folders, packs
// and lists of files at once, on every core.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "art/ansi_state.h"
#include "platform/backend_settings.h"

namespace host {

struct BatchExport {
  // Art files (exported whatever their name), folders (every *.ANS and
  // *.BIN in them and their sub-folders, and their packs) and zipped packs
  // (the pieces the modern menu lists, in their folders and in the packs
  // within them, under a folder named after the pack).
  std::vector<std::string> inputs;
  std::string out_dir;      // made when missing
  bool force = false;       // replace existing pictures
  int thumbnail_width = 0;  // 0: full-size pictures
  int threads = 0;          // 0: one a core
  art::DecoderMode mode = art::DecoderMode::kClassic;  // how art is read
};

// A host file by its device and inode, the same by every path to it (links
// followed); none for "-", an empty path or a file that is not there.
struct FileIdentity {
  dev_t device;
  ino_t inode;
  bool operator==(const FileIdentity&) const = default;
  bool operator<(const FileIdentity& other) const {
    return device != other.device ? device < other.device : inode < other.inode;
  }
};
std::optional<FileIdentity> file_identity(const std::string& path);

// Whether an --export command line asks for a batch: several inputs, a
// folder or a pack as the input, or an output that is a folder or ends in
// '/'.
bool is_batch_export(const std::vector<std::string>& inputs,
                     const std::string& out);

// Where the picture of `relative` (a path under an input folder, a pack's
// member or a file's name) goes: the same path under `out_dir` with ".png"
// added, "A/B.ANS" -> "OUTDIR/A/B.ANS.png".
std::string picture_path(const std::string& out_dir,
                         const std::string& relative);

// Writes every picture, with one progress line on a terminal and a summary
// at the end: pictures written, failed (each with its reason, on stderr)
// and skipped (already there, or not art). 0 when none failed, 1 otherwise,
// 130 when interrupted (the pictures written so far are whole).
int export_batch(const BatchExport& batch, const pc::BackendSettings& settings);

}  // namespace host
