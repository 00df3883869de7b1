// sync_bench: the synchronisation of a device against the floor, many devices at once, and the
// server's memory, in one run on generated companies. See bench/README.md.
//
//   sync_bench --server PATH [--work DIR] [--key TEXT] [--scales 10000,100000]
//              [--devices 1,10,50] [--repeat 3] [--usuario 03] [--compare 1] [--out FILE]
//
// With --compare 1 (the default) the same run also measures the baseline server (zlib, a database
// handle per request, every page compressed by its connection) on the same companies and the demo
// company, and reports the new server over it. The devices at once are also measured on the new
// server without its compression threads, the unit of the scaling lines (see report.h).

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/sync/bench_home.h"
#include "bench/sync/measure.h"
#include "bench/sync/report.h"
#include "tools/devicesim/sync_command.h"

namespace {

using namespace mg::bench;

int Usage() {
  std::cerr << "Uso: sync_bench --server MOBILEGATE [--work CARPETA] [--key TEXTO]\n"
               "                 [--scales 10000,100000] [--devices 1,10,50] [--repeat 3]\n"
               "                 [--usuario 03] [--compare 1] [--out ARCHIVO]\n";
  return 2;
}

std::vector<int> Numbers(const std::string& text) {
  std::vector<int> numbers;
  std::stringstream in(text);
  for (std::string piece; std::getline(in, piece, ',');)
    numbers.push_back(std::stoi(piece));
  return numbers;
}

struct Args {
  MeasureOptions measure;
  std::string work = "bench-work";
  std::string key;
  std::vector<int> scales = {10000, 100000};
  std::vector<int> devices = {1, 10, 50};
  bool compare = true;
  std::string out;
};

bool Parse(int argc, char** argv, Args& args) {
  std::map<std::string, std::string> named;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (!a.starts_with("--") || i + 1 >= argc)
      return false;
    named[a.substr(2)] = argv[++i];
  }
  try {
    for (const auto& [name, value] : named) {
      if (name == "server")
        args.measure.server = value;
      else if (name == "work")
        args.work = value;
      else if (name == "key")
        args.key = value;
      else if (name == "scales")
        args.scales = Numbers(value);
      else if (name == "devices")
        args.devices = Numbers(value);
      else if (name == "repeat")
        args.measure.repeat = std::max(1, std::stoi(value));
      else if (name == "usuario")
        args.measure.usuario = value;
      else if (name == "out")
        args.out = value;
      else if (name == "compare")
        args.compare = value != "0";
      else
        return false;
    }
  } catch (const std::exception&) {
    return false;
  }
  return !args.measure.server.empty() && !args.scales.empty();
}

// Paths of the demo company's synchronisation with fewer rows than this are "small requests".
constexpr size_t kSmallRows = 30;

// The demo company on both servers: CPU of small requests and of whole synchronisations,
// alternating between the two servers so that a machine whose load changes meanwhile weighs on
// both alike.
void MeasureDemo(const Args& args, Comparison& c) {
  Progress("empresa demo ...");
  const BenchHome demo = PrepareHome(args.work + "/demo", 0, args.key);
  RunningServer base(args.measure, ModeHome(demo, BaselineMode()));
  RunningServer now(args.measure, ModeHome(demo, NewMode()));
  const std::vector<std::string>& paths = mg::devicesim::SyncPaths();
  const std::vector<std::string> small = SmallPaths(args.measure, now, paths, kSmallRows);
  SmallPaths(args.measure, base, paths, kSmallRows);  // the first requests open what they open
  auto add = [](RequestCpu& total, const RequestCpu& part) {
    total.requests += part.requests;
    total.cpu_seconds += part.cpu_seconds;
  };
  for (int i = 0; i < 3 * args.measure.repeat; ++i) {
    add(c.small_base, MeasureRequests(args.measure, base, small, 4));
    add(c.small_new, MeasureRequests(args.measure, now, small, 4));
  }
  c.demo_base.cpu_seconds = c.demo_new.cpu_seconds = 1e9;
  for (int i = 0; i < args.measure.repeat; ++i) {
    const RequestCpu b = MeasureRequests(args.measure, base, paths, 1);
    const RequestCpu n = MeasureRequests(args.measure, now, paths, 1);
    if (b.cpu_seconds < c.demo_base.cpu_seconds)
      c.demo_base = b;
    if (n.cpu_seconds < c.demo_new.cpu_seconds)
      c.demo_new = n;
  }
  Progress(
      fmt::format("  consultas pequeñas ({}): {:.2f} ms contra {:.2f} ms; sincronización: "
                  "{:.3f} s contra {:.3f} s",
                  small.size(), c.small_new.PerRequestMs(), c.small_base.PerRequestMs(),
                  c.demo_new.cpu_seconds, c.demo_base.cpu_seconds));
}

// Devices at once on the smaller company. The sides of the scaling lines (every number of devices
// but the largest on the shipped server, and one device and the same numbers on a server whose
// connections compress their own pages, where one device's answer runs on one core) are the
// fastest of `repeat` rounds that alternate between the two servers, so that a machine whose load
// changes meanwhile weighs on both alike. The largest number (its errors and throughput) runs once
// on the shipped server and then once on the baseline one, when there is one.
void MeasureDevicesAtOnce(const Args& args, const BenchHome& home, RunningServer& shipped,
                          RunningServer* base, const MeasureOptions& base_options,
                          Results& results) {
  const int largest = args.devices.back();
  std::vector<int> counts, inline_counts = {1};
  for (int devices : args.devices) {
    if (devices != largest)
      counts.push_back(devices);
    if (devices > 1 && devices != largest)
      inline_counts.push_back(devices);
  }
  RunningServer without_threads(args.measure, ModeHome(home, InlineCompressionMode()));
  std::vector<DevicesFigures> fastest(counts.size()), fastest_inline(inline_counts.size());
  for (int round = 0; round < args.measure.repeat; ++round) {
    for (size_t k = 0; k < counts.size(); ++k) {
      const DevicesFigures run = MeasureDevices(args.measure, shipped, counts[k]);
      fastest[k] = round == 0 ? run : FasterRun(fastest[k], run);
    }
    for (size_t k = 0; k < inline_counts.size(); ++k) {
      const DevicesFigures run = MeasureDevices(args.measure, without_threads, inline_counts[k]);
      fastest_inline[k] = round == 0 ? run : FasterRun(fastest_inline[k], run);
    }
  }
  for (const DevicesFigures& d : fastest) {
    results.devices.push_back(d);
    Progress(DescribeDevices(d));
  }
  for (const DevicesFigures& d : fastest_inline) {
    results.devices_inline.push_back(d);
    Progress("sin hilos de compresión:" + DescribeDevices(d));
  }
  results.devices.push_back(MeasureDevices(args.measure, shipped, largest));
  Progress(DescribeDevices(results.devices.back()));
  if (base != nullptr) {
    results.comparison.devices_base = MeasureDevices(base_options, *base, largest);
    Progress("base:" + DescribeDevices(results.comparison.devices_base));
  }
}

Results Run(const Args& args) {
  Results results;
  results.machine = DescribeMachine();
  const std::string load_before = LoadAverage();
  Progress("máquina: " + results.machine + "; carga " + load_before);
  MeasureOptions base_options = args.measure;
  base_options.compression = BaselineMode().compression();
  if (args.compare)
    MeasureDemo(args, results.comparison);
  for (size_t i = 0; i < args.scales.size(); ++i) {
    const int scale = args.scales[i];
    Progress("empresa de " + std::to_string(scale) + " clientes y artículos ...");
    BenchHome home = PrepareHome(args.work + "/escala-" + std::to_string(scale), scale, args.key);
    Progress(home.reused ? "  reutilizada: " + home.folder
                         : "  creada en " + Seconds(home.build_seconds) + ": " + home.folder);
    std::optional<RunningServer> base;
    if (args.compare)
      base.emplace(base_options, ModeHome(home, BaselineMode()));
    {
      RunningServer server(args.measure, ModeHome(home, NewMode()));
      results.scales.push_back(MeasureScale(args.measure, home, server, scale));
      Progress(DescribeScale(results.scales.back()));
      if (i == 0 && !args.devices.empty())
        MeasureDevicesAtOnce(args, home, server, base ? &*base : nullptr, base_options, results);
    }
    if (base && i + 1 == args.scales.size()) {
      results.comparison.scales_base.push_back(
          MeasureScale(base_options, home, *base, scale, false));
      Progress("base:\n" + DescribeScale(results.comparison.scales_base.back()));
    }
  }
  results.load = load_before + " al empezar, " + LoadAverage() + " al terminar";
  return results;
}

}  // namespace

int main(int argc, char** argv) {
  Args args;
  if (!Parse(argc, argv, args))
    return Usage();
  try {
    const Results results = Run(args);
    const std::string report = Report(results);
    std::cout << report << std::flush;
    if (!args.out.empty()) {
      std::ofstream out(args.out);
      out << report;
      if (!out) {
        std::cerr << "No se puede escribir " << args.out << "\n";
        return 1;
      }
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "sync_bench: " << e.what() << "\n";
    return 1;
  }
}
