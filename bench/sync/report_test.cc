// The bench's summary lines are compared across runs and machines by text, so their form is a
// contract; the memory figures come from /proc status text.

#include "bench/sync/report.h"

#include <gtest/gtest.h>

#include "bench/sync/child_server.h"

namespace mg::bench {
namespace {

PathFigures Path(double server, double step, double deflate) {
  PathFigures p;
  p.path = "/x";
  p.server_seconds = server;
  p.step_seconds = step;
  p.deflate_seconds = deflate;
  return p;
}

DevicesFigures Devices(int devices, size_t rows, double seconds, int errors) {
  DevicesFigures d;
  d.devices = devices;
  d.rows = rows;
  d.seconds = seconds;
  d.errors = errors;
  return d;
}

TEST(SyncBenchReportTest, SummaryLinesHaveTheirFixedForm) {
  Results results;
  ScaleFigures small;
  small.scale = 10000;
  // Ratio over the sums, not an average of the paths' ratios: (1 + 3) / (1 + 2) = 1.33.
  small.paths = {Path(1.0, 0.5, 0.5), Path(3.0, 0.5, 1.5)};
  ScaleFigures large;
  large.scale = 100000;
  large.paths = {Path(2.2, 1.0, 1.0)};
  large.idle_kib = 10 * 1024;
  large.peak_kib = 30 * 1024 + 512;
  results.scales = {small, large};
  results.devices = {Devices(1, 1000, 1.0, 0), Devices(10, 10000, 5.0, 0),
                     Devices(50, 40000, 25.0, 3)};
  EXPECT_EQ(SummaryLines(results),
            "sync_ratio_10k: 1.33 (goal <= 1.25)\n"
            "sync_ratio_100k: 1.10 (goal <= 1.25)\n"
            "scaling_10: 2.00 (goal >= 1.7)\n"
            "errors_50: 3 (goal 0)\n"
            "rss_extra_mib_100k: 20.5 (goal < 64)\n");
  // The report ends with them, after the tables.
  const std::string report = Report(results);
  EXPECT_TRUE(report.ends_with(SummaryLines(results)));
}

TEST(SyncBenchReportTest, ScalingIsOverOneDeviceCompressingItsOwnPages) {
  // With the compression threads one device alone uses more than a core, so the unit of scaling
  // is one device on the server without them; the pipelined rate is only shown beside it.
  Results results;
  results.devices = {Devices(1, 880, 1.0, 0), Devices(10, 13300, 10.0, 0),
                     Devices(50, 60000, 50.0, 0)};
  results.devices_inline = {Devices(1, 1400, 2.0, 0), Devices(10, 12000, 10.0, 0)};
  const std::string lines = SummaryLines(results);
  EXPECT_EQ(lines,
            "scaling_10: 1.90 (goal >= 1.7; 1330 rows/s over one device's 700 without compression "
            "threads, 880 with them)\n"
            "errors_50: 0 (goal 0)\n");
  // Both measurements are in the report's tables, the server without threads after the other.
  const std::string report = Report(results);
  const size_t shipped = report.find(DescribeDevices(results.devices[0]));
  const size_t inline_one = report.find(
      "sin hilos de compresión (cada conexión comprime sus "
      "páginas):\n" +
      DescribeDevices(results.devices_inline[0]) + DescribeDevices(results.devices_inline[1]));
  ASSERT_NE(shipped, std::string::npos) << report;
  ASSERT_NE(inline_one, std::string::npos) << report;
  EXPECT_LT(shipped, inline_one);
  EXPECT_TRUE(report.ends_with(lines));
}

TEST(SyncBenchReportTest, ComparisonLinesFollowTheOthers) {
  Results results;
  ScaleFigures large;
  large.scale = 100000;
  large.paths = {Path(2.0, 1.0, 1.0), Path(1.0, 0.5, 0.5)};
  large.paths[0].wire_bytes = 900;
  large.paths[0].server_cpu_seconds = 1.5;
  large.paths[1].wire_bytes = 60;
  large.paths[1].server_cpu_seconds = 0.5;
  results.scales = {large};
  results.devices = {Devices(1, 1000, 1.0, 0), Devices(50, 60000, 10.0, 0)};
  Comparison& c = results.comparison;
  c.small_new = {100, 0.2};
  c.small_base = {100, 2.0};
  c.demo_new = {17, 0.15};
  c.demo_base = {17, 0.5};
  ScaleFigures base = large;
  base.paths[0].wire_bytes = 960;
  base.paths[1].wire_bytes = 40;
  base.paths[0].server_seconds = 4.0;
  base.paths[1].server_seconds = 1.0;
  base.paths[0].server_cpu_seconds = 2.0;
  base.paths[1].server_cpu_seconds = 0.5;
  c.scales_base = {base};
  c.devices_base = Devices(50, 60000, 12.0, 0);
  const std::string lines = SummaryLines(results);
  EXPECT_TRUE(
      lines.ends_with("rss_extra_mib_100k: 0.0 (goal < 64)\n"
                      "small_request_cpu_ratio: 0.10 (goal <= 0.15; 2.00 ms against 20.00 ms)\n"
                      "demo_sync_cpu_ratio: 0.30 (goal <= 0.4)\n"
                      "bytes_ratio_100k: 0.96 (goal <= 0.96)\n"
                      "cpu_ratio_100k: 0.80 (goal <= 0.85)\n"
                      "wall_ratio_100k: 0.60 (goal <= 0.7)\n"
                      "throughput_ratio_50: 1.20 (goal >= 1.2)\n"))
      << lines;
  EXPECT_TRUE(Report(results).ends_with(lines));
}

TEST(SyncBenchReportTest, StatusValuesAreReadByTheirExactName) {
  const std::string status =
      "Name:\tmobilegate\nVmPeak:\t  300000 kB\nVmHWM:\t   41234 kB\nVmRSS:\t   20480 kB\n";
  struct Case {
    const char* field;
    std::optional<int64_t> kib;
  } cases[] = {{"VmRSS", 20480},
               {"VmHWM", 41234},
               {"Vm", std::nullopt},
               {"VmSwap", std::nullopt},
               {"Name", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(ReadStatusKib(status, c.field), c.kib);
  }
}

TEST(SyncBenchReportTest, CpuTimeIsCountedAfterTheCommandName) {
  // The command name may hold blanks and parentheses; utime and stime are the 14th and 15th
  // fields of the whole line.
  const std::string stat =
      "4242 (mobile (gate)) S 1 4242 4242 0 -1 4194560 500 0 0 0 250 130 0 0 20 0 7 0 100";
  EXPECT_EQ(ReadStatCpuSeconds(stat, 100), 3.8);
  EXPECT_EQ(ReadStatCpuSeconds("4242 (x) S 1 2", 100), std::nullopt);
  EXPECT_EQ(ReadStatCpuSeconds("garbage", 100), std::nullopt);
}

}  // namespace
}  // namespace mg::bench
