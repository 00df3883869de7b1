/*
 * Runs the server as a child process whose standard output and error share one pipe, which a
 * reader thread splits into lines. The reader appends to lines_ and signals changed_ under mutex_,
 * and the waiting methods and Lines read them there. Reaping goes through Stop, Kill or Ended
 * under stop_mutex_, so the child is waited for once and its exit code is kept. CPU time and
 * memory come from the child's /proc files through two parsers that take the file text.
 */
#include "bench/sync/child_server.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace mg::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kPortMarker = "Puerto TCP: ";

}  // namespace

ChildServer::ChildServer(const std::string& program, const std::vector<std::string>& args) {
  // argv points into storage, which lives until execv in the same scope.
  std::vector<std::string> storage = {program};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : storage)
    argv.push_back(s.data());
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0)
    throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ < 0)
    throw std::runtime_error("fork");
  if (pid_ == 0) {
    // A fresh signal mask, so that the child stops on SIGTERM as a service would.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    close(out[0]);
    close(out[1]);
    // execv returns only on failure; the child then exits with 127, which Stop reports as its exit
    // code.
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // Without this close the reader would never see end of file, since the parent would still hold a
  // writer.
  close(out[1]);
  reader_ = std::thread([this, fd = out[0]] { ReadOutput(fd); });
}

ChildServer::~ChildServer() {
  // Stop comes first: the reader thread ends only once every writer of the pipe is gone.
  Stop(10000);
  reader_.join();
}

void ChildServer::ReadOutput(int fd) {
  std::string pending;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof(buffer))) > 0) {
    // A read may end mid-line: for "a\nb" the line "a" is stored and "b" waits in pending for the
    // next read.
    pending.append(buffer, static_cast<size_t>(n));
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
      lines_.push_back(pending.substr(0, end));
    }
    changed_.notify_all();
  }
  close(fd);
  std::lock_guard<std::mutex> lock(mutex_);
  // Text without a final newline still becomes the last line, and clearing output_open_ wakes
  // every waiter.
  if (!pending.empty())
    lines_.push_back(pending);
  output_open_ = false;
  changed_.notify_all();
}

std::optional<uint16_t> ChildServer::WaitForTcpPort(int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  // seen carries across waits, so each line is checked once however often the loop wakes.
  for (size_t seen = 0;;) {
    for (; seen < lines_.size(); ++seen) {
      if (lines_[seen].find("Puerto TCP ERROR") != std::string::npos)
        return std::nullopt;
      const size_t at = lines_[seen].find(kPortMarker);
      if (at == std::string::npos)
        continue;
      try {
        // stoi reads the leading digits after the marker, so "Puerto TCP: 5123 ..." gives 5123.
        return static_cast<uint16_t>(std::stoi(lines_[seen].substr(at + strlen(kPortMarker))));
      } catch (const std::exception&) {
        return std::nullopt;
      }
    }
    // Once the output has ended, no port line can still come.
    if (!output_open_)
      return std::nullopt;
    if (changed_.wait_until(lock, deadline) == std::cv_status::timeout)
      return std::nullopt;
  }
}

std::optional<int64_t> ChildServer::StatusKib(const std::string& field) const {
  std::ifstream file("/proc/" + std::to_string(pid_) + "/status");
  if (!file)
    return std::nullopt;
  std::stringstream text;
  text << file.rdbuf();
  return ReadStatusKib(text.str(), field);
}

std::optional<double> ChildServer::CpuSeconds() const {
  std::ifstream file("/proc/" + std::to_string(pid_) + "/stat");
  if (!file)
    return std::nullopt;
  std::stringstream text;
  text << file.rdbuf();
  return ReadStatCpuSeconds(text.str(), sysconf(_SC_CLK_TCK));
}

std::optional<int> ChildServer::Stop(int timeout_ms) {
  // Not under mutex_: the reader must go on taking the last lines while the child ends.
  std::lock_guard<std::mutex> lock(stop_mutex_);
  if (exited_)
    return exit_code_;
  kill(pid_, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  int status = 0;
  // Polls every 10 ms; past the deadline the child is killed and reaped with a blocking wait.
  while (waitpid(pid_, &status, WNOHANG) != pid_) {
    if (Clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      exited_ = true;
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  exited_ = true;
  // A child ended by a signal leaves exit_code_ empty.
  if (WIFEXITED(status))
    exit_code_ = WEXITSTATUS(status);
  return exit_code_;
}

void ChildServer::Kill() {
  std::lock_guard<std::mutex> lock(stop_mutex_);
  if (exited_)
    return;
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  exited_ = true;
}

bool ChildServer::Ended() {
  std::lock_guard<std::mutex> lock(stop_mutex_);
  int status = 0;
  // WNOHANG: a running child is not waited for, and the answer is false at once.
  if (!exited_ && waitpid(pid_, &status, WNOHANG) == pid_) {
    exited_ = true;
    if (WIFEXITED(status))
      exit_code_ = WEXITSTATUS(status);
  }
  return exited_;
}

bool ChildServer::WaitForEndOfOutput(int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                           [this] { return !output_open_; });
}

std::vector<std::string> ChildServer::Lines() {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_;
}

std::optional<double> ReadStatCpuSeconds(const std::string& stat_text, long ticks_per_second) {
  // The command name (field 2) is in parentheses and may hold blanks: fields are counted after
  // its closing parenthesis, where field 3 (state) starts; utime and stime are fields 14 and 15.
  const size_t close = stat_text.rfind(')');
  if (close == std::string::npos || ticks_per_second <= 0)
    return std::nullopt;
  std::istringstream fields(stat_text.substr(close + 1));
  std::string field;
  // Reads and drops eleven tokens, fields 3 to 13, so utime comes next; with utime 250, stime 50
  // and 100 ticks per second the result is 3.0 seconds.
  for (int i = 3; i < 14 && fields >> field; ++i) {
  }
  long long utime = 0, stime = 0;
  if (!(fields >> utime >> stime))
    return std::nullopt;
  return double(utime + stime) / double(ticks_per_second);
}

std::optional<int64_t> ReadStatusKib(const std::string& status_text, const std::string& field) {
  std::istringstream lines(status_text);
  for (std::string line; std::getline(lines, line);) {
    // The name must be followed directly by ':', so field "Vm" does not match a "VmRSS:" line.
    if (line.size() <= field.size() || line.compare(0, field.size(), field) != 0 ||
        line[field.size()] != ':') {
      continue;
    }
    try {
      // stoll skips the blanks and stops at " kB": "VmRSS:    1234 kB" gives 1234.
      return std::stoll(line.substr(field.size() + 1));
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace mg::bench
