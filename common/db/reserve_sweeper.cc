#include "common/db/reserve_sweeper.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>

#include "common/db/connection.h"
#include "common/db/odbc_connection.h"
#include "common/db/sqlite_pool.h"

namespace mg::db {
namespace {

struct Sweeper {
  std::mutex mutex;
  std::condition_variable wake;
  bool started = false;
  bool sweeping = false;  // some reserve may hold a handle
  uint64_t wakes = 0;     // handles kept since the thread started
};

// Never destroyed: the thread waits on it while the process exits.
Sweeper& TheSweeper() {
  static auto* sweeper = new Sweeper;
  return *sweeper;
}

std::chrono::milliseconds SweepInterval() {
  const long quarter = 250L * ConnectionPoolIdleSeconds();
  return std::chrono::milliseconds(std::clamp(quarter, 250L, 1000L));
}

void Sweep() {
  Sweeper& s = TheSweeper();
  std::unique_lock lock(s.mutex);
  while (true) {
    s.wake.wait(lock, [&] { return s.sweeping; });
    const uint64_t seen = s.wakes;
    lock.unlock();
    std::this_thread::sleep_for(SweepInterval());
    const size_t left = CloseExpiredReserveHandles();
    lock.lock();
    // A handle kept after the look above woke the sweeper again: it is not finished yet.
    if (left == 0 && s.wakes == seen)
      s.sweeping = false;
  }
}

// With the sweeper's lock held.
void StartLocked(Sweeper& s) {
  if (s.started)
    return;
  try {
    std::thread(Sweep).detach();
    s.started = true;
  } catch (const std::system_error&) {
    // No thread to be had: the reserves still close expired handles whenever they are used.
  }
}

}  // namespace

size_t CloseExpiredReserveHandles() {
  return SqlitePool::Instance().CloseExpired() + CloseExpiredOdbcHandles();
}

void StartReserveSweeper() {
  Sweeper& s = TheSweeper();
  std::lock_guard lock(s.mutex);
  StartLocked(s);
}

void WakeReserveSweeper() {
  Sweeper& s = TheSweeper();
  {
    std::lock_guard lock(s.mutex);
    StartLocked(s);
    s.sweeping = true;
    ++s.wakes;
  }
  s.wake.notify_one();
}

}  // namespace mg::db
