#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/datetime.h"

namespace mg {

// Verbose mode ("Modo Debug"): when off, only forced log lines are shown. Initialised from the
// VerboseMode key of config.ini, switched at run time by the main window, never saved back.
// Lock-free; safe from any thread.
bool Verbose();
void SetVerbose(bool on);

// Where log lines go: the main window's log view in the GUI, standard output when headless.
// The core never knows which. Implementations must accept calls from several threads at once.
class LogSink {
 public:
  virtual ~LogSink() = default;

  // Shows `text` as one line when `force` is true or verbose mode is on; otherwise does nothing.
  // `text` is shown as given (LogEvent has already put the time in front when it should be).
  void LogLine(const std::string& text, bool force) {
    if (force || Verbose())
      Write(text);
  }

 protected:
  // Appends one line that is to be shown. Called from any thread.
  virtual void Write(const std::string& text) = 0;
};

// Writes each line to standard output, one write per line under a lock. The default sink.
class StdoutLogSink : public LogSink {
 protected:
  void Write(const std::string& text) override;
};

// The sink in use (the standard output sink unless another was installed). Thread-safe; the
// returned pointer keeps the sink alive while the caller uses it.
std::shared_ptr<LogSink> CurrentLogSink();
// Installs a sink for the process; nullptr restores the standard output sink. Thread-safe: lines
// already being written finish on the old sink.
void SetLogSink(std::shared_ptr<LogSink> sink);

// The time stamp of a log line: "dd/mm/yyyy HH:nn:ss,zzz" followed by a TAB.
std::string LogStamp(DateTime when);

// Stamps `text` with the current time (LogStamp) and hands it with `force` to the current sink's
// LogLine. Never raises. Thread-safe.
void LogEvent(std::string_view text, bool force);

// The log callback that request handling and postings receive: (text, force), stamping done by
// the callee's owner. DefaultLogCallback() logs through LogEvent.
using LogCallback = std::function<void(const std::string& text, bool force)>;
LogCallback DefaultLogCallback();

// Kinds of operator messages the core raises (a dialog icon in the GUI).
enum class MessageKind { kInformation, kWarning, kError };

// Where operator messages go: a message box in the GUI, standard error when headless.
// Implementations must accept calls from several threads.
class MessageSink {
 public:
  virtual ~MessageSink() = default;
  // Shows the message and returns once it has been shown (or acknowledged, in the GUI).
  virtual void ShowMessage(MessageKind kind, const std::string& text) = 0;
};

// Writes the text as one line on standard error, under a lock. The kind is not written: the
// texts the core raises already say what they are ("Error: ...").
class StderrMessageSink : public MessageSink {
 public:
  void ShowMessage(MessageKind kind, const std::string& text) override;
};

// The message sink in use (standard error unless another was installed), and its installer
// (nullptr restores standard error). Both thread-safe.
std::shared_ptr<MessageSink> CurrentMessageSink();
void SetMessageSink(std::shared_ptr<MessageSink> sink);

// Shows an operator message through the current message sink. Never raises.
void ShowMessage(MessageKind kind, const std::string& text);

}  // namespace mg
