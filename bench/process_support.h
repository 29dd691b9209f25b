// Running the packview executable as a separate process, for the start-up
// and memory benchmarks: wall time from just before the spawn to the reaped
// exit, and the peak resident set of the program itself.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"

extern char** environ;

namespace bench {

inline double now_seconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) +
         static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct RunResult {
  int status = -1;  // exit status, or -1 when it did not exit
  double seconds = 0;
};

// Runs `args` (args[0] the executable) with standard output and error thrown
// away; the time covers the spawn, the whole run and the reaping.
inline RunResult run_timed(std::vector<std::string> args) {
  std::vector<char*> argv = test_support::argv_of(args);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  RunResult result;
  const double start = now_seconds();
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) !=
      0) {
    posix_spawn_file_actions_destroy(&actions);
    return result;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  result.seconds = now_seconds() - start;
  posix_spawn_file_actions_destroy(&actions);
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

struct MemoryResult {
  int status = -1;
  long hwm_kib = -1;       // VmHWM at exit: the program's own peak
  long rss_anon_kib = -1;  // at exit: heap, stacks, data
  long rss_file_kib = -1;  // at exit: mapped executable and libraries
  long maxrss_kib = -1;    // wait4's ru_maxrss, for comparison
  // Resident KiB of each mapped file at the exit, most first.
  std::vector<std::pair<std::string, long>> files;
};

inline std::string read_proc(pid_t pid, const char* what) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/%s", static_cast<int>(pid), what);
  std::string text;
  if (std::FILE* f = std::fopen(path, "r")) {
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
      text.append(buffer, got);
    std::fclose(f);
  }
  return text;
}

// Sums the Rss lines of /proc/PID/smaps by mapped file.
inline std::vector<std::pair<std::string, long>> resident_files(
    const std::string& smaps) {
  std::map<std::string, long> by_file;
  std::string current;
  size_t at = 0;
  while (at < smaps.size()) {
    size_t end = smaps.find('\n', at);
    if (end == std::string::npos) end = smaps.size();
    const std::string line = smaps.substr(at, end - at);
    at = end + 1;
    if (line.rfind("Rss:", 0) == 0) {
      if (!current.empty())
        by_file[current] += std::strtol(line.c_str() + 4, nullptr, 10);
    } else if (!line.empty() && std::isxdigit(static_cast<uint8_t>(line[0])) &&
               line.find('-') < line.find(' ')) {
      // "start-end perms offset dev inode   path"
      const size_t slash = line.find('/');
      current = slash == std::string::npos ? "" : line.substr(slash);
    }
  }
  std::vector<std::pair<std::string, long>> files(by_file.begin(),
                                                  by_file.end());
  std::sort(files.begin(), files.end(),
            [](const auto& a, const auto& b) { return a.second > b.second; });
  return files;
}

inline long status_field(const std::string& status, const char* field) {
  const size_t at = status.find(std::string(field) + ":");
  if (at == std::string::npos) return -1;
  return std::strtol(status.c_str() + at + std::string(field).size() + 1,
                     nullptr, 10);
}

// Runs `args` under ptrace, stopping it as it exits to read its peak resident
// set from /proc. ru_maxrss alone would not do: the kernel carries the
// high-water mark of the forked copy of this process over the exec.
inline MemoryResult run_measured(std::vector<std::string> args) {
  MemoryResult result;
  std::vector<char*> argv = test_support::argv_of(args);
  const pid_t pid = fork();
  if (pid < 0) return result;
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  bool options_set = false;
  for (;;) {
    if (wait4(pid, &status, 0, &usage) < 0) return result;
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    if (!WIFSTOPPED(status)) continue;
    int deliver = 0;
    if (!options_set && WSTOPSIG(status) == SIGTRAP) {
      // The stop after the exec: from here on, stop again at the exit.
      ptrace(PTRACE_SETOPTIONS, pid, nullptr,
             reinterpret_cast<void*>(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL));
      options_set = true;
    } else if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      const std::string text = read_proc(pid, "status");
      result.files = resident_files(read_proc(pid, "smaps"));
      result.hwm_kib = status_field(text, "VmHWM");
      result.rss_anon_kib = status_field(text, "RssAnon");
      result.rss_file_kib = status_field(text, "RssFile");
    } else {
      deliver = WSTOPSIG(status);
    }
    ptrace(PTRACE_CONT, pid, nullptr,
           reinterpret_cast<void*>(static_cast<long>(deliver)));
  }
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  result.maxrss_kib = usage.ru_maxrss;
  return result;
}

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Counts the displayed frames of a run from its frame log.
inline int frames_in_log(const std::string& log_text) {
  int frames = 0;
  size_t at = 0;
  while ((at = log_text.find("{\"frame\":", at)) != std::string::npos) {
    ++frames;
    ++at;
  }
  return frames;
}

}  // namespace bench
