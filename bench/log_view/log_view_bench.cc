// log_view_bench: what the window's log costs the threads that log. 10 threads log 100,000 lines
// (stamped, forced) through the window's hand-over into the log view (offscreen), until the last
// line is shown, against the same lines through the headless sink into /dev/null, in one run.
// Prints
//   log_view_ratio: window time / headless time (goal <= 2)
//   log_view_max_wait_ms: the longest a single logging call took in the window run (no goal)
// Each figure is the median of --repeat runs (default 3).
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/log_sink.h"
#include "gui/log_view.h"
#include "gui/widgets/app_look.h"
#include "server/log_sync.h"

namespace mg::gui {
namespace {

constexpr int kThreads = 10;
constexpr int kLinesPerThread = 10'000;

using Clock = std::chrono::steady_clock;

struct WindowRun {
  double seconds;
  double longest_ms;
};

WindowRun RunWindow(LogView& view) {
  view.Clear();
  size_t shown = 0;
  LogPump pump([&](const QStringList& lines) { view.AppendLines(lines); });
  SetLogSink(pump.Sink());
  std::atomic<int> done{0};
  std::atomic<int64_t> longest_us{0};
  std::vector<std::thread> threads;
  QElapsedTimer timer;
  timer.start();
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &done, &longest_us] {
      std::string prefix = "Conexión " + std::to_string(t) + " - Comando: SYNC_ENDPOINT línea ";
      for (int i = 0; i < kLinesPerThread; ++i) {
        auto start = Clock::now();
        LogEvent(prefix + std::to_string(i), true);
        int64_t took =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
        int64_t seen = longest_us.load();
        while (took > seen && !longest_us.compare_exchange_weak(seen, took)) {
        }
      }
      ++done;
    });
  }
  // The main thread shows lines as they come, as the window's event loop does.
  while (true) {
    bool writers_done = done.load() == kThreads;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    shown += pump.DrainNow();
    if (writers_done && pump.DrainNow() == 0)
      break;
  }
  double seconds = timer.nsecsElapsed() / 1e9;
  for (std::thread& thread : threads)
    thread.join();
  SetLogSink(nullptr);
  if (view.LineCount() < kThreads * kLinesPerThread - 1)
    std::cerr << "aviso: la vista muestra " << view.LineCount() << " líneas\n";
  return {seconds, longest_us.load() / 1000.0};
}

double RunHeadless() {
  // Standard output goes to /dev/null for the run.
  std::fflush(stdout);
  int saved = dup(STDOUT_FILENO);
  int null = open("/dev/null", O_WRONLY);
  dup2(null, STDOUT_FILENO);
  SetLogSink(std::make_shared<StampedStdoutLogSink>());
  std::vector<std::thread> threads;
  QElapsedTimer timer;
  timer.start();
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      std::string prefix = "Conexión " + std::to_string(t) + " - Comando: SYNC_ENDPOINT línea ";
      for (int i = 0; i < kLinesPerThread; ++i)
        LogEvent(prefix + std::to_string(i), true);
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  std::fflush(stdout);
  double seconds = timer.nsecsElapsed() / 1e9;
  SetLogSink(nullptr);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(null);
  return seconds;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace
}  // namespace mg::gui

int main(int argc, char** argv) {
  int repeat = 3;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--repeat") == 0)
      repeat = std::max(1, std::atoi(argv[i + 1]));
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  mg::gui::ApplyAppLook(app);
  mg::gui::LogView view;
  view.resize(734, 300);
  view.show();
  std::vector<double> ratios, window_s, headless_s, waits;
  for (int r = 0; r < repeat; ++r) {
    double headless = mg::gui::RunHeadless();
    mg::gui::WindowRun window = mg::gui::RunWindow(view);
    headless_s.push_back(headless);
    window_s.push_back(window.seconds);
    ratios.push_back(window.seconds / headless);
    waits.push_back(window.longest_ms);
  }
  std::printf("10 hilos x 10000 líneas: ventana %.3f s, sin ventanas (/dev/null) %.3f s\n",
              mg::gui::Median(window_s), mg::gui::Median(headless_s));
  std::printf("log_view_ratio: %.2f (goal <= 2)\n", mg::gui::Median(ratios));
  std::printf("log_view_max_wait_ms: %.2f (no goal)\n", mg::gui::Median(waits));
  return 0;
}
