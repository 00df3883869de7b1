/*
 * Tests RequestIo against a ScriptedStream, which hands out its input in chunks of a chosen size
 * and records what is written. Reads are checked at several chunk sizes, so line and frame
 * boundaries fall inside chunks. Writes are split back into answers with SplitAnswers, and a
 * capturing log sink shows which sends are logged. The last test watches RetainedBytes to see
 * which frame buffers stay with the connection.
 */
#include "server/request_io.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/log_sink.h"
#include "server/test_stream.h"
#include "server/wire/frames.h"
#include "server/wire/tea.h"

namespace mg {
namespace {

using testutil::ScriptedStream;

// Log sink that keeps each written text, so a test can compare exactly what was logged.
class CapturingSink : public LogSink {
 public:
  std::vector<std::string> lines;

 protected:
  void Write(const std::string& text) override { lines.push_back(text); }
};

TEST(RequestIoTest, ReadsLinesAndFramesWhateverTheChunking) {
  std::string secret = TTea().EncipherText("select 1");
  std::string input = "{\"comando\":\"A\"}\r\n" + BuildInboundFrame("token") +
                      BuildInboundFrame(secret) + "0\n" + "abc\n" + "{\"comando\":\"B\"}\n";
  // Chunk 1 splits every line and length line across reads; the whole input as one chunk leaves
  // every later request already buffered after the first line is read.
  for (size_t chunk : {size_t{1}, size_t{3}, size_t{7}, input.size()}) {
    SCOPED_TRACE("chunk " + std::to_string(chunk));
    ScriptedStream stream(input, chunk);
    RequestIo io(stream);
    std::string line;
    ASSERT_EQ(io.ReadRequestLine(&line), RequestIo::LineStatus::kLine);
    EXPECT_EQ(line, "{\"comando\":\"A\"}");
    EXPECT_EQ(io.ReadPlainFrame(), "token");
    EXPECT_EQ(io.ReadCipherFrame(), "select 1");
    EXPECT_EQ(io.ReadPlainFrame(), "");  // length 0
    EXPECT_EQ(io.ReadPlainFrame(), "");  // a length that is not a number
    ASSERT_EQ(io.ReadRequestLine(&line), RequestIo::LineStatus::kLine);
    EXPECT_EQ(line, "{\"comando\":\"B\"}");
    // After the second request no bytes are left and the stream yields nothing more, so Fill fails
    // and the read reports kClosed.
    EXPECT_EQ(io.ReadRequestLine(&line), RequestIo::LineStatus::kClosed);
  }
}

TEST(RequestIoTest, FailsOnTruncatedOversizedOrTooLongInput) {
  {
    // The length line declares 10 bytes but only 3 follow before the stream ends, so the frame
    // read fails inside the payload.
    ScriptedStream stream("10\nabc", 4);
    RequestIo io(stream);
    EXPECT_EQ(io.ReadPlainFrame(), std::nullopt) << "peer gone inside the payload";
  }
  {
    ScriptedStream stream(std::to_string(kMaxInboundFrame + 1) + "\nabc", 64);
    RequestIo io(stream);
    EXPECT_EQ(io.ReadPlainFrame(), std::nullopt) << "declared length above the cap";
  }
  {
    // One byte past kMaxRequestLine gives kTooLong, while the next case, exactly kMaxRequestLine
    // bytes, still reads as a whole line.
    ScriptedStream stream(std::string(kMaxRequestLine + 1, 'x') + "\n", 4096);
    RequestIo io(stream);
    std::string line;
    EXPECT_EQ(io.ReadRequestLine(&line), RequestIo::LineStatus::kTooLong);
  }
  {
    ScriptedStream stream(std::string(kMaxRequestLine, 'x') + "\n", 4096);
    RequestIo io(stream);
    std::string line;
    EXPECT_EQ(io.ReadRequestLine(&line), RequestIo::LineStatus::kLine) << "exactly at the limit";
    EXPECT_EQ(line.size(), kMaxRequestLine);
  }
}

TEST(RequestIoTest, WritesFramesAndLinesAndLogsOnlyAnswerFrames) {
  auto sink = std::make_shared<CapturingSink>();
  SetLogSink(sink);
  // Verbose is on for the first three sends and off for the last, so only the verbose SendFrame
  // may log; SendLine and SendPage log nothing either way.
  SetVerbose(true);
  ScriptedStream stream("", 1);
  RequestIo io(stream);
  ASSERT_TRUE(io.SendLine("LOGIN_OK"));
  ASSERT_TRUE(io.SendFrame("PRUEBA_SERVIDOR_OK"));
  ASSERT_TRUE(io.SendPage("{\"rows\": []}"));
  SetVerbose(false);
  ASSERT_TRUE(io.SendFrame("SQL_JSON_END"));
  SetLogSink(nullptr);

  EXPECT_EQ(testutil::SplitAnswers(stream.written),
            (std::vector<std::string>{"line:LOGIN_OK", "frame:PRUEBA_SERVIDOR_OK",
                                      "frame:{\"rows\": []}", "frame:SQL_JSON_END"}));
  EXPECT_EQ(sink->lines, std::vector<std::string>{"Enviar: PRUEBA_SERVIDOR_OK"});
}

TEST(RequestIoTest, PageBuffersAreReusedAndWholeTableBuffersGivenBack) {
  ScriptedStream stream("", 1);
  RequestIo io(stream);
  std::string page;
  // Builds a page of at least 256 KiB, far below kKeptFrameCapacity (4 MiB), so its frame buffer
  // is kept for the next page.
  for (uint32_t i = 0; page.size() < (256u << 10); ++i)
    page += std::to_string(i * 2654435761u);  // digits that deflate cannot shrink much
  ASSERT_TRUE(io.SendPage(page));
  const size_t kept = io.RetainedBytes();
  EXPECT_GE(kept, page.size() / 2) << "a page's buffer stays for the next page";
  ASSERT_TRUE(io.SendPage(page));
  EXPECT_EQ(io.RetainedBytes(), kept) << "the next page reuses it";

  // A whole table in one frame (the TEMP and XML answers) does not stay with the connection.
  ASSERT_TRUE(io.SendPage(std::string(16 << 20, 'x')));
  EXPECT_LT(io.RetainedBytes(), size_t{1} << 20);
  // All three pages reached the stream as separate frames, whether or not their buffers were kept.
  EXPECT_EQ(testutil::SplitAnswers(stream.written).size(), 3u);
}

}  // namespace
}  // namespace mg
