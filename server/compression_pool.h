#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/wire/frames.h"
#include "server/wire/pages.h"

namespace mg {

// A few threads shared by every device connection that compress the pages of table answers while
// the connections' own threads read and write the next rows. One device synchronising alone then
// uses a second core; many devices at once never make the pool grow past its threads, and a
// connection whose page is still waiting in the queue when it needs it compresses it itself
// rather than wait, so a busy pool never stalls an answer. Thread-safe.
class CompressionPool {
 public:
  // `threads` workers (0: none; every page is compressed by its own connection), each with its
  // own encoder of `compression`.
  CompressionPool(size_t threads, const FrameCompression& compression);
  // Joins the workers; no answer may still use the pool.
  ~CompressionPool();
  CompressionPool(const CompressionPool&) = delete;
  CompressionPool& operator=(const CompressionPool&) = delete;

  size_t threads() const { return workers_.size(); }

  // One page handed to the pool: queued, taken by a worker or by its owner, then done.
  struct Job;

 private:
  friend class PooledPageCompressor;
  void Post(std::shared_ptr<Job> job);
  void Work(FrameEncoder& encoder);

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::shared_ptr<Job>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// Threads of the server's shared pool: `threads` below 0 means automatic (one less than the
// machine's hardware threads, so that with the connection thread one answer uses every core);
// more than the hardware threads are cut to that many. Takes effect when the shared pool is first
// used; call it at start, before the listeners. Thread-safe.
void SetCompressionThreads(int threads);
// The number of threads `threads` stands for (see SetCompressionThreads).
size_t CompressionThreadsFor(int threads);
// The server's shared pool, created on first use with the threads set by SetCompressionThreads
// and the frame compression of that moment (CurrentFrameCompression). Lives until the process
// ends. Thread-safe.
CompressionPool& SharedCompressionPool();

// The pages of one answer compressed on `pool` while the caller builds the next ones, handed on
// in page order. At most `in_flight` pages are queued or being compressed at once: adding one
// more first waits for the oldest (or compresses it on the caller's thread with `own` while it
// still waits in the queue), so memory holds a few pages, never the answer. Withdraws its queued
// pages and waits for the running ones when destroyed, also half-way through an answer. Used by
// one thread.
class PooledPageCompressor : public PageCompressor {
 public:
  static constexpr size_t kPagesInFlight = 3;

  // `pool` and `own` (the caller's encoder) must outlive this object.
  PooledPageCompressor(CompressionPool& pool, FrameEncoder& own, size_t in_flight = kPagesInFlight);
  ~PooledPageCompressor() override;

  void Add(std::string& page, const EncodedFrameSink& done) override;
  void Finish(const EncodedFrameSink& done) override;

 private:
  // Waits for (or does) the oldest page, hands its frame to `done` and keeps its buffers.
  void Collect(const EncodedFrameSink& done);

  CompressionPool& pool_;
  FrameEncoder& own_;
  size_t in_flight_;
  std::deque<std::shared_ptr<CompressionPool::Job>> pending_;
  std::vector<std::string> spare_texts_;
  std::string frame_;  // a page compressed on the caller's thread when the pool has no thread
};

}  // namespace mg
