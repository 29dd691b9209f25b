/*
 * Forks, redirects the child's standard streams, executes the program and folds the way it ended
 * into one int.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace test_support {

std::vector<char*> argv_of(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

int run_to_end(std::vector<std::string> args, const ChildOptions& options) {
  std::vector<char*> argv = argv_of(args);
  // Prepared before the fork, which leaves the child little more than system calls.
  const std::string err_path =
      options.stderr_file.empty() ? "/dev/null" : options.stderr_file;
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int devnull = ::open("/dev/null", O_RDWR);
    const int err =
        ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (devnull >= 0) {
      dup2(devnull, 0);
      dup2(devnull, 1);
    }
    if (err >= 0) dup2(err, 2);
    // The alarm outlives exec.
    if (options.guard_seconds > 0) alarm(options.guard_seconds);
    execv(argv[0], argv.data());
    // Reached only when execv fails; _exit skips the exit handlers and stream buffers copied from
    // the parent.
    _exit(127);
  }
  int wstatus = 0;
  // A signal caught by the parent can interrupt the wait, which then starts again.
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

}  // namespace test_support
