/*
 * Runs program::run under the host runner and exits with its status.
 */
#include "host/runner.h"
#include "program/program.h"

int main(int argc, char** argv) {
  return host::run_packview(argc, argv, program::run);
}
