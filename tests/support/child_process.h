// Running a program as a child process: its arguments as an argv, and a run
// to the end with the standard streams redirected.
#pragma once

#include <string>
#include <vector>

namespace test_support {

// Pointers into `args`, ended by a null pointer, for exec and spawn calls;
// valid while `args` lives unchanged.
std::vector<char*> argv_of(std::vector<std::string>& args);

struct ChildOptions {
  // Standard error goes to this file; empty: to /dev/null. Standard input
  // and output always go to /dev/null.
  std::string stderr_file;
  // Other than 0: the child gets SIGALRM after this many seconds, a guard
  // against a hang rather than a speed check.
  unsigned guard_seconds = 0;
};

// Runs `args` (args[0] the path of the executable) and waits for it. Returns
// its exit status, 128 + the signal that ended it, or 127 when it could not
// be started; throws std::runtime_error when fork fails.
int run_to_end(std::vector<std::string> args, const ChildOptions& options);

}  // namespace test_support
