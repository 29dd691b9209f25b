// A zipped art pack as a source of the DOS file view: its top-level members,
// or, when every member lies in one folder, that folder's members, take the
// place of the directory. Members are unpacked into memory when opened, under
// caps on the bytes that decompression really produces, so that a zip bomb
// shows as unreadable files and nothing worse.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_source.h"
#include "services/byte_budget.h"

namespace pc {

struct ZipLimits {
  // A member that unpacks (or claims to unpack) past this is unreadable.
  int64_t member_bytes = int64_t{64} << 20;
  // Members unpack in stored order; from the one that takes the pack past
  // this in all, every member is unreadable.
  int64_t total_bytes = int64_t{256} << 20;
  // A pack read as a tree and the packs entered within it hold at most this
  // in all (the bytes of the packs within, and the members their surveys
  // keep); a pack within that would take them past it is not entered.
  int64_t held_bytes = int64_t{256} << 20;
};

// What opening and reading a pack cost, for tests and benchmarks.
struct ZipReadCounts {
  // Readings of the pack from its start, each of which reads the whole
  // central directory.
  int directory_reads = 0;
  // Bytes that decompression gave, whether kept or not.
  int64_t bytes_unpacked = 0;
  // When given, a walk takes the bytes it holds from this share of a budget
  // of bytes in flight, as they unpack, and gives them back once the walk's
  // `member` has had them (the walks of the packs within a member pack run
  // while it holds it). A member that would take the share past its most
  // is unreadable.
  BudgetShare* share = nullptr;
  // Members of a zip that were unpacked from its directory's records
  // directly (with libdeflate, on threads), not through the library.
  int64_t members_read_directly = 0;
  // When set, every member is read through the library, as packs that are
  // not plain are: for tests that compare the two.
  bool library_only = false;
};

// The kinds of archive a pack may be, known by the name's extension in any
// letter case: .zip; .lzh or .lha; .rar; .7z; .tar, alone or compressed
// (.tar.gz, .tgz, .tar.bz2, .tbz, .tbz2, .tar.xz, .txz).
enum class PackKind { kNone, kZip, kLha, kRar, kSevenZip, kTar };
PackKind pack_kind_for_name(std::string_view path);

// True when `path` names a pack of any kind by its extension (the name is
// older than the other kinds: every pack is a "zip" here).
bool is_zip_name(std::string_view path);

// Reads the pack's directory and unpacks every member the view will list
// once, up to the caps, checking its CRC. A member that does not unpack
// (damaged, encrypted, too big, or packed by a method the library lacks) is
// listed all the same, and its source tells why it does not open. Null,
// with the reason in `error`, when the file cannot be opened, is not an
// ordinary file, or its directory is damaged. `counts`, when given, must
// outlive the source. Sets TZ to the system's zone when it is unset, which
// leaves local time as it was (see the reason in the source).
std::unique_ptr<DosSource> make_zip_source(const std::string& path,
                                           std::string* error,
                                           const ZipLimits& limits = {},
                                           ZipReadCounts* counts = nullptr);

// The pack at `path` read as a tree of folders, for browsing by long name:
// its top (or the one folder holding everything) lists files, the folders
// within (metadata and dot folders left out) and the packs among its
// members, which enter in their turn. Members unpack under the same caps as
// make_zip_source; null with the reason in `error`.
std::unique_ptr<DosSource> make_zip_tree_source(const std::string& path,
                                                std::string* error,
                                                const ZipLimits& limits = {});
// The same over a pack held in memory, such as a pack within a pack.
std::unique_ptr<DosSource> make_zip_tree_source(
    std::shared_ptr<const std::vector<uint8_t>> bytes, std::string* error,
    const ZipLimits& limits = {});

// One member of a pack as walk_pack meets it.
struct PackMember {
  std::string path;   // where the pack stores it, '/' between folders
  int64_t mtime = 0;  // seconds since 1970, as the pack gives it
  // Its bytes, all of them or the first `wanted` ones; empty, with the
  // reason in `unreadable`, when it does not unpack.
  std::vector<uint8_t> bytes;
  bool cut = false;  // more than the bytes wanted were there
  std::string unreadable;
};

// What a walk takes of a pack. `wanted` is asked first of each member, by
// its path: how many of its bytes to keep, or a negative number to leave it
// unread (it then costs nothing of the budget). A member unpacks up to the
// bytes wanted, so a member cut there is not damaged; past
// ZipLimits::member_bytes it is. `member` then gets it, bytes or reason.
struct PackWalk {
  std::function<int64_t(const std::string& path)> wanted;
  std::function<void(PackMember& member)> member;
};

// Walks the pack in the host file at `path` (read as it is needed, never
// whole), or the one held in `bytes`: every member that
// make_zip_tree_source lists in any of its folders, packs included, in
// stored order, each unpacked once under the caps of `limits`. False, with
// the reason in `error` and no member met, when the file does not open or
// is no pack. `counts`, when given, adds what the walk cost, and then holds
// its budget: limits.total_bytes caps all the bytes unpacked that it counts,
// so that the walks of the packs within a pack, given the same counts,
// share one budget with it.
bool walk_pack(const std::string& path, const PackWalk& walk,
               std::string* error, const ZipLimits& limits = {},
               ZipReadCounts* counts = nullptr);
bool walk_pack(std::shared_ptr<const std::vector<uint8_t>> bytes,
               const PackWalk& walk, std::string* error,
               const ZipLimits& limits = {}, ZipReadCounts* counts = nullptr);

// The whole collection as a source that lists nothing and opens a file by
// its path down through host folders, packs and packs within packs
// ("/art/1996/acid.zip/ACID-ANS/ZII-1.ANS"), a member named by its path in
// the pack as stored. The packs opened last are kept, so that the pieces of
// one pack open one after another without unpacking it again.
std::unique_ptr<DosSource> make_collection_source(const ZipLimits& limits = {});

}  // namespace pc
