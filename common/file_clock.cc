#include "common/file_clock.h"

#include <cstdlib>
#include <fstream>

#include "common/text.h"

namespace mg {

DateTime FileClock::Now() const {
  std::ifstream in(path_);
  std::string line;
  if (in && std::getline(in, line)) {
    if (auto when = DateTime::Parse(Trim(line))) {
      return *when;
    }
  }
  return system_.Now();
}

bool InstallTestClockFromEnvironment() {
  const char* path = std::getenv(kTestClockVariable);
  if (path == nullptr || *path == '\0') {
    return false;
  }
  static const FileClock clock{path};
  SetClockForTesting(&clock);
  return true;
}

}  // namespace mg
