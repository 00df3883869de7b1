/*
 * Starts a test program as a child process and collects its standard output and error line by
 * line. Two reader threads fill the line vectors under one mutex and signal a condition variable
 * on every change. The waits on that output (WaitForLine and the port helpers) and on the exit
 * (Reap, shared by Stop and WaitForExit) all run against a deadline. The exit status is cached in
 * status_, so the child is reaped once. The /proc helpers read the live process's threads and
 * descriptors, and RunProgram wraps one whole run.
 */
#include "tests/e2e/server_process.h"

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "common/ini_file.h"
#include "tests/e2e/frame_layout.h"

namespace mg::e2e {
namespace {

using Clock = std::chrono::steady_clock;

std::vector<char*> Argv(const std::string& program, const std::vector<std::string>& args,
                        std::vector<std::string>& storage) {
  // The strings in storage back every pointer in the returned argv, so storage must stay alive and
  // unchanged until execv; with program "/bin/x" and args {"--home", "h"}, argv is {"/bin/x",
  // "--home", "h", nullptr}.
  storage = {program};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : storage)
    argv.push_back(s.data());
  argv.push_back(nullptr);
  return argv;
}

// Forks and runs the program with standard output and error on two pipes; the child's signal
// mask is cleared so that it gets SIGTERM as a fresh process would.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args, int out[2],
            int err[2]) {
  std::vector<std::string> storage;
  std::vector<char*> argv = Argv(program, args, storage);
  if (pipe(out) != 0 || pipe(err) != 0)
    throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid < 0)
    throw std::runtime_error("fork");
  if (pid == 0) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    close(out[0]);
    close(err[0]);
    // If execv fails, the child ends through _exit with 127, which runs no exit handlers copied
    // from the parent, so WaitForExit then reports 127.
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // The parent keeps only the read ends, so the readers reach end of file once the child side has
  // closed the write ends.
  close(out[1]);
  close(err[1]);
  return pid;
}

std::optional<uint16_t> PortAfter(const std::string& line, const std::string& marker) {
  size_t at = line.find(marker);
  if (at == std::string::npos)
    return std::nullopt;
  // std::stoi stops at the first non-digit, so "Puerto TCP: 5321 [..." gives 5321.
  return static_cast<uint16_t>(std::stoi(line.substr(at + marker.size())));
}

std::optional<int> ExitCode(int status) {
  // Nullopt for a child ended by a signal, as after the SIGKILL in Stop.
  if (WIFEXITED(status))
    return WEXITSTATUS(status);
  return std::nullopt;
}

// The compression mode of the run (MG_E2E_COMPRESION) goes into the config.ini of the home the
// server is started on, so that every end-to-end test can run in both modes unchanged.
void ApplyCompressionMode(const std::string& program, const std::vector<std::string>& args) {
  const std::string mode = E2eCompression();
  // An empty mode, or any program other than the server, leaves config.ini untouched; otherwise
  // every --home pair in args has its config rewritten.
  if (mode.empty() || program != MobilegatePath())
    return;
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "--home") {
      const std::string path = args[i + 1] + "/config.ini";
      IniFile ini = IniFile::Load(path);
      ini.WriteString("PDA", "Compresion", mode);
      ini.SaveToFile(path);
    }
  }
}

}  // namespace

ServerProcess::ServerProcess(const std::string& program, const std::vector<std::string>& args) {
  ApplyCompressionMode(program, args);
  int out[2], err[2];
  pid_ = Spawn(program, args, out, err);
  // Each reader owns its pipe's read end and closes it at end of file; both threads must be joined
  // before the object goes away.
  out_reader_ = std::thread([this, fd = out[0]] { ReadPipe(fd, &out_); });
  err_reader_ = std::thread([this, fd = err[0]] { ReadPipe(fd, &err_); });
}

ServerProcess::~ServerProcess() {
  // A child not yet reaped is killed first, so the pipes close and the joins below can return.
  if (!status_)
    Stop(SIGKILL, 5000);
  out_reader_.join();
  err_reader_.join();
}

void ServerProcess::ReadPipe(int fd, std::vector<std::string>* lines) {
  std::string pending;
  char buffer[4096];
  ssize_t n;
  // The blocking read runs without the mutex, which is taken only to publish complete lines. A
  // partial line stays in pending across reads: "ab\ncd" then "e\n" gives "ab" and "cde".
  while ((n = read(fd, buffer, sizeof(buffer))) > 0) {
    pending.append(buffer, static_cast<size_t>(n));
    size_t end;
    std::lock_guard<std::mutex> lock(mutex_);
    while ((end = pending.find('\n')) != std::string::npos) {
      lines->push_back(pending.substr(0, end));
      pending.erase(0, end + 1);
    }
    changed_.notify_all();
  }
  close(fd);
  std::lock_guard<std::mutex> lock(mutex_);
  // A last line without a newline is still kept at end of file.
  if (!pending.empty())
    lines->push_back(pending);
  // When both pipes are at end of file, open_pipes_ reaches 0, which tells WaitForLine and Reap
  // that no more output will come.
  --open_pipes_;
  changed_.notify_all();
}

std::optional<std::string> ServerProcess::WaitForLine(
    const std::function<bool(const std::string&)>& match, int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Each call scans standard output from the first line, so a line matched by an earlier call can
  // match again.
  size_t seen = 0;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (true) {
    for (; seen < out_.size(); ++seen) {
      if (match(out_[seen]))
        return out_[seen];
    }
    if (open_pipes_ == 0)
      return std::nullopt;
    // One fixed deadline covers every wakeup, so repeated notifications do not stretch the wait.
    if (changed_.wait_until(lock, deadline) == std::cv_status::timeout)
      return std::nullopt;
  }
}

std::optional<uint16_t> ServerProcess::WaitForTcpPort(int timeout_ms) {
  auto line = WaitForLine(
      [](const std::string& l) { return l.find("Puerto TCP") != std::string::npos; }, timeout_ms);
  if (!line)
    return std::nullopt;
  return PortAfter(*line, "Puerto TCP: ");
}

std::optional<uint16_t> ServerProcess::WaitForUdpPort(int timeout_ms) {
  const std::string marker = "Puerto UDP de descubrimiento: ";
  auto line = WaitForLine([&](const std::string& l) { return l.find(marker) != std::string::npos; },
                          timeout_ms);
  if (!line)
    return std::nullopt;
  return PortAfter(*line, marker);
}

std::optional<int> ServerProcess::Reap(int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  // waitpid with WNOHANG is polled every 10 ms because a status can be collected only once;
  // status_ keeps it for later calls.
  while (!status_) {
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      status_ = status;
      break;
    }
    if (Clock::now() > deadline)
      return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Let the readers take the last output the process wrote.
  std::unique_lock<std::mutex> lock(mutex_);
  // The output wait runs up to 5 s past the exit deadline, and its result is ignored: the exit
  // code is returned either way.
  changed_.wait_until(lock, deadline + std::chrono::seconds(5),
                      [this] { return open_pipes_ == 0; });
  return ExitCode(*status_);
}

std::optional<int> ServerProcess::Stop(int signal, int timeout_ms) {
  if (status_)
    return ExitCode(*status_);
  // If the signal does not end the child in time, it is killed and reaped, and the call returns
  // nullopt even though status_ is then set.
  kill(pid_, signal);
  std::optional<int> code = Reap(timeout_ms);
  if (!status_) {
    kill(pid_, SIGKILL);
    Reap(5000);
    return std::nullopt;
  }
  return code;
}

std::optional<int> ServerProcess::WaitForExit(int timeout_ms) {
  std::optional<int> code = Reap(timeout_ms);
  // A child still running at the deadline is killed, so later calls and the destructor find it
  // reaped; the returned code stays nullopt.
  if (!status_)
    Stop(SIGKILL, 5000);
  return code;
}

std::vector<std::string> ServerProcess::StdoutLines() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns a copy taken under the mutex, so the caller holds a snapshot while the readers keep
  // appending.
  return out_;
}

std::vector<std::string> ServerProcess::StderrLines() {
  std::lock_guard<std::mutex> lock(mutex_);
  return err_;
}

namespace {

// Entries of a /proc folder of the process, "." and ".." left out.
int CountEntries(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  if (!dir)
    return 0;
  int count = 0;
  while (dirent* entry = readdir(dir)) {
    // Any name starting with a dot is skipped; /proc task and fd folders otherwise list numbers.
    if (entry->d_name[0] != '.')
      ++count;
  }
  closedir(dir);
  return count;
}

}  // namespace

int ServerProcess::ThreadCount() const {
  // Once the child is reaped its /proc folder is gone, so this and OpenFileCount return 0.
  return CountEntries("/proc/" + std::to_string(pid_) + "/task");
}

int ServerProcess::OpenFileCount() const {
  return CountEntries("/proc/" + std::to_string(pid_) + "/fd");
}

std::vector<std::string> ServerProcess::OpenFiles() const {
  std::vector<std::string> files;
  const std::string folder = "/proc/" + std::to_string(pid_) + "/fd";
  DIR* dir = opendir(folder.c_str());
  if (!dir)
    return files;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.')
      continue;
    char target[4096];
    const std::string link = folder + "/" + entry->d_name;
    // readlink adds no terminator, so the length n builds the string; a failed read shows "?".
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    files.push_back(std::string(entry->d_name) + " -> " +
                    (n > 0 ? std::string(target, static_cast<size_t>(n)) : "?"));
  }
  closedir(dir);
  // Sorting lets two snapshots compare line by line, whatever order the directory listed them in.
  std::sort(files.begin(), files.end());
  return files;
}

// Both paths come from macros set at build time.
std::string MobilegatePath() { return MG_MOBILEGATE_PATH; }
std::string DevicesimPath() { return MG_DEVICESIM_PATH; }

std::optional<int> RunProgram(const std::string& program, const std::vector<std::string>& args,
                              std::string* output, int timeout_ms) {
  ServerProcess process(program, args);
  std::optional<int> code = process.WaitForExit(timeout_ms);
  // Each collected line gets a newline, so the output ends with one even when the program's last
  // line had none.
  if (output) {
    output->clear();
    for (const std::string& line : process.StdoutLines())
      *output += line + "\n";
  }
  return code;
}

}  // namespace mg::e2e
