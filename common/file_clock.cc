/*
 * Provides a clock that reads its time from a file, and installs it process-wide when the
 * environment variable names a file. InstallTestClockFromEnvironment publishes the path through an
 * atomic pointer, and TestClockNotice reads that pointer to build its startup line.
 */
#include "common/file_clock.h"

#include <atomic>
#include <cstdlib>
#include <fstream>

#include "common/text.h"

namespace mg {

DateTime FileClock::Now() const {
  std::ifstream in(path_);
  std::string line;
  if (in && std::getline(in, line)) {
    // Only the trimmed first line is parsed; when it does not parse, the clock falls through to
    // the machine's time.
    if (auto when = DateTime::Parse(Trim(line))) {
      return *when;
    }
  }
  return system_.Now();
}

namespace {

std::atomic<const std::string*> installed_path{nullptr};

}  // namespace

bool InstallTestClockFromEnvironment() {
  const char* path = std::getenv(kTestClockVariable);
  if (path == nullptr || *path == '\0') {
    return false;
  }
  // Function-local statics are built on the first call only, so a second call keeps the clock and
  // path from the first call.
  static const FileClock clock{path};
  static const std::string clock_path{path};
  SetClockForTesting(&clock);
  // The path is published after the clock is installed; until this store, TestClockNotice returns
  // empty.
  installed_path = &clock_path;
  return true;
}

std::string TestClockNotice() {
  const std::string* path = installed_path.load();
  if (!path)
    return {};
  return "Reloj de prueba activo: " + *path + " (ahora " + Now().Format("yyyy-mm-dd HH:nn:ss") +
         ")";
}

}  // namespace mg
