#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace mg::bench {

// The real server started as a child process for a measurement, with its standard output read
// line by line on a thread (so that a talkative server never blocks on a full pipe). The
// destructor stops a child that still runs (SIGTERM, then SIGKILL after a deadline). Methods may
// be called from any thread.
class ChildServer {
 public:
  // Starts `program` with `args` (without the program name); its standard error goes to the same
  // pipe as standard output. Raises std::runtime_error when the process cannot be started.
  ChildServer(const std::string& program, const std::vector<std::string>& args);
  ~ChildServer();
  ChildServer(const ChildServer&) = delete;
  ChildServer& operator=(const ChildServer&) = delete;

  // Waits for the information line ("... Puerto TCP: N ...") and returns the port; nullopt when
  // the deadline passes, the port line says the listener failed, or the process ends first.
  std::optional<uint16_t> WaitForTcpPort(int timeout_ms);

  // A value of /proc/<pid>/status in KiB ("VmRSS", "VmHWM"); nullopt when it cannot be read.
  std::optional<int64_t> StatusKib(const std::string& field) const;

  // CPU time the process has used so far (every thread, ended ones included), in seconds, at the
  // clock tick's resolution; nullopt when it cannot be read.
  std::optional<double> CpuSeconds() const;

  // Sends SIGTERM and waits for the exit; the exit code, or nullopt when it had to be killed or
  // ended by a signal.
  std::optional<int> Stop(int timeout_ms = 20000);
  // Kills the process with SIGKILL, as a crash would, and reaps it. Nothing when it has ended.
  void Kill();
  // Whether the process ended on its own (or was reaped); it is reaped here when it has.
  bool Ended();
  // The process id, for reading /proc.
  pid_t Pid() const { return pid_; }

  // Every line written so far.
  std::vector<std::string> Lines();
  // Waits until the process's output has ended (it ended and every line was read); false when the
  // deadline passes first.
  bool WaitForEndOfOutput(int timeout_ms);

 private:
  void ReadOutput(int fd);

  pid_t pid_ = -1;
  std::optional<int> exit_code_;
  bool exited_ = false;
  std::mutex stop_mutex_;  // guards pid_'s reaping: exited_, exit_code_
  std::mutex mutex_;       // guards lines_, output_open_
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  bool output_open_ = true;
  std::thread reader_;
};

// The CPU seconds (utime + stime) in the text of a /proc/<pid>/stat file with `ticks_per_second`
// clock ticks; nullopt when the text does not have them.
std::optional<double> ReadStatCpuSeconds(const std::string& stat_text, long ticks_per_second);

// Reads a /proc status file's value in KiB (the "Name:   1234 kB" lines); nullopt when missing.
std::optional<int64_t> ReadStatusKib(const std::string& status_text, const std::string& field);

}  // namespace mg::bench
