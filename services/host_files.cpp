/*
 * Backs the HostFiles interface with this folder's POSIX helpers. Plain reads, font reads and PNG
 * writing are forwarded with their arguments unchanged, while a log is opened as an OutputFile and
 * wrapped in a LogSink. The caller owns that sink, and destroying it closes a descriptor the
 * OutputFile still owns.
 */
#include "services/host_files.h"

#include <memory>

#include "services/font_file.h"
#include "services/output_file.h"
#include "services/png_image.h"
#include "services/posix_file.h"

namespace pc {
namespace {

class LogSink : public OutputSink {
 public:
  explicit LogSink(std::unique_ptr<OutputFile> file) : file_(std::move(file)) {}
  bool write(std::string_view bytes, std::string* why_not) override {
    return file_->write(bytes, why_not);
  }
  bool commit(std::string* why_not) override { return file_->commit(why_not); }

 private:
  std::unique_ptr<OutputFile> file_;
};

class PosixHostFiles : public HostFiles {
 public:
  WholeFile read_whole(const std::string& path, size_t limit,
                       std::string* contents, std::string* why) const override {
    return read_whole_file(path, limit, contents, why);
  }

  WholeFile read_font(const std::string& path, size_t limit,
                      std::string* contents, std::string* why) const override {
    return read_font_file(path, limit, contents, why);
  }

  std::unique_ptr<OutputSink> open_log(const std::string& path,
                                       const std::string& what,
                                       std::string* why_not) const override {
    OutputOptions options;
    options.replace_whole = false;  // read as it grows, kept when a run dies
    options.what = what;
    std::unique_ptr<OutputFile> file = OutputFile::open(path, options, why_not);
    // OutputFile::open has already put the reason in why_not, so the null goes on to the caller as
    // it is.
    if (!file) return nullptr;
    return std::make_unique<LogSink>(std::move(file));
  }

  bool write_png(const std::string& path, const uint32_t* pixels, int width,
                 int height, int pitch, std::string* why_not) const override {
    return render::write_png(path, pixels, width, height, pitch, why_not);
  }
};

}  // namespace

const HostFiles& posix_host_files() {
  // Built on the first call and shared by later ones, so the reference stays valid until the
  // statics are destroyed at exit.
  static const PosixHostFiles files;
  return files;
}

}  // namespace pc
