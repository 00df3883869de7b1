/*
 * Passes every argument, argv[0] included, and the standard streams to RunCli.
 */
#include <iostream>
#include <string>
#include <vector>

#include "tools/devicesim/cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  return mg::devicesim::RunCli(args, std::cout, std::cerr);
}
