#pragma once

#include <string>
#include <vector>

#include "bench/sync/measure.h"

namespace mg::bench {

// Everything one run measured.
struct Results {
  std::string machine;
  std::vector<ScaleFigures> scales;     // in the order measured (the first is the smaller)
  std::vector<DevicesFigures> devices;  // in increasing number of devices, 1 first
};

// "<cpu model>, <n> núcleos, <m> GiB" from /proc; what it can read.
std::string DescribeMachine();

// One progress line on standard error, with the time since the program started.
void Progress(const std::string& line);
std::string Seconds(double seconds);

// The lines of one company's paths (rows, bytes, server, floor, ratio) and its memory.
std::string DescribeScale(const ScaleFigures& figures);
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
// above one but the largest (throughput over one device's), errors_ for the largest, and the
// extra memory of the largest company.
std::string Report(const Results& results);

// The summary lines only (the end of Report).
std::string SummaryLines(const Results& results);

}  // namespace mg::bench
