#include "server/request_io.h"

#include "server/log_sync.h"

namespace mg {
namespace {

constexpr size_t kReadChunk = 64 * 1024;
// A frame buffer up to this size is kept for the next frame (the pages of a long answer reuse
// it); a larger one (a whole table in one frame) is given back once written, so a connection
// that idles after such an answer does not hold its size until the device disconnects.
constexpr size_t kKeptFrameCapacity = 4 << 20;

}  // namespace

RequestIo::RequestIo(ByteStream& stream) : stream_(stream) {}

std::string_view RequestIo::Buffered() const { return std::string_view(buffer_).substr(read_pos_); }

void RequestIo::Consume(size_t n) {
  read_pos_ += n;
  if (read_pos_ == buffer_.size()) {
    buffer_.clear();
    read_pos_ = 0;
  }
}

bool RequestIo::Fill() {
  if (read_pos_ > 0) {
    buffer_.erase(0, read_pos_);
    read_pos_ = 0;
  }
  size_t old_size = buffer_.size();
  buffer_.resize(old_size + kReadChunk);
  size_t got = stream_.ReadSome(buffer_.data() + old_size, kReadChunk);
  buffer_.resize(old_size + got);
  return got > 0;
}

RequestIo::LineStatus RequestIo::ReadRequestLine(std::string* line) {
  while (true) {
    Consume(line_reader_.Feed(Buffered()));
    if (line_reader_.done()) {
      *line = line_reader_.TakeLine();
      return LineStatus::kLine;
    }
    if (line_reader_.failed())
      return LineStatus::kTooLong;
    if (!Fill())
      return LineStatus::kClosed;
  }
}

std::optional<std::string> RequestIo::ReadPlainFrame() {
  frame_reader_.Reset();
  while (true) {
    Consume(frame_reader_.Feed(Buffered()));
    if (frame_reader_.done())
      return frame_reader_.TakePayload();
    if (frame_reader_.failed() || !Fill())
      return std::nullopt;
  }
}

std::optional<std::string> RequestIo::ReadCipherFrame() {
  std::optional<std::string> payload = ReadPlainFrame();
  if (!payload)
    return std::nullopt;
  return tea_.DecipherText(*payload);
}

bool RequestIo::SendFrame(std::string_view text) {
  if (Verbose())
    LogLine("Enviar: " + std::string(text), false);
  return SendPage(text);
}

bool RequestIo::SendPage(std::string_view text) {
  encoder_.Encode(text, frame_);
  const bool sent = stream_.Write(frame_);
  if (frame_.capacity() > kKeptFrameCapacity)
    std::string().swap(frame_);
  return sent;
}

size_t RequestIo::RetainedBytes() const { return buffer_.capacity() + frame_.capacity(); }

bool RequestIo::SendEncoded(std::string_view frame) { return stream_.Write(frame); }

bool RequestIo::SendLine(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  return stream_.Write(line);
}

}  // namespace mg
