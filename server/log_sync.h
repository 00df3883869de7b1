#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "common/log_sink.h"

namespace mg {

// Shows `text` through the current log sink when `force` is true or verbose mode is on
// (the main window's LogLine). Used by request threads for the lines they log unstamped (request
// details, "Enviar: ...", connect and disconnect lines). Never raises; thread-safe.
void LogLine(const std::string& text, bool force);

// The hand-over that lets connection threads log into a window owned by the main thread.
//
// A connection thread's line is queued and the thread goes on at once: it never waits for the
// main thread, so no lock order between the two exists and the hand-over cannot deadlock (the
// main thread may itself be waiting for connection threads to end, as when the listener
// restarts). The main thread takes the lines in arrival order with Drain. `notify` runs on the
// writing thread after each line is queued (the window posts itself an event there); it must not
// block. When the main thread falls behind by more than `capacity` lines, the oldest are dropped
// and a line saying how many were dropped is shown in their place.
//
// Install it with SetLogSink(shared_ptr<TLogSync>). Thread-safe.
class TLogSync : public LogSink {
 public:
  explicit TLogSync(std::function<void()> notify = {}, size_t capacity = 10000);

  // Runs `show` for every queued line, oldest first, on the calling thread (the main thread).
  // Returns the number of lines shown. Lines queued while it runs wait for the next Drain.
  size_t Drain(const std::function<void(const std::string&)>& show);
  // Waits until a line is queued or `timeout_ms` passes; true when lines are waiting.
  bool WaitForLines(int timeout_ms);

 protected:
  void Write(const std::string& text) override;

 private:
  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<std::string> lines_;
  size_t dropped_ = 0;
  std::function<void()> notify_;
  size_t capacity_;
};

// The headless sink: each line on standard output with the time "dd/mm/yyyy HH:nn:ss,zzz" and a
// TAB in front, unless the line already starts with such a stamp (lines logged through LogEvent),
// so every line carries its time exactly once; a line break ending the text is not doubled. One
// write per line under a lock; thread-safe.
class StampedStdoutLogSink : public LogSink {
 protected:
  void Write(const std::string& text) override;
};

// True when `text` starts with a LogStamp ("dd/mm/yyyy HH:nn:ss,zzz" + TAB).
bool StartsWithLogStamp(const std::string& text);

}  // namespace mg
