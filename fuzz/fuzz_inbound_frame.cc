// The inbound frame reader fed in arbitrary pieces must agree with the one-shot reading of the
// same bytes, never hold more payload than the length line declared, and never accept a
// declaration above the cap.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <optional>
#include <string>

#include "fuzz/fuzz_check.h"
#include "server/wire/frames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  // A small cap as well as the real one, so the fuzzer reaches the refusal path quickly.
  const size_t cap =
      input.ConsumeBool() ? mg::kMaxInboundFrame : input.ConsumeIntegralInRange<size_t>(0, 4096);
  const size_t chunk = input.ConsumeIntegralInRange<size_t>(1, 64);
  const std::string bytes = input.ConsumeRemainingBytesAsString();

  mg::InboundFrameReader whole(cap);
  const size_t whole_used = whole.Feed(bytes);
  FUZZ_CHECK(whole_used <= bytes.size());

  mg::InboundFrameReader pieces(cap);
  size_t used = 0;
  while (used < bytes.size() && !pieces.done() && !pieces.failed()) {
    const size_t n = std::min(chunk, bytes.size() - used);
    const size_t took = pieces.Feed(std::string_view(bytes).substr(used, n));
    FUZZ_CHECK(took <= n);
    used += took;
    if (took < n)
      break;  // the frame ended (or failed) inside this piece
  }
  FUZZ_CHECK(pieces.state() == whole.state());
  if (whole.state() == mg::InboundFrameReader::State::kPayload) {
    FUZZ_CHECK(whole.PayloadBytesMissing() > 0);
    FUZZ_CHECK(whole.PayloadBytesMissing() <= cap);
  }
  if (whole.done()) {
    FUZZ_CHECK(used == whole_used);
    const std::string a = whole.TakePayload();
    const std::string b = pieces.TakePayload();
    FUZZ_CHECK(a == b);
    FUZZ_CHECK(a.size() <= cap);
    // The payload is exactly the bytes that end the frame.
    FUZZ_CHECK(bytes.compare(whole_used - a.size(), a.size(), a) == 0);
    // A frame built from the payload reads back to it.
    std::optional<std::string> again = mg::ParseInboundFrame(mg::BuildInboundFrame(a));
    FUZZ_CHECK(again.has_value() && *again == a);
  }
  return 0;
}
