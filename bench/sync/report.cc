#include "bench/sync/report.h"

#include <fmt/format.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

namespace mg::bench {
namespace {

const auto kStart = std::chrono::steady_clock::now();

std::string ScaleLabel(int scale) {
  return scale % 1000 == 0 ? std::to_string(scale / 1000) + "k" : std::to_string(scale);
}

std::string CpuModel() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string line; std::getline(cpuinfo, line);) {
    if (line.starts_with("model name")) {
      const size_t colon = line.find(':');
      if (colon != std::string::npos)
        return line.substr(line.find_first_not_of(' ', colon + 1));
    }
  }
  return "CPU desconocida";
}

double MemoryGib() {
  std::ifstream meminfo("/proc/meminfo");
  std::string name;
  long long kib = 0;
  meminfo >> name >> kib;
  return name == "MemTotal:" ? double(kib) / (1024.0 * 1024.0) : 0;
}

const DevicesFigures* OneDevice(const Results& results) {
  for (const DevicesFigures& d : results.devices) {
    if (d.devices == 1)
      return &d;
  }
  return nullptr;
}

}  // namespace

std::string DescribeMachine() {
  return fmt::format("{}, {} núcleos, {:.0f} GiB", CpuModel(), std::thread::hardware_concurrency(),
                     MemoryGib());
}

void Progress(const std::string& line) {
  const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - kStart).count();
  std::string text = line;
  while (!text.empty() && text.back() == '\n')
    text.pop_back();
  std::cerr << fmt::format("[{:6.1f} s] ", t) << text << std::endl;
}

std::string Seconds(double seconds) { return fmt::format("{:.1f} s", seconds); }

std::string DescribeScale(const ScaleFigures& f) {
  std::string text = fmt::format(
      "empresa de {} clientes y artículos (vendedor del dispositivo: todos los clientes)\n"
      "  {:<12}{:>9}{:>12}{:>12}{:>10}{:>10}{:>10}{:>10}{:>8}\n",
      f.scale, "ruta", "filas", "bytes red", "bytes texto", "servidor", "sqlite", "deflate", "piso",
      "razón");
  for (const PathFigures& p : f.paths) {
    text +=
        fmt::format("  {:<12}{:>9}{:>12}{:>12}{:>9.3f}s{:>9.3f}s{:>9.3f}s{:>9.3f}s{:>8.2f}\n",
                    p.path, p.rows, p.wire_bytes, p.text_bytes, p.server_seconds, p.step_seconds,
                    p.deflate_seconds, p.Floor(), p.Floor() > 0 ? p.server_seconds / p.Floor() : 0);
  }
  text += fmt::format("  en tiempo de CPU:{:>20}{:>10}\n", "servidor", "piso");
  for (const PathFigures& p : f.paths) {
    text += fmt::format("  {:<12}{:>23.3f}s{:>9.3f}s{:>8.2f}\n", p.path, p.server_cpu_seconds,
                        p.floor_cpu_seconds,
                        p.floor_cpu_seconds > 0 ? p.server_cpu_seconds / p.floor_cpu_seconds : 0);
  }
  text += fmt::format(
      "  razón total {:.2f} (en CPU {:.2f}); memoria del servidor: {:.1f} MiB en reposo, pico "
      "{:.1f} MiB (+{:.1f} MiB)\n",
      f.Ratio(), f.CpuRatio(), f.idle_kib / 1024.0, f.peak_kib / 1024.0,
      (f.peak_kib - f.idle_kib) / 1024.0);
  return text;
}

std::string DescribeDevices(const DevicesFigures& d) {
  return fmt::format(
      "  {:>3} dispositivos a la vez: {:>9} filas en {:>7.2f} s = {:>9.0f} filas/s, {} errores "
      "(CPU del servidor {:.0f} %)\n",
      d.devices, d.rows, d.seconds, d.RowsPerSecond(), d.errors,
      d.seconds > 0 ? 100 * d.server_cpu_seconds / d.seconds : 0);
}

std::string SummaryLines(const Results& results) {
  std::string text;
  for (const ScaleFigures& s : results.scales) {
    text += fmt::format("sync_ratio_{}: {:.2f} (goal <= 1.25)\n", ScaleLabel(s.scale), s.Ratio());
  }
  const DevicesFigures* one = OneDevice(results);
  for (size_t i = 0; i < results.devices.size(); ++i) {
    const DevicesFigures& d = results.devices[i];
    if (i + 1 == results.devices.size()) {
      text += fmt::format("errors_{}: {} (goal 0)\n", d.devices, d.errors);
    } else if (d.devices > 1 && one != nullptr && one->RowsPerSecond() > 0) {
      text += fmt::format("scaling_{}: {:.2f} (goal >= 1.7)\n", d.devices,
                          d.RowsPerSecond() / one->RowsPerSecond());
    }
  }
  if (!results.scales.empty()) {
    const ScaleFigures& largest = results.scales.back();
    text += fmt::format("rss_extra_mib_{}: {:.1f} (goal < 64)\n", ScaleLabel(largest.scale),
                        (largest.peak_kib - largest.idle_kib) / 1024.0);
  }
  return text;
}

std::string Report(const Results& results) {
  std::string text = "máquina: " + results.machine + "\n";
  for (const ScaleFigures& s : results.scales)
    text += DescribeScale(s);
  if (!results.devices.empty())
    text += "dispositivos sincronizando a la vez (empresa menor):\n";
  for (const DevicesFigures& d : results.devices)
    text += DescribeDevices(d);
  return text + SummaryLines(results);
}

}  // namespace mg::bench
