// sync_bench: the synchronisation of a device against the floor, many devices at once, and the
// server's memory, in one run on generated companies. See bench/README.md.
//
//   sync_bench --server PATH [--work DIR] [--key TEXT] [--scales 10000,100000]
//              [--devices 1,10,50] [--repeat 3] [--usuario 03] [--out FILE]

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/sync/bench_home.h"
#include "bench/sync/measure.h"
#include "bench/sync/report.h"

namespace {

using namespace mg::bench;

int Usage() {
  std::cerr << "Uso: sync_bench --server MOBILEGATE [--work CARPETA] [--key TEXTO]\n"
               "                 [--scales 10000,100000] [--devices 1,10,50] [--repeat 3]\n"
               "                 [--usuario 03] [--out ARCHIVO]\n";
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
      else
        return false;
    }
  } catch (const std::exception&) {
    return false;
  }
  return !args.measure.server.empty() && !args.scales.empty();
}

Results Run(const Args& args) {
  Results results;
  results.machine = DescribeMachine();
  Progress("máquina: " + results.machine);
  for (size_t i = 0; i < args.scales.size(); ++i) {
    const int scale = args.scales[i];
    Progress("empresa de " + std::to_string(scale) + " clientes y artículos ...");
    BenchHome home = PrepareHome(args.work + "/escala-" + std::to_string(scale), scale, args.key);
    Progress(home.reused ? "  reutilizada: " + home.folder
                         : "  creada en " + Seconds(home.build_seconds) + ": " + home.folder);
    RunningServer server(args.measure, home);
    results.scales.push_back(MeasureScale(args.measure, home, server, scale));
    Progress(DescribeScale(results.scales.back()));
    // Many devices at once on the first (smaller) company.
    if (i == 0) {
      for (int devices : args.devices) {
        results.devices.push_back(MeasureDevices(args.measure, server, devices));
        Progress(DescribeDevices(results.devices.back()));
      }
    }
  }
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
