// The program runner: reads the command line, brings up a back-end and a
// machine, runs the program on it and reports how it ended.
#pragma once

#include "program/program.h"

namespace host {

// Runs `program` as packview would run its own, with the options the
// command line gives: returns the exit status (the program's, or 1 when no
// back-end can start, 2 for a bad command line, 3 when a key script runs
// out). `packview --names-what-to-show ARGS...`, a query of the ./run
// script's, exits 0 when ARGS name what to show or ask for something else
// (help, the version, an export, an index command), 1 when packview would
// show the current folder.
int run_packview(int argc, char** argv,
                 program::Result (*program)(const program::Options&));
// The same for a program that takes no options.
int run_packview(int argc, char** argv, int (*program)());

}  // namespace host
