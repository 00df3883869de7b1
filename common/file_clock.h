#pragma once

#include <string>

#include "common/datetime.h"

namespace mg {

// A clock that end-to-end tests move from outside the running server: each Now() reads the file
// and returns the time written in it ("YYYYMMDD HH:nn:ss" or any form DateTime::Parse reads).
// While the file is missing or unreadable it returns the machine's time. Thread-safe.
class FileClock : public Clock {
 public:
  explicit FileClock(std::string path) : path_(std::move(path)) {}
  DateTime Now() const override;

 private:
  std::string path_;
  SystemClock system_;
};

// Name of the environment variable that points the server at a FileClock.
inline constexpr char kTestClockVariable[] = "MOBILEGATE_TEST_CLOCK";

// Installs a process-wide FileClock when MOBILEGATE_TEST_CLOCK names a file; otherwise leaves the
// system clock. Call once at start, before any thread runs. Returns whether it installed one.
bool InstallTestClockFromEnvironment();

}  // namespace mg
