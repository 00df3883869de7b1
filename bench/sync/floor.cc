#include "bench/sync/floor.h"

#include <sqlite3.h>
#include <zlib.h>

#include <chrono>
#include <memory>
#include <new>
#include <stdexcept>

#include "common/db/tsql/session.h"

namespace mg::bench {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct CloseDb {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};

}  // namespace

StepResult StepStatement(const std::string& folder, const std::string& database,
                         const std::string& sql) {
  sqlite3* raw = nullptr;
  const std::string path = folder + "/" + database + ".db";
  const int opened = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  std::unique_ptr<sqlite3, CloseDb> db(raw);
  if (opened != SQLITE_OK) throw std::runtime_error("no se puede abrir " + path);
  StepResult result;
  {
    tsql::Session session(db.get(), folder, database);
    const Clock::time_point start = Clock::now();
    sqlite3_stmt* stmt = session.Prepare(sql);
    if (stmt == nullptr) throw std::runtime_error("la sentencia no devuelve filas: " + sql);
    const int columns = sqlite3_column_count(stmt);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      for (int c = 0; c < columns; ++c) sqlite3_column_text(stmt, c);
      ++result.rows;
    }
    sqlite3_finalize(stmt);
    result.seconds = SecondsSince(start);
    if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db.get()));
  }
  return result;
}

double DeflateSeconds(const std::vector<std::string>& texts) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw std::bad_alloc();
  }
  std::string out;
  const Clock::time_point start = Clock::now();
  for (const std::string& text : texts) {
    deflateReset(&z);
    out.resize(deflateBound(&z, static_cast<uLong>(text.size())));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
  }
  const double seconds = SecondsSince(start);
  deflateEnd(&z);
  return seconds;
}

}  // namespace mg::bench
