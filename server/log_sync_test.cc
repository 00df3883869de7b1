/*
 * Checks TLogSync through the global log sink: LogLine from several threads goes into the queue
 * without any drain running, and Drain later hands the lines back. It also covers the verbose
 * filter, the notify callback, the capacity limit with its dropped-lines line, WaitForLines before
 * and after a drain, and the exact shape StartsWithLogStamp accepts.
 */
#include "server/log_sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace mg {
namespace {

TEST(TLogSyncTest, ConnectionThreadsNeverWaitForTheMainThread) {
  auto sync = std::make_shared<TLogSync>();
  SetLogSink(sync);
  // The "main thread" is busy waiting for the connection threads to end, as it does when the
  // listener restarts: logging must not block them.
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 100; ++i)
        LogLine("hilo " + std::to_string(t) + " " + std::to_string(i), true);
    });
  }
  for (auto& thread : threads)
    thread.join();
  // Uninstalling the sink leaves the queued lines in `sync`, which the test still holds, so Drain
  // below still sees all 400.
  SetLogSink(nullptr);

  std::vector<std::string> shown;
  // 4 threads times 100 lines stays under the default capacity of 10000, so nothing is dropped and
  // no dropped-lines line is added to the count.
  EXPECT_EQ(sync->Drain([&](const std::string& line) { shown.push_back(line); }), 400u);
  ASSERT_EQ(shown.size(), 400u);
  // Each thread's lines arrive in the order it logged them.
  std::vector<int> next(4, 0);
  for (const std::string& line : shown) {
    // Index 5 is the character right after "hilo ", which is the thread number; this works because
    // t is a single digit from 0 to 3.
    int t = line[5] - '0';
    EXPECT_EQ(line, "hilo " + std::to_string(t) + " " + std::to_string(next[t]++));
  }
}

TEST(TLogSyncTest, HonoursVerboseAndReportsDroppedLines) {
  std::atomic<int> notified{0};
  auto sync = std::make_shared<TLogSync>([&] { ++notified; }, 3);
  SetLogSink(sync);
  SetVerbose(false);
  LogLine("oculta", false);
  for (int i = 1; i <= 5; ++i)
    LogLine("linea " + std::to_string(i), true);
  SetLogSink(nullptr);
  EXPECT_EQ(notified.load(), 5);
  // A zero timeout still returns true here, because the wait predicate already holds before any
  // waiting.
  EXPECT_TRUE(sync->WaitForLines(0));

  std::vector<std::string> shown;
  sync->Drain([&](const std::string& line) { shown.push_back(line); });
  EXPECT_EQ(shown, (std::vector<std::string>{"(2 líneas de log omitidas)", "linea 3", "linea 4",
                                             "linea 5"}));
  // Drain emptied the queue and reset the dropped count, so the predicate stays false and the 10
  // ms wait times out.
  EXPECT_FALSE(sync->WaitForLines(10));
}

TEST(LogStampTest, RecognisesOnlyACompleteStamp) {
  const struct {
    const char* text;
    bool stamped;
  } cases[] = {
      {"31/01/2024 17:05:03,250\tRecibido:", true},     {"31/01/2024 17:05:03,250\t", true},
      {"31/01/2024 17:05:03,250 Recibido:", false},     {"31/01/2024 17:05:03\tRecibido:", false},
      {"17:05:03 Conectado desde: \"1.2.3.4\"", false}, {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StartsWithLogStamp(c.text), c.stamped);
  }
  // Ties the check to LogStamp itself, so a change to the stamp format that the check cannot
  // follow fails here.
  EXPECT_TRUE(StartsWithLogStamp(LogStamp(Now()) + "x"));
}

}  // namespace
}  // namespace mg
