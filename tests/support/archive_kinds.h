// Packs of the archive kinds besides zip, made at test time: LHA and RAR
// written here byte by byte (stored members, the kinds' own header layouts;
// no free tool in Debian writes them), 7-Zip by Debian's 7zz, and tar,
// alone or compressed, by tar.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

// The extensions written: ".lzh", ".rar", ".7z", ".tar", ".tar.gz",
// ".tar.bz2", ".tar.xz".
const std::vector<std::string>& archive_kind_extensions();

// Writes `members` (path with '/' between folders, bytes) to `path`, a pack
// of the kind its extension names. False, with the reason in `why`, when the
// tool that writes it is missing or fails; the test then skips.
bool write_archive(
    const std::filesystem::path& path,
    const std::vector<std::pair<std::string, std::string>>& members,
    std::string* why);

}  // namespace test_support
