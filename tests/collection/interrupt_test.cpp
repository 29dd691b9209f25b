// Ctrl-C during packview --index: the run ends at a transaction, says so,
// and leaves an index that the next run completes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/pack_writer.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Interrupts a real packview process while it indexes many zips, then runs it again to the end.
// `start` forks the program with its output in a file, `wait_for` turns its end into one number,
// and `count` looks into the database from outside. The signal is sent once the database's log
// file exists, so that it lands after the work has begun. The two constants set the amount of work
// and all the totals: 400 zips of 50 pieces make 20,000.
constexpr int kZips = 400;
constexpr int kPieces = 50;

// Starts packview with standard output into `out`; returns its pid.
pid_t start(std::vector<std::string> args, const fs::path& cache,
            const fs::path& out) {
  // `execv` takes the program's path from the first argument, so it has to come before the
  // options.
  args.insert(args.begin(), PACKVIEW_BINARY);
  std::vector<char*> argv = test_support::argv_of(args);
  // Built before the fork because `putenv` keeps the pointer and does not copy the text; the
  // string has to live until `execv`.
  const std::string xdg = "XDG_CACHE_HOME=" + cache.string();
  const pid_t pid = fork();
  if (pid == 0) {
    // O_TRUNC makes the second run replace the first one's text in the same file. Input and errors
    // go to /dev/null, and the alarm set below carries over `execv`, so a run that hangs is ended
    // after 120 seconds.
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(fd, 1);
    ::dup2(null, 0);
    ::dup2(null, 2);
    ::putenv(const_cast<char*>(xdg.c_str()));
    ::alarm(120);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

int wait_for(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A death by signal becomes 128 plus its number, as in a shell. SIGINT is 2 and gives 130, the
  // same as an exit status of 130; the text in `out` tells the two apart.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int64_t count(const fs::path& database, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  // A database or query that fails gives -1, which no count can be. If both counts in the test
  // failed, -1 would be compared with -1 * 50 and not match.
  const int64_t n = stmt && sqlite3_step(stmt) == SQLITE_ROW
                        ? sqlite3_column_int64(stmt, 0)
                        : -1;
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return n;
}

TEST(Interrupt, CtrlCEndsAtATransactionAndTheNextRunCompletes) {
  test_support::TempDir scratch("interrupt");
  const fs::path art = scratch / "art";
  fs::create_directories(art);
  for (int z = 0; z < kZips; ++z) {
    std::vector<std::pair<std::string, std::string>> members;
    for (int i = 0; i < kPieces; ++i) {
      test_support::SauceFields s;
      s.author = "a" + std::to_string(i);
      members.emplace_back(
          "P" + std::to_string(i) + ".ANS",
          std::string(2000, 'x') + test_support::sauce_tail(s));
    }
    test_support::write_bytes(art / ("pack" + std::to_string(z) + ".zip"),
                              test_support::zip_bytes(members));
  }
  const fs::path cache = scratch / "cache";
  const fs::path database = cache / "packview" / "index.sqlite";
  const fs::path out = scratch / "out";

  const pid_t pid = start({"--index", art.string()}, cache, out);
  // The first transaction (before any zip is read) makes the log file.
  const fs::path wal = database.string() + "-wal";
  // Waits up to 2000 times 5 ms, about ten seconds. After that the signal is sent even if the log
  // has not appeared.
  for (int i = 0; i < 2000 && !fs::exists(wal); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ::kill(pid, SIGINT);
  const int status = wait_for(pid);
  // On a fast machine the run can finish first, and then there is no interruption to check.
  if (status == 0) GTEST_SKIP() << "the run ended before the signal came";
  ASSERT_EQ(status, 130);
  const std::string said = test_support::read_text(out);
  EXPECT_EQ(said.rfind("interrupted: ", 0), 0u) << said;
  EXPECT_NE(said.find("the next packview --index continues"),
            std::string::npos);

  // Every zip recorded has all its pieces.
  const int64_t zips = count(database, "SELECT count(*) FROM files");
  // Zero is allowed: a run stopped before its first zip was stored has no pieces either.
  EXPECT_LT(zips, kZips);
  EXPECT_EQ(count(database, "SELECT count(*) FROM pieces"), zips * kPieces);

  ASSERT_EQ(wait_for(start({"--index", art.string()}, cache, out)), 0);
  const std::string next = test_support::read_text(out);
  // With 150 zips stored by the first run, the line has to start "12500 pieces from 250 files
  // read, 150 unchanged".
  EXPECT_EQ(
      next.rfind(std::to_string((kZips - zips) * kPieces) + " pieces from " +
                     std::to_string(kZips - zips) + " files read, " +
                     std::to_string(zips) + " unchanged",
                 0),
      0u)
      << next;
  EXPECT_EQ(count(database, "SELECT count(*) FROM pieces"), kZips * kPieces);
}

}  // namespace
