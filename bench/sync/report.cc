/*
 * Turns a run's Results into the bench report. Small readers of /proc supply the machine
 * description and load averages. DescribeScale, DescribeDevices and DescribeComparison build the
 * tables, and SummaryLines builds the goal lines. Report joins them in a fixed order and always
 * ends with SummaryLines, so the summary can be cut from the end. Progress writes timestamped
 * lines to standard error while the run goes on.
 */
#include "bench/sync/report.h"

#include <fmt/format.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

namespace mg::bench {
namespace {

// Captured while the program's statics are initialised, so every Progress time counts from about
// the start of the program.
const auto kStart = std::chrono::steady_clock::now();

// 10000 gives "10k" and 100000 gives "100k"; a scale that is not a whole thousand, such as 2500,
// stays "2500".
std::string ScaleLabel(int scale) {
  return scale % 1000 == 0 ? std::to_string(scale / 1000) + "k" : std::to_string(scale);
}

// Returns the text after the colon of the first "model name" line, without its leading blanks; an
// unreadable file or no such line gives the fallback.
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

// Reads only the first name and number of the file, so the result is nonzero only when that first
// line is MemTotal; 16318420 kB gives about 15.6 GiB, shown as 16.
double MemoryGib() {
  std::ifstream meminfo("/proc/meminfo");
  std::string name;
  long long kib = 0;
  meminfo >> name >> kib;
  return name == "MemTotal:" ? double(kib) / (1024.0 * 1024.0) : 0;
}

// The first entry measured with exactly one device, or nullptr when no such run exists.
const DevicesFigures* OneDevice(const std::vector<DevicesFigures>& devices) {
  for (const DevicesFigures& d : devices) {
    if (d.devices == 1)
      return &d;
  }
  return nullptr;
}

// Adds one figure over every path of a company; the callers pass captureless lambdas, which
// convert to this function pointer.
double Sum(const ScaleFigures& s, double (*of)(const PathFigures&)) {
  double total = 0;
  for (const PathFigures& p : s.paths)
    total += of(p);
  return total;
}

// A zero or negative denominator gives 0, so a side that was not measured prints 0.00 instead of
// inf or nan.
double Ratio(double a, double b) { return b > 0 ? a / b : 0; }

}  // namespace

// The first three fields are the 1, 5 and 15 minute averages; an unreadable file leaves them
// empty.
std::string LoadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

std::string DescribeComparison(const Results& r) {
  const Comparison& c = r.comparison;
  std::string text =
      "servidor nuevo contra la base (zlib, sin reserva de conexiones, sin hilos de "
      "compresión):\n";
  text +=
      fmt::format("  consultas pequeñas: {:.2f} ms de CPU contra {:.2f} ms ({} y {} consultas)\n",
                  c.small_new.PerRequestMs(), c.small_base.PerRequestMs(), c.small_new.requests,
                  c.small_base.requests);
  text += fmt::format("  sincronización completa de la demo: {:.3f} s de CPU contra {:.3f} s\n",
                      c.demo_new.cpu_seconds, c.demo_base.cpu_seconds);
  // Prints only the scales measured on both servers, matched by their size.
  for (const ScaleFigures& base : c.scales_base) {
    for (const ScaleFigures& now : r.scales) {
      if (now.scale != base.scale)
        continue;
      text += fmt::format(
          "  empresa de {}: bytes {} contra {}, CPU {:.3f} s contra {:.3f} s, espera {:.3f} s "
          "contra {:.3f} s\n",
          now.scale, Sum(now, [](const PathFigures& p) { return double(p.wire_bytes); }),
          Sum(base, [](const PathFigures& p) { return double(p.wire_bytes); }),
          Sum(now, [](const PathFigures& p) { return p.server_cpu_seconds; }),
          Sum(base, [](const PathFigures& p) { return p.server_cpu_seconds; }),
          Sum(now, [](const PathFigures& p) { return p.server_seconds; }),
          Sum(base, [](const PathFigures& p) { return p.server_seconds; }));
    }
  }
  // devices_base.devices stays 0 unless the baseline server was also run with many devices at
  // once.
  if (c.devices_base.devices > 0)
    text += "  base:" + DescribeDevices(c.devices_base);
  return text;
}

std::string DescribeMachine() {
  return fmt::format("{}, {} núcleos, {:.0f} GiB", CpuModel(), std::thread::hardware_concurrency(),
                     MemoryGib());
}

void Progress(const std::string& line) {
  const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - kStart).count();
  std::string text = line;
  // The Describe functions end their text with a newline, and std::endl adds another, so trailing
  // newlines are dropped first.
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
  // Without a floor measurement the floor CPU is 0, and the ratio column shows 0 instead of
  // dividing by it.
  text += fmt::format("  en tiempo de CPU:{:>20}{:>10}\n", "servidor", "piso");
  for (const PathFigures& p : f.paths) {
    text += fmt::format("  {:<12}{:>23.3f}s{:>9.3f}s{:>8.2f}\n", p.path, p.server_cpu_seconds,
                        p.floor_cpu_seconds,
                        p.floor_cpu_seconds > 0 ? p.server_cpu_seconds / p.floor_cpu_seconds : 0);
  }
  // The extra memory is peak minus idle: idle 10240 KiB and peak 31232 KiB give +20.5 MiB.
  text += fmt::format(
      "  razón total {:.2f} (en CPU {:.2f}); memoria del servidor: {:.1f} MiB en reposo, pico "
      "{:.1f} MiB (+{:.1f} MiB)\n",
      f.Ratio(), f.CpuRatio(), f.idle_kib / 1024.0, f.peak_kib / 1024.0,
      (f.peak_kib - f.idle_kib) / 1024.0);
  return text;
}

// The CPU figures are percentages of one core over the elapsed time: 7.6 s of server CPU in 4 s
// shows 190 %.
std::string DescribeDevices(const DevicesFigures& d) {
  return fmt::format(
      "  {:>3} dispositivos a la vez: {:>9} filas en {:>7.2f} s = {:>9.0f} filas/s, {} errores "
      "(CPU del servidor {:.0f} %, de los dispositivos {:.1f} %)\n",
      d.devices, d.rows, d.seconds, d.RowsPerSecond(), d.errors,
      d.seconds > 0 ? 100 * d.server_cpu_seconds / d.seconds : 0,
      d.seconds > 0 ? 100 * d.devices_cpu_seconds / d.seconds : 0);
}

std::string SummaryLines(const Results& results) {
  std::string text;
  for (const ScaleFigures& s : results.scales) {
    text += fmt::format("sync_ratio_{}: {:.2f} (goal <= 1.25)\n", ScaleLabel(s.scale), s.Ratio());
  }
  const DevicesFigures* one = OneDevice(results.devices);
  const DevicesFigures* one_inline = OneDevice(results.devices_inline);
  // Device counts are listed in increasing order, so the last entry is the largest count and gets
  // only the errors line.
  for (size_t i = 0; i < results.devices.size(); ++i) {
    const DevicesFigures& d = results.devices[i];
    if (i + 1 == results.devices.size()) {
      text += fmt::format("errors_{}: {} (goal 0)\n", d.devices, d.errors);
    } else if (d.devices > 1 && one_inline != nullptr && one_inline->RowsPerSecond() > 0) {
      text += fmt::format(
          "scaling_{}: {:.2f} (goal >= 1.7; {:.0f} rows/s over one device's {:.0f} without "
          "compression threads, {:.0f} with them)\n",
          d.devices, d.RowsPerSecond() / one_inline->RowsPerSecond(), d.RowsPerSecond(),
          one_inline->RowsPerSecond(), one != nullptr ? one->RowsPerSecond() : 0);
    } else if (d.devices > 1 && one != nullptr && one->RowsPerSecond() > 0) {
      text += fmt::format("scaling_{}: {:.2f} (goal >= 1.7)\n", d.devices,
                          d.RowsPerSecond() / one->RowsPerSecond());
    }
  }
  if (!results.scales.empty()) {
    // Takes the last company as the largest, because the companies are measured in that order.
    const ScaleFigures& largest = results.scales.back();
    text += fmt::format("rss_extra_mib_{}: {:.1f} (goal < 64)\n", ScaleLabel(largest.scale),
                        (largest.peak_kib - largest.idle_kib) / 1024.0);
  }
  const Comparison& c = results.comparison;
  if (c.empty())
    return text;
  text +=
      fmt::format("small_request_cpu_ratio: {:.2f} (goal <= 0.15; {:.2f} ms against {:.2f} ms)\n",
                  Ratio(c.small_new.PerRequestMs(), c.small_base.PerRequestMs()),
                  c.small_new.PerRequestMs(), c.small_base.PerRequestMs());
  text += fmt::format("demo_sync_cpu_ratio: {:.2f} (goal <= 0.4)\n",
                      Ratio(c.demo_new.cpu_seconds, c.demo_base.cpu_seconds));
  // Only the last baseline company is compared, against the company of the same scale in the
  // results; when none matches, no lines are printed.
  if (!c.scales_base.empty() && !results.scales.empty()) {
    const ScaleFigures& base = c.scales_base.back();
    const ScaleFigures* now = nullptr;
    for (const ScaleFigures& s : results.scales) {
      if (s.scale == base.scale)
        now = &s;
    }
    if (now != nullptr) {
      const std::string label = ScaleLabel(base.scale);
      // Divides a sum over the new server's paths by the same sum over the baseline's: 960 bytes
      // against 1000 gives 0.96.
      auto ratio = [&](double (*of)(const PathFigures&)) {
        return Ratio(Sum(*now, of), Sum(base, of));
      };
      text += fmt::format("bytes_ratio_{}: {:.2f} (goal <= 0.96)\n", label,
                          ratio([](const PathFigures& p) { return double(p.wire_bytes); }));
      text += fmt::format("cpu_ratio_{}: {:.2f} (goal <= 0.85)\n", label,
                          ratio([](const PathFigures& p) { return p.server_cpu_seconds; }));
      text += fmt::format("wall_ratio_{}: {:.2f} (goal <= 0.7)\n", label,
                          ratio([](const PathFigures& p) { return p.server_seconds; }));
    }
  }
  // Throughput is compared only for the number of devices that the baseline ran: 6000 rows/s
  // against 5000 rows/s gives 1.20.
  if (c.devices_base.devices > 0) {
    for (const DevicesFigures& d : results.devices) {
      if (d.devices == c.devices_base.devices) {
        text += fmt::format("throughput_ratio_{}: {:.2f} (goal >= 1.2)\n", d.devices,
                            Ratio(d.RowsPerSecond(), c.devices_base.RowsPerSecond()));
      }
    }
  }
  return text;
}

// The load line is printed only when load averages were recorded, and the comparison section only
// when the baseline was measured.
std::string Report(const Results& results) {
  std::string text = "máquina: " + results.machine + "\n";
  if (!results.load.empty())
    text += "carga media (1, 5, 15 min): " + results.load + "\n";
  for (const ScaleFigures& s : results.scales)
    text += DescribeScale(s);
  if (!results.devices.empty())
    text += "dispositivos sincronizando a la vez (empresa menor):\n";
  for (const DevicesFigures& d : results.devices)
    text += DescribeDevices(d);
  if (!results.devices_inline.empty())
    text += "sin hilos de compresión (cada conexión comprime sus páginas):\n";
  for (const DevicesFigures& d : results.devices_inline)
    text += DescribeDevices(d);
  if (!results.comparison.empty())
    text += DescribeComparison(results);
  return text + SummaryLines(results);
}

}  // namespace mg::bench
