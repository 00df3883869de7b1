#include "server/compression_pool.h"

#include <algorithm>
#include <atomic>
#include <exception>

namespace mg {

struct CompressionPool::Job {
  enum : int { kQueued, kRunning, kDone };

  // Takes the job for the calling thread; false when a worker or the owner already has it.
  bool Claim() {
    int queued = kQueued;
    return state.compare_exchange_strong(queued, kRunning, std::memory_order_acq_rel);
  }
  // Compresses the page (after Claim) and wakes the owner. The thread that ran it touches nothing
  // of the job but its state once the state says done.
  void Run(FrameEncoder& encoder) {
    try {
      encoder.Encode(text, frame);
    } catch (...) {
      error = std::current_exception();
    }
    MarkDone();
  }
  void MarkDone() {
    state.store(kDone, std::memory_order_release);
    state.notify_all();
  }
  void WaitDone() {
    for (int s; (s = state.load(std::memory_order_acquire)) != kDone;)
      state.wait(s, std::memory_order_acquire);
  }

  std::atomic<int> state{kQueued};
  std::string text;
  std::string frame;
  std::exception_ptr error;
};

CompressionPool::CompressionPool(size_t threads, const FrameCompression& compression) {
  workers_.reserve(threads);
  for (size_t i = 0; i < threads; ++i) {
    // Each worker's compressor is allocated on its own thread, before it takes any page; one
    // that cannot be allocated leaves the pool with fewer workers, never without a way forward
    // (owners compress their own queued pages).
    workers_.emplace_back([this, compression] {
      try {
        FrameEncoder encoder(compression);
        Work(encoder);
      } catch (const std::exception&) {
      }
    });
  }
}

CompressionPool::~CompressionPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (std::thread& t : workers_)
    t.join();
}

void CompressionPool::Post(std::shared_ptr<Job> job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(job));
  }
  ready_.notify_one();
}

void CompressionPool::Work(FrameEncoder& encoder) {
  while (true) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty())
        return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    // Its owner may have taken it back meanwhile (it needed the page first) or left.
    if (job->Claim())
      job->Run(encoder);
  }
}

namespace {

std::atomic<int> g_compression_threads{-1};

}  // namespace

void SetCompressionThreads(int threads) { g_compression_threads = threads; }

size_t CompressionThreadsFor(int threads) {
  const size_t hardware = std::max(1u, std::thread::hardware_concurrency());
  if (threads < 0)
    return hardware - 1;
  return std::min(static_cast<size_t>(threads), hardware);
}

CompressionPool& SharedCompressionPool() {
  // Never destroyed: connection threads may still finish an answer while the process exits, and
  // idle workers hold nothing that needs releasing.
  static CompressionPool* pool = new CompressionPool(
      CompressionThreadsFor(g_compression_threads.load()), CurrentFrameCompression());
  return *pool;
}

PooledPageCompressor::PooledPageCompressor(CompressionPool& pool, FrameEncoder& own,
                                           size_t in_flight)
    : pool_(pool), own_(own), in_flight_(std::max<size_t>(1, in_flight)) {}

PooledPageCompressor::~PooledPageCompressor() {
  for (const auto& job : pending_) {
    if (job->Claim())
      job->MarkDone();
    else
      job->WaitDone();
  }
}

void PooledPageCompressor::Add(std::string& page, const EncodedFrameSink& done) {
  if (pool_.threads() == 0) {
    own_.Encode(page, frame_);
    done(frame_);
    return;
  }
  if (pending_.size() >= in_flight_)
    Collect(done);
  auto job = std::make_shared<CompressionPool::Job>();
  job->text.swap(page);
  if (!spare_texts_.empty()) {
    page.swap(spare_texts_.back());
    spare_texts_.pop_back();
  }
  job->frame.swap(frame_);
  pending_.push_back(job);
  pool_.Post(std::move(job));
}

void PooledPageCompressor::Finish(const EncodedFrameSink& done) {
  while (!pending_.empty())
    Collect(done);
}

void PooledPageCompressor::Collect(const EncodedFrameSink& done) {
  std::shared_ptr<CompressionPool::Job> job = pending_.front();
  pending_.pop_front();
  // Still in the queue: the pool is busy with other answers, so this thread does the work
  // instead of waiting for a worker.
  if (job->Claim())
    job->Run(own_);
  else
    job->WaitDone();
  if (job->error)
    std::rethrow_exception(job->error);
  done(job->frame);
  // The buffers go round: the next page is built in this text and compressed into this frame.
  if (spare_texts_.size() < in_flight_)
    spare_texts_.push_back(std::move(job->text));
  if (frame_.capacity() == 0)
    frame_ = std::move(job->frame);
}

}  // namespace mg
