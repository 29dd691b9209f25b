/*
 * Hands the command line and driver::main to run_packview and returns its status.
 */
#include "driver/program.h"
#include "driver/runner.h"

int main(int argc, char** argv) {
  return driver::run_packview(argc, argv, driver::main);
}
