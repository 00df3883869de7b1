/*
 * Measures, in this process, the two steps the server cannot avoid for a table answer: stepping
 * the endpoint's statement through the T-SQL session on SQLite, and raw deflate of the answer
 * texts with zlib or libdeflate. Each reports elapsed and calling-thread CPU time from a Stopwatch
 * started after setup, so opening the database or allocating a compressor is not counted.
 */
#include "bench/sync/floor.h"

#include <libdeflate.h>
#include <sqlite3.h>
#include <zlib.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <new>
#include <stdexcept>

#include "common/db/tsql/session.h"

namespace mg::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Elapsed and CPU time from a start point.
class Stopwatch {
 public:
  Stopwatch() : wall_(Clock::now()), cpu_(ThreadCpu()) {}
  Timing Elapsed() const {
    return {std::chrono::duration<double>(Clock::now() - wall_).count(), ThreadCpu() - cpu_};
  }

 private:
  // Thread CPU time, since each measured step runs on the calling thread.
  static double ThreadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
  }
  Clock::time_point wall_;
  double cpu_;
};

struct CloseDb {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};

}  // namespace

StepResult StepStatement(const std::string& folder, const std::string& database,
                         const std::string& sql) {
  sqlite3* raw = nullptr;
  const std::string path = folder + "/" + database + ".db";
  // No create flag: a missing file fails instead of becoming an empty database.
  const int opened = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  // Owned before the check, since SQLite can hand back a handle on a failed open, and that handle
  // still has to be closed.
  std::unique_ptr<sqlite3, CloseDb> db(raw);
  if (opened != SQLITE_OK)
    throw std::runtime_error("no se puede abrir " + path);
  StepResult result;
  {
    tsql::Session session(db.get(), folder, database);
    const Stopwatch watch;
    sqlite3_stmt* stmt = session.Prepare(sql);
    if (stmt == nullptr)
      throw std::runtime_error("la sentencia no devuelve filas: " + sql);
    const int columns = sqlite3_column_count(stmt);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      for (int c = 0; c < columns; ++c)
        sqlite3_column_text(stmt, c);
      ++result.rows;
    }
    sqlite3_finalize(stmt);
    // Assigns only the Timing part, keeping rows; a failed step is still timed before it throws.
    static_cast<Timing&>(result) = watch.Elapsed();
    if (rc != SQLITE_DONE)
      throw std::runtime_error(sqlite3_errmsg(db.get()));
  }
  return result;
}

Timing DeflateTexts(const std::vector<std::string>& texts, const FrameCompression& compression) {
  std::string out;
  if (compression.engine == DeflateEngine::kLibdeflate) {
    std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
        libdeflate_alloc_compressor(compression.level), libdeflate_free_compressor);
    if (!compressor)
      throw std::bad_alloc();
    const Stopwatch watch;
    for (const std::string& text : texts) {
      // Sized to the bound so compression never runs short; the compressed bytes are thrown away,
      // since only the time matters.
      out.resize(libdeflate_deflate_compress_bound(compressor.get(), text.size()));
      libdeflate_deflate_compress(compressor.get(), text.data(), text.size(), out.data(),
                                  out.size());
    }
    return watch.Elapsed();
  }
  z_stream z{};
  // -MAX_WBITS selects raw deflate, without zlib header or trailer, like the libdeflate path.
  if (deflateInit2(&z, compression.level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::bad_alloc();
  }
  const Stopwatch watch;
  for (const std::string& text : texts) {
    // One state serves every text, reset so that each text is compressed on its own.
    deflateReset(&z);
    out.resize(deflateBound(&z, static_cast<uLong>(text.size())));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
  }
  const Timing timing = watch.Elapsed();
  deflateEnd(&z);
  return timing;
}

}  // namespace mg::bench
