// Request lines, envelopes and the frames after them, read the way a connection thread reads
// them: through RequestIo over a stream that hands out the bytes in small chunks, as a slow or
// hostile network would.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "server/byte_stream.h"
#include "server/request_io.h"
#include "server/wire/envelope.h"

namespace {

class ChunkedStream : public mg::ByteStream {
 public:
  ChunkedStream(std::string input, size_t chunk) : input_(std::move(input)), chunk_(chunk) {}
  size_t ReadSome(char* buffer, size_t capacity) override {
    if (closed_)
      return 0;
    size_t n = std::min({capacity, chunk_, input_.size() - pos_});
    std::copy_n(input_.data() + pos_, n, buffer);
    pos_ += n;
    return n;
  }
  bool Write(std::string_view) override { return !closed_; }
  void Close() override { closed_ = true; }

 private:
  std::string input_;
  size_t pos_ = 0;
  size_t chunk_;
  bool closed_ = false;
};

bool Trimmed(const std::string& text) {
  return text.empty() || (static_cast<unsigned char>(text.front()) > ' ' &&
                          static_cast<unsigned char>(text.back()) > ' ');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const size_t chunk = input.ConsumeIntegralInRange<size_t>(1, 512);
  uint32_t frames_after = input.ConsumeIntegral<uint32_t>();
  ChunkedStream stream(input.ConsumeRemainingBytesAsString(), chunk);
  mg::RequestIo io(stream);

  // One request after another, as long as the connection would stay open.
  for (int request = 0; request < 64; ++request) {
    std::string line;
    if (io.ReadRequestLine(&line) != mg::RequestIo::LineStatus::kLine)
      break;
    FUZZ_CHECK(line.size() <= mg::kMaxRequestLine);
    FUZZ_CHECK(line.find('\n') == std::string::npos);

    std::optional<mg::Envelope> envelope = mg::ParseEnvelope(line);
    if (!envelope)
      break;  // the request fails and the connection is closed
    std::optional<int> version = mg::VersionInterna(envelope->version);
    FUZZ_CHECK(version.has_value() && *version == envelope->version_interna);

    // Two bits per request choose what follows the line: nothing, a plain or a cipher frame.
    const uint32_t kind = frames_after & 3;
    frames_after = (frames_after >> 2) | (frames_after << 30);
    if (kind == 1) {
      std::optional<std::string> payload = io.ReadPlainFrame();
      if (!payload)
        break;
      FUZZ_CHECK(payload->size() <= mg::kMaxInboundFrame);
    } else if (kind == 2) {
      std::optional<std::string> text = io.ReadCipherFrame();
      if (!text)
        break;
      FUZZ_CHECK(Trimmed(*text));
    }
  }
  return 0;
}
