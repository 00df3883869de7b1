#include <iostream>
#include <string>
#include <vector>

#include "apps/mobilegate/app_options.h"
#include "apps/mobilegate/headless.h"
#include "apps/mobilegate/init_demo.h"
#include "server/registration/file_clock.h"

int main(int argc, char** argv) {
  mg::BlockStopSignals();
  // End-to-end tests move the server's time through a file (registration expiry).
  mg::InstallTestClockFromEnvironment();
  std::vector<std::string> args(argv + 1, argv + argc);
  mg::AppOptions options = mg::ParseAppOptions(args);
  if (!options.error.empty()) {
    std::cerr << options.error << "\n" << mg::AppUsage();
    return 2;
  }
  if (options.init_demo)
    return mg::RunInitDemo(options);
  // This build has no windows: without --headless the server runs headless all the same.
  return mg::RunHeadless(options, options.headless);
}
