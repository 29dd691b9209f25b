#include "services/folder_source.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/cp437.h"
#include "platform/dos_names.h"
#include "services/posix_file.h"
#include "services/zip_source.h"

namespace pc {
namespace {

class HostFileStream : public DosStream {
 public:
  explicit HostFileStream(int fd) : fd_(fd) {}
  ~HostFileStream() override { ::close(fd_); }
  HostFileStream(const HostFileStream&) = delete;
  HostFileStream& operator=(const HostFileStream&) = delete;

  int64_t read_at(int64_t offset, void* buffer, size_t count) override {
    return pc::read_at(fd_, offset, buffer, count);
  }
  int64_t length() override { return file_length(fd_); }

 private:
  int fd_;
};

class DirectorySource : public DosSource {
 public:
  explicit DirectorySource(std::string dir) : dir_(std::move(dir)) {}
  ~DirectorySource() override {
    if (dir_fd_ >= 0) ::close(dir_fd_);
  }

  std::vector<DosSourceFile> list() override {
    std::vector<DosSourceFile> files;
    // Links are followed; a dangling one or a loop fails and is left out
    // like anything else that is not an ordinary file.
    for_each_entry(/*folders=*/false,
                   [&files](const char* name, const struct stat& st) {
                     if (S_ISREG(st.st_mode))
                       files.push_back({name, st.st_size});
                   });
    // The host gives no useful order; sorted, runs are reproducible.
    std::sort(files.begin(), files.end(),
              [](const DosSourceFile& a, const DosSourceFile& b) {
                return a.real_name < b.real_name;
              });
    return files;
  }

  std::vector<DosLongEntry> list_long() override {
    std::vector<DosLongEntry> entries;
    for_each_entry(/*folders=*/true, [&entries](const char* name,
                                                const struct stat& st) {
      if (S_ISDIR(st.st_mode)) {
        entries.push_back({name, DosLongKind::kFolder, 0, reads_as_utf8(name)});
      } else if (S_ISREG(st.st_mode)) {
        entries.push_back(
            {name, is_zip_name(name) ? DosLongKind::kPack : DosLongKind::kFile,
             st.st_size, reads_as_utf8(name)});
      }
    });
    return entries;
  }

  std::unique_ptr<DosSource> enter(const std::string& name,
                                   std::string* why) override {
    const std::string path = dir_ + "/" + name;
    struct stat st;
    if (dir_fd_ < 0 || ::fstatat(dir_fd_, name.c_str(), &st, 0) != 0) {
      *why = "no longer there";
      return nullptr;
    }
    if (S_ISDIR(st.st_mode)) {
      if (::faccessat(dir_fd_, name.c_str(), R_OK | X_OK, 0) != 0) {
        *why = "not a readable folder";
        return nullptr;
      }
      return make_directory_source(path);
    }
    if (S_ISREG(st.st_mode) && is_zip_name(name)) {
      std::string error;
      std::unique_ptr<DosSource> pack = make_zip_tree_source(path, &error);
      // The reason names the path; the user knows which pack it was.
      if (!pack) {
        const size_t colon = error.find(": ", path.size());
        *why = error.compare(0, path.size(), path) == 0 &&
                       colon != std::string::npos
                   ? error.substr(colon + 2)
                   : error;
      }
      return pack;
    }
    *why = "not a folder or a pack";
    return nullptr;
  }

  std::unique_ptr<DosStream> open(const std::string& real_name) override {
    if (dir_fd_ < 0) return nullptr;
    // The file may have been swapped for a FIFO or a device since the
    // listing: look before opening, open without blocking, and look again
    // at what was really opened.
    struct stat st;
    if (::fstatat(dir_fd_, real_name.c_str(), &st, 0) != 0 ||
        !S_ISREG(st.st_mode)) {
      return nullptr;
    }
    const int fd = open_regular_file(real_name, nullptr, dir_fd_);
    if (fd < 0) return nullptr;
    return make_host_file_stream(fd);
  }

 private:
  // Calls `take(name, stat)` for every entry of the folder that is not a dot
  // file, a FIFO, a socket or a device (nor a folder unless `folders`), as
  // fstatat sees it through links. Nothing is opened, so a FIFO cannot hold
  // the listing up.
  template <typename Take>
  void for_each_entry(bool folders, Take take) {
    if (dir_fd_ < 0) {
      dir_fd_ =
          ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    }
    if (dir_fd_ < 0) return;
    // readdir moves the offset of the descriptor it is given; the kept one
    // only serves openat and fstatat, which do not care.
    const int scan_fd = ::fcntl(dir_fd_, F_DUPFD_CLOEXEC, 0);
    if (scan_fd < 0) return;
    DIR* dir = ::fdopendir(scan_fd);
    if (dir == nullptr) {
      ::close(scan_fd);
      return;
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
      const char* name = entry->d_name;
      if (is_hidden_name(name)) continue;
      const unsigned char type = entry->d_type;
      if (type == DT_FIFO || type == DT_SOCK || type == DT_CHR ||
          type == DT_BLK || (type == DT_DIR && !folders))
        continue;
      struct stat st;
      if (::fstatat(dir_fd_, name, &st, 0) != 0) continue;
      take(name, st);
    }
    ::closedir(dir);
  }

  std::string dir_;
  int dir_fd_ = -1;
};

}  // namespace

std::unique_ptr<DosStream> make_host_file_stream(int fd) {
  return std::make_unique<HostFileStream>(fd);
}

std::unique_ptr<DosSource> make_directory_source(const std::string& dir) {
  return std::make_unique<DirectorySource>(dir);
}

}  // namespace pc
