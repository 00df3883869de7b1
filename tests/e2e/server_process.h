#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace mg::e2e {

// The real `mobilegate` executable started as a child process for one test, with its standard
// output and error collected line by line. Every wait has a deadline, so a test never hangs; the
// destructor kills a child that is still running.
class ServerProcess {
 public:
  // Starts `program` with `args` (without the program name). Raises std::runtime_error when the
  // process cannot be started.
  ServerProcess(const std::string& program, const std::vector<std::string>& args);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Waits until a line of standard output satisfies `match` and returns it; nullopt when the
  // deadline passes or the process ends first.
  std::optional<std::string> WaitForLine(const std::function<bool(const std::string&)>& match,
                                         int timeout_ms = 20000);
  // Waits for the information line and returns the TCP port it names; nullopt on failure.
  std::optional<uint16_t> WaitForTcpPort(int timeout_ms = 20000);
  // Waits for the line naming the discovery port (started with --udp-port).
  std::optional<uint16_t> WaitForUdpPort(int timeout_ms = 20000);

  // Sends `signal` and waits for the exit; returns the exit code, or nullopt when it did not
  // end by itself within the deadline (it is then killed) or ended by a signal.
  std::optional<int> Stop(int signal, int timeout_ms = 20000);
  // Waits for the process to end on its own; returns its exit code as Stop does.
  std::optional<int> WaitForExit(int timeout_ms = 20000);

  // Lines written so far.
  std::vector<std::string> StdoutLines();
  std::vector<std::string> StderrLines();
  // Number of threads of the running process (from /proc); 0 when it cannot be read.
  int ThreadCount() const;
  // Number of open file descriptors of the running process (from /proc); 0 when it cannot be read.
  int OpenFileCount() const;
  // Each open file descriptor as "N -> target" (for messages); empty when it cannot be read.
  std::vector<std::string> OpenFiles() const;

 private:
  void ReadPipe(int fd, std::vector<std::string>* lines);
  std::optional<int> Reap(int timeout_ms);

  pid_t pid_ = -1;
  std::optional<int> status_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> out_, err_;
  int open_pipes_ = 2;
  std::thread out_reader_, err_reader_;
};

// The path of the built mobilegate and devicesim executables.
std::string MobilegatePath();
std::string DevicesimPath();

// Runs a program to its end with a deadline; returns its exit code (nullopt on timeout or
// signal) and collects its standard output.
std::optional<int> RunProgram(const std::string& program, const std::vector<std::string>& args,
                              std::string* output, int timeout_ms = 20000);

}  // namespace mg::e2e
