/*
 * Holds the process-wide logging state: a verbose flag, plus the installed log and message sinks,
 * each a shared_ptr guarded by one mutex and created lazily. LogEvent filters by verbosity,
 * prepends the time stamp and hands the line to the current sink's LogLine, which filters again.
 * ShowMessage forwards to the current message sink. Both swallow any exception.
 */
#include "common/log_sink.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace mg {
namespace {

// Relaxed ordering is enough because the flag guards no other data; a reader only needs a recent
// value.
std::atomic<bool> g_verbose{false};

std::mutex g_sinks_mutex;
// Null until first requested or set. CurrentLogSink fills it with the standard output sink under
// g_sinks_mutex.
std::shared_ptr<LogSink> g_log_sink;
std::shared_ptr<MessageSink> g_message_sink;

// Serialises whole lines on the standard streams so that lines of different threads never mix.
std::mutex g_stdout_mutex;
std::mutex g_stderr_mutex;

}  // namespace

bool Verbose() { return g_verbose.load(std::memory_order_relaxed); }
void SetVerbose(bool on) { g_verbose.store(on, std::memory_order_relaxed); }

void StdoutLogSink::Write(const std::string& text) {
  std::lock_guard<std::mutex> lock(g_stdout_mutex);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  // Flushing after every line makes each line appear at once even when standard output is
  // buffered, for example when piped.
  std::fflush(stdout);
}

std::shared_ptr<LogSink> CurrentLogSink() {
  std::lock_guard<std::mutex> lock(g_sinks_mutex);
  if (!g_log_sink)
    g_log_sink = std::make_shared<StdoutLogSink>();
  // Returns a copy of the pointer, so a sink replaced meanwhile by SetLogSink stays alive until
  // this caller drops it.
  return g_log_sink;
}

void SetLogSink(std::shared_ptr<LogSink> sink) {
  std::lock_guard<std::mutex> lock(g_sinks_mutex);
  g_log_sink = sink ? std::move(sink) : std::make_shared<StdoutLogSink>();
}

std::string LogStamp(DateTime when) { return when.Format("dd/mm/yyyy HH:nn:ss,zzz") + "\t"; }

void LogEvent(std::string_view text, bool force) {
  // Returning early skips building the time stamp for a line that would be dropped. LogLine checks
  // again because verbose mode may change in between.
  if (!force && !Verbose())
    return;
  try {
    std::string line = LogStamp(Now());
    line.append(text);
    CurrentLogSink()->LogLine(line, force);
  } catch (...) {
    // A log line that cannot be written must never end a request.
  }
}

LogCallback DefaultLogCallback() {
  return [](const std::string& text, bool force) { LogEvent(text, force); };
}

// The kind is accepted but not used.
void StderrMessageSink::ShowMessage(MessageKind, const std::string& text) {
  std::lock_guard<std::mutex> lock(g_stderr_mutex);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

std::shared_ptr<MessageSink> CurrentMessageSink() {
  std::lock_guard<std::mutex> lock(g_sinks_mutex);
  if (!g_message_sink)
    g_message_sink = std::make_shared<StderrMessageSink>();
  return g_message_sink;
}

void SetMessageSink(std::shared_ptr<MessageSink> sink) {
  std::lock_guard<std::mutex> lock(g_sinks_mutex);
  // A null argument installs a fresh standard error sink, so CurrentMessageSink never returns
  // null.
  g_message_sink = sink ? std::move(sink) : std::make_shared<StderrMessageSink>();
}

void ShowMessage(MessageKind kind, const std::string& text) {
  try {
    CurrentMessageSink()->ShowMessage(kind, text);
  } catch (...) {
    // An operator message that cannot be shown is dropped rather than ending the caller.
  }
}

}  // namespace mg
