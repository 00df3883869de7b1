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

// The line a server writes (forced) at start when InstallTestClockFromEnvironment installed a
// test clock: "Reloj de prueba activo: " + the file + " (ahora " + its time + ")", since every
// date the server writes then comes from that file. Empty when none is installed. Thread-safe.
std::string TestClockNotice();

}  // namespace mg
