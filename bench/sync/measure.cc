/*
 * Drives the measurements against a server started as a child. RunningServer starts it on free
 * ports and reads back its TCP port, and each measure function then talks to it through simulated
 * devices on loopback. MeasureScale checks and times every path on one connection and, with the
 * floor, compares against StepStatement and DeflateTexts on the same statement and texts.
 * MeasureDevices runs many device threads at once, released together by a latch, while SmallPaths
 * and MeasureRequests serve CPU-per-request figures; server CPU and memory read 0 when /proc
 * cannot be read.
 */
#include "bench/sync/measure.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <latch>
#include <stdexcept>
#include <thread>

#include "bench/sync/download.h"
#include "bench/sync/floor.h"

namespace mg::bench {
namespace {

using devicesim::DeviceClient;
using devicesim::Request;

// The error text is dropped; callers see only a null client.
std::unique_ptr<DeviceClient> ConnectDevice(uint16_t port, int timeout_ms) {
  std::string error;
  return DeviceClient::Connect("127.0.0.1", port, &error, timeout_ms);
}

Request SyncRequest(const MeasureOptions& options, const std::string& path,
                    const std::string& device_id) {
  Request request;
  request.comando = "SYNC_ENDPOINT";
  request.usuario = options.usuario;
  request.sistema = "sync_bench";
  request.datos = path;
  request.device_id = device_id;
  return request;
}

// The fastest of `repeat` runs of `run`, which returns seconds.
template <typename Run>
double Fastest(int repeat, Run run) {
  // run always runs once, even when repeat is below 1; for runs of 0.42, 0.39 and 0.40 seconds the
  // result is 0.39.
  double best = run();
  for (int i = 1; i < repeat; ++i)
    best = std::min(best, run());
  return best;
}

PathFigures MeasurePath(const MeasureOptions& options, const BenchHome& home, RunningServer& server,
                        DeviceClient& client, const std::string& path, bool with_floor) {
  PathFigures f;
  f.path = path;
  const Request request = SyncRequest(options, path, "bench-1");
  // The checking run: every frame decoded and kept, the rows counted.
  TimedAnswer check = DownloadAnswer(client, request, true);
  if (!check.complete || check.rows != check.record_count) {
    throw std::runtime_error(path + ": respuesta incompleta o con filas de menos");
  }
  f.rows = check.rows;
  f.wire_bytes = check.wire_bytes;
  // text_bytes counts every kept text as decoded, header and end word included.
  for (const std::string& text : check.texts)
    f.text_bytes += text.size();

  // Starts high so the first run's CPU replaces it; the lowest CPU and the fastest time may come
  // from different runs.
  f.server_cpu_seconds = 1e9;
  f.server_seconds = Fastest(options.repeat, [&] {
    const double cpu_before = server.CpuSeconds();
    TimedAnswer timed = DownloadAnswer(client, request, false);
    if (!timed.complete)
      throw std::runtime_error(path + ": respuesta incompleta");
    f.server_cpu_seconds = std::min(f.server_cpu_seconds, server.CpuSeconds() - cpu_before);
    return timed.seconds;
  });
  if (!with_floor)
    return f;
  const std::string sql = EndpointStatementFor(home, options.usuario, path);
  double step_cpu = 1e9, deflate_cpu = 1e9;
  f.step_seconds = Fastest(options.repeat, [&] {
    StepResult step = StepStatement(home.data, home.database, sql);
    // The floor must step exactly the rows the server sent, or the two are not comparable.
    if (step.rows != f.rows) {
      throw std::runtime_error(path + ": la sentencia da " + std::to_string(step.rows) +
                               " filas y el servidor envió " + std::to_string(f.rows));
    }
    step_cpu = std::min(step_cpu, step.cpu_seconds);
    return step.seconds;
  });
  f.deflate_seconds = Fastest(options.repeat, [&] {
    Timing deflate = DeflateTexts(check.texts, options.compression);
    deflate_cpu = std::min(deflate_cpu, deflate.cpu_seconds);
    return deflate.seconds;
  });
  // As with the server's CPU, each part is its own minimum over the runs.
  f.floor_cpu_seconds = step_cpu + deflate_cpu;
  return f;
}

// One device of MeasureDevices: every path once, on one connection while it lasts.
void RunDevice(const MeasureOptions& options, uint16_t port, int index, std::latch& start,
               std::atomic<size_t>& rows, std::atomic<int>& errors) {
  const std::string device_id = "bench-" + std::to_string(index);
  // Waits for every device and the measuring thread, so all requests start together.
  start.arrive_and_wait();
  std::unique_ptr<DeviceClient> client;
  for (const std::string& path : options.paths) {
    // Connects lazily: after a failed answer the client is dropped and the next path connects
    // again, and a path whose connection fails counts one error.
    if (!client)
      client = ConnectDevice(port, options.timeout_ms);
    if (!client) {
      ++errors;
      continue;
    }
    TimedAnswer answer = DownloadAnswer(*client, SyncRequest(options, path, device_id), false);
    if (answer.complete) {
      rows += answer.rows;
    } else {
      ++errors;
      client.reset();
    }
  }
}

// CPU seconds this process (the simulated devices) has used so far.
double OwnCpuSeconds() {
  timespec t{};
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0)
    return 0;
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

}  // namespace

double ScaleFigures::Ratio() const {
  double server = 0, floor = 0;
  for (const PathFigures& p : paths) {
    server += p.server_seconds;
    floor += p.Floor();
  }
  // The sum of server seconds over the sum of floors: 0.6 against 0.2 gives 3.0, and 0 when the
  // floors sum to 0, as without the floor measurement.
  return floor > 0 ? server / floor : 0;
}

double ScaleFigures::CpuRatio() const {
  double server = 0, floor = 0;
  for (const PathFigures& p : paths) {
    server += p.server_cpu_seconds;
    floor += p.floor_cpu_seconds;
  }
  return floor > 0 ? server / floor : 0;
}

RunningServer::RunningServer(const MeasureOptions& options, const std::string& folder)
    : process_(std::make_unique<ChildServer>(
          options.server, std::vector<std::string>{"--headless", "--home", folder, "--port", "0",
                                                   "--udp-port", "0"})) {
  std::optional<uint16_t> port = process_->WaitForTcpPort(120000);
  // A reported port of 0 counts as failure, and the error carries every line the server wrote.
  if (!port || *port == 0) {
    std::string log;
    for (const std::string& line : process_->Lines())
      log += "\n  " + line;
    throw std::runtime_error("el servidor no arrancó:" + log);
  }
  port_ = *port;
}

double RunningServer::CpuSeconds() const { return process_->CpuSeconds().value_or(0); }

int64_t RunningServer::MemoryKib(const std::string& field) const {
  return process_->StatusKib(field).value_or(0);
}

ScaleFigures MeasureScale(const MeasureOptions& options, const BenchHome& home,
                          RunningServer& server, int scale, bool with_floor) {
  ScaleFigures figures;
  figures.scale = scale;
  // Resident memory before any request; peak_kib below is the high-water mark since the server
  // started.
  figures.idle_kib = server.MemoryKib("VmRSS");
  std::unique_ptr<DeviceClient> client = ConnectDevice(server.port(), options.timeout_ms);
  if (!client)
    throw std::runtime_error("no se puede conectar con el servidor");
  for (const std::string& path : options.paths) {
    figures.paths.push_back(MeasurePath(options, home, server, *client, path, with_floor));
  }
  figures.peak_kib = server.MemoryKib("VmHWM");
  return figures;
}

std::vector<std::string> SmallPaths(const MeasureOptions& options, RunningServer& server,
                                    const std::vector<std::string>& paths, size_t max_rows) {
  std::unique_ptr<DeviceClient> client = ConnectDevice(server.port(), options.timeout_ms);
  if (!client)
    throw std::runtime_error("no se puede conectar con el servidor");
  std::vector<std::string> small;
  for (const std::string& path : paths) {
    TimedAnswer answer = DownloadAnswer(*client, SyncRequest(options, path, "bench-1"), true);
    if (!answer.complete)
      throw std::runtime_error(path + ": respuesta incompleta");
    // Strictly below: with max_rows 100, a path of exactly 100 rows is left out.
    if (answer.rows < max_rows)
      small.push_back(path);
  }
  return small;
}

RequestCpu MeasureRequests(const MeasureOptions& options, RunningServer& server,
                           const std::vector<std::string>& paths, int rounds) {
  std::unique_ptr<DeviceClient> client = ConnectDevice(server.port(), options.timeout_ms);
  if (!client)
    throw std::runtime_error("no se puede conectar con el servidor");
  RequestCpu cpu;
  const double before = server.CpuSeconds();
  for (int r = 0; r < rounds; ++r) {
    for (const std::string& path : paths) {
      if (!DownloadAnswer(*client, SyncRequest(options, path, "bench-1"), false).complete)
        throw std::runtime_error(path + ": respuesta incompleta");
      ++cpu.requests;
    }
  }
  // Covers rounds times paths requests, 10 rounds of 4 paths being 40, and any other CPU the
  // server spends meanwhile.
  cpu.cpu_seconds = server.CpuSeconds() - before;
  return cpu;
}

DevicesFigures MeasureDevices(const MeasureOptions& options, RunningServer& server, int devices) {
  DevicesFigures figures;
  figures.devices = devices;
  std::atomic<size_t> rows = 0;
  std::atomic<int> errors = 0;
  // One count more than the devices, for this thread, so the clock starts only once every device
  // thread is ready.
  std::latch start(devices + 1);
  std::vector<std::thread> threads;
  for (int i = 0; i < devices; ++i) {
    threads.emplace_back(RunDevice, std::cref(options), server.port(), i + 1, std::ref(start),
                         std::ref(rows), std::ref(errors));
  }
  start.arrive_and_wait();
  const auto begin = std::chrono::steady_clock::now();
  const double cpu_before = server.CpuSeconds();
  const double own_before = OwnCpuSeconds();
  for (std::thread& t : threads)
    t.join();
  figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  figures.server_cpu_seconds = server.CpuSeconds() - cpu_before;
  figures.devices_cpu_seconds = OwnCpuSeconds() - own_before;
  // Read after every thread has joined, so the atomic totals are final.
  figures.rows = rows;
  figures.errors = errors;
  return figures;
}

DevicesFigures FasterRun(const DevicesFigures& a, const DevicesFigures& b) {
  // Ties keep a; the errors of both runs are summed so the faster one hides none.
  DevicesFigures faster = b.RowsPerSecond() > a.RowsPerSecond() ? b : a;
  faster.errors = a.errors + b.errors;
  return faster;
}

}  // namespace mg::bench
