#pragma once

#include <string>
#include <vector>

#include "bench/sync/measure.h"

namespace mg::bench {

// The baseline server (BaselineMode) measured in the same run as the new one.
struct Comparison {
  RequestCpu small_new, small_base;       // SYNC_ENDPOINT of the demo's small paths
  RequestCpu demo_new, demo_base;         // whole synchronisations of the demo (one request each)
  std::vector<ScaleFigures> scales_base;  // the large paths, as Results::scales
  DevicesFigures devices_base;            // the most devices at once
  bool empty() const { return small_base.requests == 0 && scales_base.empty(); }
};

// Everything one run measured.
struct Results {
  std::string machine;
  std::string load;                     // the machine's load averages while it ran
  std::vector<ScaleFigures> scales;     // in the order measured (the first is the smaller)
  std::vector<DevicesFigures> devices;  // in increasing number of devices, 1 first
  // The same on a server whose connections compress their own pages (InlineCompressionMode):
  // one device (first), and the numbers of devices that have a scaling_ line.
  std::vector<DevicesFigures> devices_inline;
  Comparison comparison;  // empty when the baseline was not measured
};

// "<cpu model>, <n> núcleos, <m> GiB" from /proc; what it can read.
std::string DescribeMachine();

// One progress line on standard error, with the time since the program started.
void Progress(const std::string& line);
std::string Seconds(double seconds);

// The lines of one company's paths (rows, bytes, server, floor, ratio) and its memory.
std::string DescribeScale(const ScaleFigures& figures);
// The lines of the comparison with the baseline server (CPU per request, bytes, times).
std::string DescribeComparison(const Results& results);
// "1.52 1.31 1.10" from /proc/loadavg.
std::string LoadAverage();
// One line for a number of devices (rows, seconds, rows per second, errors).
std::string DescribeDevices(const DevicesFigures& figures);

// The whole report: the machine, the tables, then the summary lines in their fixed form, one per
// figure, for example
//   sync_ratio_10k: 1.12 (goal <= 1.25)
//   sync_ratio_100k: 1.15 (goal <= 1.25)
//   scaling_10: 1.85 (goal >= 1.7)
//   errors_50: 0 (goal 0)
//   rss_extra_mib_100k: 12.0 (goal < 64)
// sync_ratio_ for every company (its size in thousands), scaling_ for every number of devices
// above one but the largest, errors_ for the largest, and the extra memory of the largest company.
// scaling_ is their rows per second over one device's on the server whose connections compress
// their own pages, where one device's answer runs on one core (with the compression threads one
// device alone already uses part of the second core, and the ratio would measure that instead of
// how the server shares itself among devices); the line then also gives both rates of one device:
//   scaling_10: 1.90 (goal >= 1.7; 133000 rows/s over one device's 70000 without compression
//   threads, 88000 with them)
// Without that measurement it is over one device's of the same server, with no more text.
// With a comparison, then the new server over the baseline:
//   small_request_cpu_ratio: 0.12 (goal <= 0.15; 2.10 ms against 17.50 ms)
//   demo_sync_cpu_ratio: 0.35 (goal <= 0.4)
//   bytes_ratio_100k: 0.95 (goal <= 0.96)
//   cpu_ratio_100k: 0.80 (goal <= 0.85)
//   wall_ratio_100k: 0.60 (goal <= 0.7)
//   throughput_ratio_50: 1.30 (goal >= 1.2)
std::string Report(const Results& results);

// The summary lines only (the end of Report).
std::string SummaryLines(const Results& results);

}  // namespace mg::bench
