#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/sync/bench_home.h"
#include "bench/sync/child_server.h"
#include "server/wire/frames.h"

namespace mg::bench {

// What every measurement shares.
struct MeasureOptions {
  std::string server;          // path of the mobilegate executable
  std::string usuario = "03";  // the device's seller (no price lists or zones of its own)
  std::vector<std::string> paths = {"/articulos", "/clientes", "/precios"};
  int repeat = 3;           // timed runs per figure; the fastest one counts
  int timeout_ms = 600000;  // longest wait for one frame
  // The server's frame compression (its config.ini), which the floor compresses with too.
  FrameCompression compression;
};

// One endpoint path on one company: the server's answer against the floor.
struct PathFigures {
  std::string path;
  size_t rows = 0;
  size_t wire_bytes = 0;
  size_t text_bytes = 0;
  double server_seconds = 0;   // request to "SQL_JSON_END", as the device sees it
  double step_seconds = 0;     // the statement stepped directly through SQLite
  double deflate_seconds = 0;  // level 9 over the same answer texts
  // The same as CPU time: the server process's (every thread) and the floor's, which a busy
  // machine does not inflate the way it inflates elapsed time.
  double server_cpu_seconds = 0;
  double floor_cpu_seconds = 0;
  double Floor() const { return step_seconds + deflate_seconds; }
};

// The synchronisation of the large paths on one company.
struct ScaleFigures {
  int scale = 0;
  std::vector<PathFigures> paths;
  int64_t idle_kib = 0;     // resident memory of the started, idle server
  int64_t peak_kib = 0;     // its peak resident memory after the synchronisations
  double Ratio() const;     // sum of server times over sum of floors
  double CpuRatio() const;  // the same in CPU time
};

// Many devices synchronising the large paths at once.
struct DevicesFigures {
  int devices = 0;
  size_t rows = 0;
  double seconds = 0;             // from the common start to the last device's end
  int errors = 0;                 // connections refused or dropped, answers incomplete
  double server_cpu_seconds = 0;  // CPU the server used meanwhile (both cores busy: 2 x seconds)
  // CPU the simulated devices (this process) used meanwhile, taken from the same cores.
  double devices_cpu_seconds = 0;
  double RowsPerSecond() const { return seconds > 0 ? double(rows) / seconds : 0; }
};

// The server started on a home folder on a free loopback port (discovery on a free port too),
// stopped on destruction. Raises std::runtime_error when it does not start listening.
class RunningServer {
 public:
  // Runs the server on the home folder `folder` (BenchHome::folder, or a ModeHome).
  RunningServer(const MeasureOptions& options, const std::string& folder);
  uint16_t port() const { return port_; }
  // CPU seconds the server has used so far; 0 when unreadable.
  double CpuSeconds() const;
  // Resident memory now ("VmRSS") or at its peak so far ("VmHWM"), in KiB; 0 when unreadable.
  int64_t MemoryKib(const std::string& field) const;

 private:
  std::unique_ptr<ChildServer> process_;
  uint16_t port_ = 0;
};

// Measures every path of `options` against its floor on the company of `home`, with `server`
// running on it. Checks each answer first (complete, as many rows as the statement gives).
// Without `with_floor` only the server is measured (step and deflate times stay 0).
// Raises std::runtime_error when an answer is incomplete or its rows differ from the floor's.
ScaleFigures MeasureScale(const MeasureOptions& options, const BenchHome& home,
                          RunningServer& server, int scale, bool with_floor = true);

// The server CPU of small requests and of a whole synchronisation, on one server.
struct RequestCpu {
  size_t requests = 0;
  double cpu_seconds = 0;
  double PerRequestMs() const { return requests > 0 ? 1000 * cpu_seconds / double(requests) : 0; }
};

// Every path of `paths` once on one connection, as a checking run: the paths whose answer holds
// fewer than `max_rows` rows, in order. Raises std::runtime_error when an answer is incomplete.
std::vector<std::string> SmallPaths(const MeasureOptions& options, RunningServer& server,
                                    const std::vector<std::string>& paths, size_t max_rows);

// `rounds` times every path of `paths` on one connection; the server CPU they took.
RequestCpu MeasureRequests(const MeasureOptions& options, RunningServer& server,
                           const std::vector<std::string>& paths, int rounds);

// `devices` devices, each on its own connection and thread, start together and download every
// path of `options` once; a device whose answer breaks counts an error and reconnects for the
// next path. Never raises for a device's failure.
DevicesFigures MeasureDevices(const MeasureOptions& options, RunningServer& server, int devices);

// Of two runs of the same devices, the one with more rows per second, carrying the errors of both.
DevicesFigures FasterRun(const DevicesFigures& a, const DevicesFigures& b);

}  // namespace mg::bench
