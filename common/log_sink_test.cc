/*
 * Tests the logging path with a recording sink and a fixed clock installed in SetUp, so stamped
 * lines have a known text. TearDown restores the standard sink, the real clock and verbose off, so
 * later tests see the defaults.
 */
#include "common/log_sink.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace mg {
namespace {

class RecordingSink : public LogSink {
 public:
  // Returns a copy taken under the lock, so the test can inspect lines while other threads are
  // still writing.
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 protected:
  void Write(const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(text);
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

class FixedClock : public Clock {
 public:
  // Every call returns the same instant, so each stamp is identical and ends in ",042" for its 42
  // milliseconds.
  DateTime Now() const override { return *DateTime::FromParts({2024, 3, 7, 9, 5, 1, 42}); }
};

class LogSinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetClockForTesting(&clock_);
    SetLogSink(sink_);
  }
  void TearDown() override {
    SetLogSink(nullptr);
    SetClockForTesting(nullptr);
    SetVerbose(false);
  }
  FixedClock clock_;
  std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
};

TEST_F(LogSinkTest, VerboseLinesShowOnlyInVerboseMode) {
  SetVerbose(false);
  LogEvent("forced", true);
  LogEvent("hidden", false);
  // Calling LogLine directly also filters unforced lines, so the check in LogLine works without
  // LogEvent.
  sink_->LogLine("hidden too", false);
  SetVerbose(true);
  LogEvent("now shown", false);
  EXPECT_EQ(sink_->Lines(), (std::vector<std::string>{"07/03/2024 09:05:01,042\tforced",
                                                      "07/03/2024 09:05:01,042\tnow shown"}));
}

TEST_F(LogSinkTest, CallbackLogsThroughCurrentSink) {
  DefaultLogCallback()("posted", true);
  ASSERT_EQ(sink_->Lines().size(), 1u);
  EXPECT_EQ(sink_->Lines()[0], "07/03/2024 09:05:01,042\tposted");
}

// Threads keep logging while the sink is replaced: every line reaches one of the two sinks.
TEST_F(LogSinkTest, SinkCanBeReplacedWhileThreadsLog) {
  auto second = std::make_shared<RecordingSink>();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 500; ++i)
        LogEvent("line", true);
    });
  }
  // The swap happens while the threads may still be running, so how lines split between the two
  // sinks varies from run to run.
  SetLogSink(second);
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(CurrentLogSink(), second);
  // Four threads each log 500 forced lines, so the total of 2000 shows no line was lost or written
  // twice.
  EXPECT_EQ(sink_->Lines().size() + second->Lines().size(), 2000u);
}

}  // namespace
}  // namespace mg
