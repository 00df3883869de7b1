// mgsql: a small SQL client over the system's database layer (both backends). Administrators use
// it to check a connection; tests and benchmarks use it to prepare and inspect databases.
#include <iostream>
#include <string>
#include <vector>

#include "tools/mgsql/mgsql.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  return mg::tools::RunMgsql(args, std::cin, std::cout, std::cerr);
}
