#include "server/log_sync.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <string_view>

#include "common/datetime.h"

namespace mg {

void LogLine(const std::string& text, bool force) {
  if (!force && !Verbose())
    return;
  try {
    CurrentLogSink()->LogLine(text, force);
  } catch (...) {
    // A line that cannot be shown must never end a request.
  }
}

TLogSync::TLogSync(std::function<void()> notify, size_t capacity)
    : notify_(std::move(notify)), capacity_(capacity == 0 ? 1 : capacity) {}

void TLogSync::Write(const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (lines_.size() >= capacity_) {
      lines_.pop_front();
      ++dropped_;
    }
    lines_.push_back(text);
  }
  queued_.notify_all();
  if (notify_)
    notify_();
}

size_t TLogSync::Drain(const std::function<void(const std::string&)>& show) {
  std::deque<std::string> lines;
  size_t dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    lines.swap(lines_);
    dropped = dropped_;
    dropped_ = 0;
  }
  // `show` runs without the lock, so a line it logs itself is queued instead of deadlocking.
  if (dropped > 0)
    show("(" + std::to_string(dropped) + " líneas de log omitidas)");
  for (const std::string& line : lines)
    show(line);
  return lines.size() + (dropped > 0 ? 1 : 0);
}

bool TLogSync::WaitForLines(int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return queued_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                          [this] { return !lines_.empty() || dropped_ > 0; });
}

bool StartsWithLogStamp(const std::string& text) {
  static constexpr std::string_view kShape = "dd/dd/dddd dd:dd:dd,ddd\t";
  if (text.size() < kShape.size())
    return false;
  for (size_t i = 0; i < kShape.size(); ++i) {
    bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i])
      return false;
  }
  return true;
}

void StampedStdoutLogSink::Write(const std::string& text) {
  static std::mutex mutex;
  std::string line = StartsWithLogStamp(text) ? text : LogStamp(Now()) + text;
  // A line that ends in its own line break (the connect and disconnect lines) gets no second,
  // unstamped, empty line.
  if (!line.empty() && line.back() == '\n')
    line.pop_back();
  if (!line.empty() && line.back() == '\r')
    line.pop_back();
  line += '\n';
  std::lock_guard<std::mutex> lock(mutex);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace mg
