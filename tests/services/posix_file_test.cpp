// Host files that are no ordinary file are refused without waiting; reads
// stop at the end and at the size cap.
#include "services/posix_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class PosixFile : public testing::Test {
 protected:
  void SetUp() override {
    // Tests run side by side: each has a folder of its own.
    dir_ = fs::path(testing::TempDir()) /
           (std::string("posix_file_") +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ / "ten", std::ios::binary) << "0123456789";
    std::ofstream(dir_ / "empty", std::ios::binary);
    std::ofstream(dir_ / "large", std::ios::binary) << large();
    // A file that says it is empty and is not, as the kernel's are.
    fs::create_symlink("/proc/sys/kernel/ostype", dir_ / "ostype");
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  }
  std::string path(const char* name) const { return (dir_ / name).string(); }
  static std::string large() {
    std::string bytes(100000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<char>(i * 2654435761u >> 24);
    return bytes;
  }
  fs::path dir_;
};

TEST_F(PosixFile, WholeReadsAndWhyTheyFail) {
  struct Case {
    const char* name;
    size_t limit;
    pc::WholeFile result;
    std::string contents_or_why;
  };
  const Case cases[] = {
      {"ten", 10, pc::WholeFile::kRead, "0123456789"},
      {"ten", 9, pc::WholeFile::kTooLarge, "too large"},
      {"empty", 0, pc::WholeFile::kRead, ""},
      {"large", 100000, pc::WholeFile::kRead, large()},
      {"large", 99999, pc::WholeFile::kTooLarge, "too large"},
      {"ostype", 10, pc::WholeFile::kRead, "Linux\n"},
      {"ostype", 5, pc::WholeFile::kTooLarge, "too large"},
      {"fifo", 10, pc::WholeFile::kCannotOpen, "is a FIFO, not a file"},
      {"", 10, pc::WholeFile::kCannotOpen, "is a folder"},
      {"missing", 10, pc::WholeFile::kCannotOpen, "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " limit " + std::to_string(c.limit));
    std::string contents, why;
    EXPECT_EQ(pc::read_whole_file(path(c.name), c.limit, &contents, &why),
              c.result);
    EXPECT_EQ(c.result == pc::WholeFile::kRead ? contents : why,
              c.contents_or_why);
  }
}

TEST_F(PosixFile, ReadsAtAnOffsetWithinTheFile) {
  const int dir_fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
  const int fd = pc::open_regular_file("ten", nullptr, dir_fd);
  ::close(dir_fd);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(pc::file_length(fd), 10);
  char buffer[8] = {};
  EXPECT_EQ(pc::read_at(fd, 6, buffer, sizeof buffer), 4);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  EXPECT_EQ(pc::read_at(fd, 10, buffer, sizeof buffer), 0);
  EXPECT_EQ(pc::read_at(fd, -1, buffer, sizeof buffer), -1);
  // Near the largest offset the count is cut, not wrapped around.
  EXPECT_EQ(pc::read_at(fd, INT64_MAX - 2, buffer, sizeof buffer), 0);
  ::close(fd);
}

}  // namespace
