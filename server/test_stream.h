#pragma once

// Test support: a ByteStream over memory and a reader of what the server wrote.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/byte_stream.h"
#include "server/wire/frames.h"

namespace mg::testutil {

// Serves scripted input in chunks of at most `chunk` bytes (as a slow network would), then
// reports the peer gone; keeps everything written.
class ScriptedStream : public ByteStream {
 public:
  explicit ScriptedStream(std::string input, size_t chunk = 1 << 20)
      : input_(std::move(input)), chunk_(chunk) {}
  size_t ReadSome(char* buffer, size_t capacity) override {
    if (closed)
      return 0;
    size_t n = std::min({capacity, chunk_, input_.size() - pos_});
    std::copy_n(input_.data() + pos_, n, buffer);
    pos_ += n;
    return n;
  }
  bool Write(std::string_view bytes) override {
    if (closed)
      return false;
    written.append(bytes);
    return true;
  }
  void Close() override { closed = true; }

  std::string written;
  bool closed = false;

 private:
  std::string input_;
  size_t pos_ = 0;
  size_t chunk_;
};

// Splits what the server wrote into answers: "line:" + text for plain lines (CR LF ended) and
// "frame:" + text for decoded frames; "bad" for bytes that are neither.
inline std::vector<std::string> SplitAnswers(std::string_view out) {
  std::vector<std::string> answers;
  while (!out.empty()) {
    if (out[0] != 0) {  // frames start with the high byte of their length, 0 below 16 MiB
      size_t end = out.find("\r\n");
      if (end == std::string_view::npos)
        return answers.push_back("bad"), answers;
      answers.push_back("line:" + std::string(out.substr(0, end)));
      out.remove_prefix(end + 2);
      continue;
    }
    std::optional<size_t> length = FrameLength(out);
    std::optional<std::string> text;
    if (length && out.size() >= 4 + *length)
      text = DecodeFrame(out.substr(0, 4 + *length));
    if (!text)
      return answers.push_back("bad"), answers;
    answers.push_back("frame:" + *text);
    out.remove_prefix(4 + *length);
  }
  return answers;
}

}  // namespace mg::testutil
