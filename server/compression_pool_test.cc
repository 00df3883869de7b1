#include "server/compression_pool.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace mg {
namespace {

// A page of rows whose text differs from page to page (so that a frame handed on out of order,
// or twice, shows).
std::string Page(int answer, int n) {
  std::string page = "{\"rows\": [";
  for (int r = 0; r < 200 + (n % 7) * 30; ++r) {
    page += "{\"1\":\"" + std::to_string(answer) + "-" + std::to_string(n) + "-" +
            std::to_string(r * 2654435761u) + "\"},";
  }
  return page + "]}";
}

// The frames of `pages` pages of answer `answer` sent through `compressor`, checking on the way
// that no more than `in_flight` pages are ever held back.
std::vector<std::string> RunAnswer(PageCompressor& compressor, int answer, int pages,
                                   size_t in_flight) {
  std::vector<std::string> frames;
  const EncodedFrameSink keep = [&frames](std::string_view f) { frames.emplace_back(f); };
  std::string page;
  for (int n = 0; n < pages; ++n) {
    page.clear();
    page += Page(answer, n);
    compressor.Add(page, keep);
    EXPECT_GE(frames.size() + in_flight, static_cast<size_t>(n + 1)) << "page " << n;
  }
  compressor.Finish(keep);
  return frames;
}

std::vector<std::string> Expected(int answer, int pages) {
  FrameEncoder encoder;
  std::vector<std::string> frames;
  for (int n = 0; n < pages; ++n)
    frames.push_back(encoder.Encode(Page(answer, n)));
  return frames;
}

TEST(CompressionPoolTest, PagesComeBackInOrderWhateverThePool) {
  for (size_t threads : {0u, 1u, 3u}) {
    SCOPED_TRACE(threads);
    CompressionPool pool(threads, CurrentFrameCompression());
    FrameEncoder own;
    for (size_t in_flight : {1u, 3u}) {
      PooledPageCompressor compressor(pool, own, in_flight);
      EXPECT_EQ(RunAnswer(compressor, 1, 40, in_flight), Expected(1, 40));
    }
    PooledPageCompressor empty(pool, own);
    EXPECT_TRUE(RunAnswer(empty, 1, 0, 3).empty());
  }
}

// Many connections answering at once on a pool of fewer threads: each answer gets exactly its
// own pages, in order.
TEST(CompressionPoolTest, ManyAnswersShareTwoThreads) {
  CompressionPool pool(2, CurrentFrameCompression());
  constexpr int kAnswers = 8;
  std::vector<std::vector<std::string>> got(kAnswers);
  std::vector<std::thread> threads;
  for (int a = 0; a < kAnswers; ++a) {
    threads.emplace_back([&pool, &got, a] {
      FrameEncoder own;
      for (int round = 0; round < 3; ++round) {
        PooledPageCompressor compressor(pool, own);
        got[a] = RunAnswer(compressor, a, 25, PooledPageCompressor::kPagesInFlight);
      }
    });
  }
  for (std::thread& t : threads)
    t.join();
  for (int a = 0; a < kAnswers; ++a) {
    SCOPED_TRACE(a);
    EXPECT_EQ(got[a], Expected(a, 25));
  }
}

// An answer that ends half-way (the device left, the cursor failed) leaves nothing of itself in
// the pool: the next answer on the same pool is whole.
TEST(CompressionPoolTest, AnswerAbandonedHalfWay) {
  CompressionPool pool(1, CurrentFrameCompression());
  FrameEncoder own;
  for (int round = 0; round < 20; ++round) {
    try {
      PooledPageCompressor compressor(pool, own);
      std::string page;
      int handed = 0;
      const EncodedFrameSink fail_on_second = [&handed](std::string_view) {
        if (++handed == 2)
          throw std::runtime_error("conexión perdida");
      };
      for (int n = 0; n < 10; ++n) {
        page = Page(9, n);
        compressor.Add(page, fail_on_second);
      }
      compressor.Finish(fail_on_second);
      ADD_FAILURE() << "the sink's error did not propagate";
    } catch (const std::runtime_error&) {
    }
  }
  PooledPageCompressor compressor(pool, own);
  EXPECT_EQ(RunAnswer(compressor, 2, 12, PooledPageCompressor::kPagesInFlight), Expected(2, 12));
}

TEST(CompressionPoolTest, ThreadsOfTheSetting) {
  const size_t hardware = std::max(1u, std::thread::hardware_concurrency());
  EXPECT_EQ(CompressionThreadsFor(-1), hardware - 1);
  EXPECT_EQ(CompressionThreadsFor(0), 0u);
  EXPECT_EQ(CompressionThreadsFor(1), std::min<size_t>(1, hardware));
  EXPECT_EQ(CompressionThreadsFor(1000), hardware);
}

}  // namespace
}  // namespace mg
