/*
 * Connects to ODBC data sources through the driver manager, runs statements and turns their result
 * columns into typed values. OdbcConnection::Open either takes a kept environment and connection
 * pair from a process-wide pool keyed by connection string, or allocates and connects new handles.
 * DoExecute and DoRun each allocate a Statement; DoRun hands it to an OdbcCursor, which owns it
 * and fetches one row ahead. Close returns the handles to the pool only when connected, outside a
 * transaction and not marked unclean; otherwise it rolls back, disconnects and frees them. Pool
 * access is guarded by pool_mutex, and disconnects run after that lock is released.
 */
#include "common/db/odbc_connection.h"

#include <sql.h>
#include <sqlext.h>

#include <charconv>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "common/db/reserve_sweeper.h"

namespace mg::db {
namespace {

// The wide calls here reinterpret char16_t buffers as SQLWCHAR, so the build stops wherever the
// two differ in size.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the driver manager must use UTF-16");

// Returns a writable pointer into the string's own buffer. The string must be sized before the
// call and must outlive it, because the driver writes into it up to the length passed.
SQLWCHAR* W(std::u16string& s) { return reinterpret_cast<SQLWCHAR*>(s.data()); }

// "[unixODBC][FreeTDS][SQL Server]Invalid object name 'x'." -> "Invalid object name 'x'."
std::string StripVendorPrefixes(std::string msg) {
  // Each pass removes one leading bracketed tag, so "[A][B]x" becomes "[B]x" and then "x". A
  // message that starts with "[" but holds no "]" is returned as it stands.
  while (!msg.empty() && msg.front() == '[') {
    size_t close = msg.find(']');
    if (close == std::string::npos)
      break;
    msg.erase(0, close + 1);
  }
  return msg;
}

// The diagnostics of a handle, one message per record, joined by a blank.
std::string Diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
  std::string out;
  // Records are numbered from 1. The loop ends at the first record the driver does not return,
  // whether that is SQL_NO_DATA or an error.
  for (SQLSMALLINT rec = 1;; ++rec) {
    SQLWCHAR state[6];
    SQLINTEGER native = 0;
    std::u16string msg(1024, u'\0');
    SQLSMALLINT len = 0;
    SQLRETURN rc = SQLGetDiagRecW(type, handle, rec, state, &native, W(msg),
                                  static_cast<SQLSMALLINT>(msg.size()), &len);
    if (!SQL_SUCCEEDED(rc))
      break;
    // len is in characters and can exceed the buffer when the message was cut. Clamping to size
    // minus one leaves out the terminator slot, so a 1024-character buffer yields at most 1023
    // characters.
    msg.resize(std::min<size_t>(static_cast<size_t>(len), msg.size() - 1));
    std::string text = StripVendorPrefixes(Utf16ToUtf8(msg));
    if (!out.empty())
      out += ' ';
    out += text;
  }
  // The text is never empty, even when the handle has no diagnostic records.
  return out.empty() ? "Error de ODBC sin diagnóstico" : out;
}

void CheckHandle(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle) {
  // SQL_SUCCESS_WITH_INFO and SQL_NO_DATA both pass. Callers that expect SQL_NO_DATA, such as a
  // searched UPDATE that touches no rows or the end of the results, therefore do not throw.
  if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA)
    throw DbError(Diagnostics(type, handle));
}

// Only A-Z are lowered; every other byte, including UTF-8 sequences, is copied unchanged.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

FieldType FieldTypeFromOdbc(int sql_type, size_t size, const std::string& type_name,
                            bool auto_unique) {
  std::string tn = Lower(type_name);
  switch (sql_type) {
    case SQL_CHAR:
    case SQL_WCHAR:
      return FieldType::kFixedChar;
    case SQL_VARCHAR:
    case SQL_WVARCHAR:
      // A size of 0 or above 8000 makes the column a memo. For example, nvarchar(30) stays
      // kString, and a size-0 varchar becomes kMemo.
      return (size == 0 || size > 8000) ? FieldType::kMemo : FieldType::kString;
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
      return FieldType::kMemo;
    case SQL_SMALLINT:
      return FieldType::kSmallInt;
    case SQL_TINYINT:
      return FieldType::kWord;
    case SQL_INTEGER:
      // Only 32-bit integers look at the identity flag; an auto-numbered bigint stays kLargeInt.
      return auto_unique ? FieldType::kAutoInc : FieldType::kInteger;
    case SQL_BIGINT:
      return FieldType::kLargeInt;
    case SQL_BIT:
      return FieldType::kBoolean;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
      // Decimal and numeric columns are told apart only by the lowered type name. Any name
      // containing "money", in any case, gives kCurrency.
      return tn.find("money") != std::string::npos ? FieldType::kCurrency : FieldType::kBcd;
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE:
      return FieldType::kFloat;
    case SQL_TYPE_DATE:
    case SQL_DATE:
      return FieldType::kDate;
    case SQL_TYPE_TIME:
    case SQL_TIME:
    case -154:  // SQL Server's time(n)
      return FieldType::kTime;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
      return FieldType::kDateTime;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
      return FieldType::kBlob;
    case SQL_GUID:
      return FieldType::kGuid;
    default:
      return FieldType::kOther;
  }
}

namespace {

class Statement {
 public:
  // The query timeout is passed in seconds through the pointer-sized attribute argument, and its
  // return code is not checked.
  Statement(SQLHDBC dbc, int timeout) {
    CheckHandle(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h_), SQL_HANDLE_DBC, dbc);
    SQLSetStmtAttr(h_, SQL_ATTR_QUERY_TIMEOUT,
                   reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(timeout)), 0);
  }
  ~Statement() {
    if (h_)
      SQLFreeHandle(SQL_HANDLE_STMT, h_);
  }
  // Copying is deleted so that exactly one owner frees the handle; OdbcCursor holds it through a
  // unique_ptr.
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  SQLHSTMT get() const { return h_; }
  void Check(SQLRETURN rc) const { CheckHandle(rc, SQL_HANDLE_STMT, h_); }

  // Runs a statement text; SQL_NO_DATA (a searched UPDATE that touched nothing) is success.
  void ExecDirect(std::string_view sql) {
#ifdef _WIN32
    // The length is given in UTF-16 code units, so a character outside the Basic Multilingual
    // Plane counts as two.
    std::u16string w = Utf8ToUtf16(sql);
    Check(SQLExecDirectW(h_, W(w), static_cast<SQLINTEGER>(w.size())));
#else
    // The narrow call carries UTF-8 (FreeTDS is told ClientCharset=UTF-8): drivers without wide
    // entry points would otherwise receive the driver manager's lossy UTF-16 narrowing.
    std::string text(sql);
    Check(SQLExecDirect(h_, reinterpret_cast<SQLCHAR*>(text.data()),
                        static_cast<SQLINTEGER>(text.size())));
#endif
  }

 private:
  SQLHSTMT h_ = SQL_NULL_HSTMT;
};

class OdbcCursor : public RowCursor {
 public:
  // Describe must run before Next, because Next sizes row_ and chooses each column's reader from
  // fields_. Calling Next here makes the first row, or Eof, ready as soon as the cursor exists.
  explicit OdbcCursor(std::unique_ptr<Statement> stmt) : stmt_(std::move(stmt)) {
    Describe();
    Next();
  }
  const Fields& fields() const override { return fields_; }
  // There is no bounds check. i must be below fields().size(), and a row must have been fetched,
  // since row_ stays empty otherwise.
  const Variant& Value(size_t i) const override { return row_[i]; }
  bool Eof() const override { return eof_; }
  void Next() override {
    // Once SQL_NO_DATA has been seen, SQLFetch is never called again.
    if (eof_)
      return;
    SQLRETURN rc = SQLFetch(stmt_->get());
    if (rc == SQL_NO_DATA) {
      eof_ = true;
      return;
    }
    stmt_->Check(rc);
    // Columns are read in ascending order, 1 to n, which is the order SQLGetData accepts from
    // every driver.
    row_.resize(fields_.size());
    for (size_t i = 0; i < fields_.size(); ++i)
      row_[i] = Read(static_cast<SQLUSMALLINT>(i + 1));
  }

 private:
  void Describe() {
    SQLSMALLINT n = 0;
    stmt_->Check(SQLNumResultCols(stmt_->get(), &n));
    for (SQLUSMALLINT c = 1; c <= n; ++c) {
      std::u16string name(256, u'\0');
      SQLSMALLINT name_len = 0, sql_type = 0, digits = 0, nullable = 0;
      SQLULEN size = 0;
      stmt_->Check(SQLDescribeColW(stmt_->get(), c, W(name), 256, &name_len, &sql_type, &size,
                                   &digits, &nullable));
      // name_len counts characters. Clamping to 255 keeps the name inside the 256-slot buffer when
      // the driver had to cut it.
      name.resize(std::min<size_t>(static_cast<size_t>(name_len), 255));
      std::u16string tname(128, u'\0');
      SQLSMALLINT tlen = 0;
      // This call's buffer length is in bytes (128 * 2), and tlen comes back in bytes, hence the
      // halving below. The result is not checked: on failure tlen stays 0 and the type name is
      // empty.
      SQLColAttributeW(stmt_->get(), c, SQL_DESC_TYPE_NAME, W(tname), 128 * 2, &tlen, nullptr);
      tname.resize(std::min<size_t>(static_cast<size_t>(tlen) / 2, 127));
      SQLLEN auto_unique = 0;
      // If the driver does not answer, auto_unique stays 0 rather than SQL_TRUE, so the column is
      // not treated as auto-numbered.
      SQLColAttributeW(stmt_->get(), c, SQL_DESC_AUTO_UNIQUE_VALUE, nullptr, 0, nullptr,
                       &auto_unique);
      FieldDef f;
      f.name = Utf16ToUtf8(name);
      if (f.name.empty())
        f.name = "Column" + std::to_string(c);
      f.type = FieldTypeFromOdbc(sql_type, size, Utf16ToUtf8(tname), auto_unique == SQL_TRUE);
      // A size is recorded only for character columns (their declared length) and for kBcd (the
      // decimal digits the driver reports). Other types keep FieldDef's default.
      if (f.type == FieldType::kString || f.type == FieldType::kFixedChar) {
        f.size = static_cast<int>(size);
      } else if (f.type == FieldType::kBcd) {
        f.size = digits;
      }
      fields_.Add(std::move(f), true);  // repeated names stay as the query gives them
    }
  }

  // Reads a variable-length value in pieces; false for NULL.
  bool ReadLong(SQLUSMALLINT col, SQLSMALLINT c_type, std::vector<char>* out, size_t unit) {
    out->clear();
    char buf[8192];
    for (;;) {
      SQLLEN ind = 0;
      // Each call returns the next piece of the value. SQL_SUCCESS_WITH_INFO means more remains,
      // SQL_SUCCESS marks the last piece, and SQL_NO_DATA means everything was already read.
      SQLRETURN rc = SQLGetData(stmt_->get(), col, c_type, buf, sizeof buf, &ind);
      if (rc == SQL_NO_DATA)
        break;
      stmt_->Check(rc);
      // A NULL is reported on the first call, before any bytes are appended.
      if (ind == SQL_NULL_DATA)
        return false;
      // Character reads reserve one terminator unit: 1 byte for SQL_C_CHAR and 2 for SQL_C_WCHAR.
      // Binary reads reserve none. A 20000-byte blob therefore arrives as 8192, then 8192, then
      // 3616 bytes.
      size_t room = sizeof buf - (c_type == SQL_C_BINARY ? 0 : unit);  // minus the terminator
      // ind holds the bytes still left before this call. When that is unknown (SQL_NO_TOTAL) or
      // larger than the room, the piece filled the whole room.
      size_t got = (ind == SQL_NO_TOTAL || static_cast<size_t>(ind) > room)
                       ? room
                       : static_cast<size_t>(ind);
      out->insert(out->end(), buf, buf + got);
      if (rc == SQL_SUCCESS)
        break;
    }
    return true;
  }

  Variant Read(SQLUSMALLINT col) {
    FieldType t = fields_[col - 1].type;
    SQLLEN ind = 0;
    std::vector<char> bytes;
    // The value is tried as an exact int64 first, then as a Decimal, and otherwise kept as text.
    // For example, "10.5" makes from_chars stop at ".", so it reaches Decimal::Parse. For
    // booleans, any nonzero integer reads as true.
    if (IsIntegerType(t) || t == FieldType::kBoolean) {
      // Read as text: a driver that types an expression from its first row (the SQLite driver
      // does; SQL Server never) would otherwise cut a later 10.5 to 10 without an error.
      if (!ReadLong(col, SQL_C_CHAR, &bytes, 1))
        return Variant();
      std::string text(bytes.begin(), bytes.end());
      int64_t v = 0;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
      if (ec == std::errc() && end == text.data() + text.size())
        return t == FieldType::kBoolean ? Variant(v != 0) : Variant(v);
      if (auto d = Decimal::Parse(text))
        return Variant(*d);
      return Variant(text);
    }
    if (t == FieldType::kFloat) {
      double v = 0;
      // The double is read directly; the NULL indicator is checked only after Check has accepted
      // the return code.
      stmt_->Check(SQLGetData(stmt_->get(), col, SQL_C_DOUBLE, &v, sizeof v, &ind));
      if (ind == SQL_NULL_DATA)
        return Variant();
      return Variant(v);
    }
    if (t == FieldType::kDate || t == FieldType::kTime || t == FieldType::kDateTime) {
      return ReadDate(col, t);
    }
    if (t == FieldType::kBlob) {
      if (!ReadLong(col, SQL_C_BINARY, &bytes, 1))
        return Variant();
      return Variant(Bytes(bytes.begin(), bytes.end()));
    }
    if (t == FieldType::kBcd || t == FieldType::kCurrency) {
      // Exact: the driver's decimal text, never a float in between.
      if (!ReadLong(col, SQL_C_CHAR, &bytes, 1))
        return Variant();
      std::string text(bytes.begin(), bytes.end());
      // When CoerceToField yields nothing, the driver's text is returned as it came instead of
      // raising.
      if (auto v = CoerceToField(t, Variant(text)))
        return *v;
      return Variant(text);
    }
    // Every other type is read as UTF-16 pieces. The byte count is halved into characters, so an
    // odd trailing byte would be dropped.
    if (!ReadLong(col, SQL_C_WCHAR, &bytes, sizeof(SQLWCHAR)))
      return Variant();
    std::u16string w(bytes.size() / 2, u'\0');
    std::memcpy(w.data(), bytes.data(), w.size() * 2);
    return Variant(Utf16ToUtf8(w));
  }

  Variant ReadDate(SQLUSMALLINT col, FieldType t) {
    // Date, time and timestamp columns are all fetched as a full timestamp structure.
    SQL_TIMESTAMP_STRUCT ts{};
    SQLLEN ind = 0;
    stmt_->Check(SQLGetData(stmt_->get(), col, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &ind));
    if (ind == SQL_NULL_DATA)
      return Variant();
    // fraction is in nanoseconds, so the division yields milliseconds: 123456789 becomes 123.
    DateParts p{ts.year,
                ts.month,
                ts.day,
                ts.hour,
                ts.minute,
                ts.second,
                static_cast<int>(ts.fraction / 1'000'000)};
    // A time value whose year the driver leaves at 0 gets 1899-12-30 as its date, so that
    // FromParts receives a complete date. Every other value keeps the date as read.
    if (t == FieldType::kTime && ts.year == 0)
      p.year = 1899, p.month = 12, p.day = 30;
    auto d = DateTime::FromParts(p);
    if (!d)
      throw DbError("Fecha inválida leída de la base de datos");
    return *CoerceToField(t, Variant(*d));
  }

  std::unique_ptr<Statement> stmt_;
  Fields fields_;
  std::vector<Variant> row_;
  bool eof_ = false;
};

}  // namespace

// --- Kept handles ---

namespace {

// since is set when the pair enters the pool, and TakeExpired compares it with the idle time.
struct IdleHandle {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  std::chrono::steady_clock::time_point since;
};

// The connection belongs to the environment, so the order is disconnect, free the connection, then
// free the environment.
void Release(IdleHandle& h) {
  SQLDisconnect(h.dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, h.dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, h.env);
}

// Whether the driver knows the connection is lost (a driver that cannot tell is taken at its
// word: the first statement then fails as on a lost network).
bool Dead(SQLHDBC dbc) {
  // If the driver does not support the attribute, the call fails and the handle counts as alive.
  SQLUINTEGER dead = SQL_CD_FALSE;
  return SQL_SUCCEEDED(SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
         dead == SQL_CD_TRUE;
}

// pool_mutex guards every access to Pool(). Release and Dead, which call into the driver, always
// run after the lock is dropped.
std::mutex pool_mutex;
std::map<std::string, std::vector<IdleHandle>>& Pool() {
  // The map is allocated once and never deleted, so it is never destroyed during static
  // destruction.
  static auto* pool = new std::map<std::string, std::vector<IdleHandle>>;
  return *pool;
}

// Moves out the handles unused for longer than the idle time (released outside the lock).
void TakeExpired(std::vector<IdleHandle>& out) {
  const auto now = std::chrono::steady_clock::now();
  // The idle time is read on each call, so a changed setting takes effect at the next pool access.
  const auto idle = std::chrono::seconds(ConnectionPoolIdleSeconds());
  auto& pool = Pool();
  for (auto it = pool.begin(); it != pool.end();) {
    auto& v = it->second;
    for (auto h = v.begin(); h != v.end();) {
      // With an idle time of 60 seconds, a handle kept at time 0 leaves at the first pool access
      // at or after 60 seconds.
      if (now - h->since >= idle) {
        out.push_back(*h);
        h = v.erase(h);
      } else {
        ++h;
      }
    }
    // Emptied keys are erased, so the map only holds keys that still have handles.
    it = v.empty() ? pool.erase(it) : std::next(it);
  }
}

std::optional<IdleHandle> TakeIdle(const std::string& key) {
  std::vector<IdleHandle> release;
  std::optional<IdleHandle> found;
  {
    std::lock_guard lock(pool_mutex);
    TakeExpired(release);
    auto it = Pool().find(key);
    if (it != Pool().end() && !it->second.empty()) {
      // back() takes the most recently returned handle.
      found = it->second.back();
      it->second.pop_back();
      if (it->second.empty())
        Pool().erase(it);
    }
  }
  for (auto& h : release)
    Release(h);
  // A handle the driver reports dead is disconnected here, and the caller then opens a new
  // connection.
  if (found && Dead(found->dbc)) {
    Release(*found);
    found.reset();
  }
  return found;
}

void GiveIdle(const std::string& key, IdleHandle h) {
  std::vector<IdleHandle> release;
  bool kept = false;
  {
    std::lock_guard lock(pool_mutex);
    TakeExpired(release);
    auto& v = Pool()[key];
    // ConnectionPoolSize is the limit per key. With a limit of 2 and two handles already kept, a
    // third is disconnected; a limit of 0 keeps nothing.
    const int size = ConnectionPoolSize();
    if (size > 0 && v.size() < static_cast<size_t>(size)) {
      h.since = std::chrono::steady_clock::now();
      v.push_back(h);
      kept = true;
    } else {
      release.push_back(h);
    }
    // Pool()[key] creates an entry even when nothing was kept, so an empty vector is removed again
    // here.
    if (v.empty())
      Pool().erase(key);
  }
  for (auto& r : release)
    Release(r);
  // The reserve sweeper is woken only when a handle actually entered the pool.
  if (kept)
    WakeReserveSweeper();
}

}  // namespace

// The returned count tells the caller whether any kept handle is still left to expire.
size_t CloseExpiredOdbcHandles() {
  std::vector<IdleHandle> release;
  size_t left = 0;
  {
    std::lock_guard lock(pool_mutex);
    TakeExpired(release);
    for (const auto& [key, v] : Pool())
      left += v.size();
  }
  for (auto& h : release)
    Release(h);
  return left;
}

void ClearOdbcPool() {
  std::map<std::string, std::vector<IdleHandle>> all;
  {
    std::lock_guard lock(pool_mutex);
    // The swap empties the shared map under the lock, so the disconnects below run unlocked while
    // other threads already see an empty pool.
    all.swap(Pool());
  }
  for (auto& [key, v] : all) {
    for (auto& h : v)
      Release(h);
  }
}

size_t OdbcPoolIdleCount() {
  std::lock_guard lock(pool_mutex);
  size_t n = 0;
  for (const auto& [key, v] : Pool())
    n += v.size();
  return n;
}

// --- Connection ---

struct OdbcConnection::Handles {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  bool connected = false;
};

OdbcConnection::OdbcConnection(ConnectionParams params)
    : Connection(std::move(params)), h_(std::make_unique<Handles>()) {}

OdbcConnection::~OdbcConnection() { Close(); }

bool OdbcConnection::IsOpen() const { return h_->connected; }

void OdbcConnection::Open() {
  Close();
  // The key adds a read-only marker, so read-only and read-write connections to the same source
  // never share handles.
  key_ = OdbcConnectionString(params_) + (params_.read_only ? "\n(solo lectura)" : "");
  // A pooled handle is reused without connecting again; its login timeout and access mode were set
  // when it was first opened under the same key.
  if (ConnectionPoolSize() > 0) {
    if (auto h = TakeIdle(key_)) {
      h_->env = h->env;
      h_->dbc = h->dbc;
      h_->connected = true;
      return;
    }
  }
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h_->env))) {
    throw DbError("No se pudo iniciar ODBC");
  }
  // The ODBC 3 version must be set on the environment before a connection handle can be allocated
  // from it.
  SQLSetEnvAttr(h_->env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  CheckHandle(SQLAllocHandle(SQL_HANDLE_DBC, h_->env, &h_->dbc), SQL_HANDLE_ENV, h_->env);
  SQLSetConnectAttr(h_->dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(30), 0);
  if (params_.read_only) {
    SQLSetConnectAttr(h_->dbc, SQL_ATTR_ACCESS_MODE,
                      reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_MODE_READ_ONLY)), 0);
  }
  SQLSMALLINT out_len = 0;
#ifdef _WIN32
  std::u16string cs = Utf8ToUtf16(OdbcConnectionString(params_));
  SQLRETURN rc = SQLDriverConnectW(h_->dbc, nullptr, W(cs), static_cast<SQLSMALLINT>(cs.size()),
                                   nullptr, 0, &out_len, SQL_DRIVER_NOPROMPT);
#else
  std::string cs = OdbcConnectionString(params_);
  SQLRETURN rc = SQLDriverConnect(h_->dbc, nullptr, reinterpret_cast<SQLCHAR*>(cs.data()),
                                  static_cast<SQLSMALLINT>(cs.size()), nullptr, 0, &out_len,
                                  SQL_DRIVER_NOPROMPT);
#endif
  // The diagnostics are read before Close, because Close frees the connection handle that holds
  // them.
  if (!SQL_SUCCEEDED(rc)) {
    std::string msg = Diagnostics(SQL_HANDLE_DBC, h_->dbc);
    // connected is still false at this point, so Close neither pools nor disconnects; it only
    // frees the two handles.
    Close();
    throw DbError(msg);
  }
  h_->connected = true;
}

void OdbcConnection::Close() {
  // If GiveIdle throws, execution falls through to the ordinary disconnect below with the same
  // handles.
  if (h_->connected && !in_transaction_ && !unclean_ && ConnectionPoolSize() > 0) {
    try {
      // Resetting *h_ means this object no longer owns the handles it gave to the pool.
      GiveIdle(key_, IdleHandle{h_->env, h_->dbc, {}});
      *h_ = Handles{};
      lost_ = false;
      return;
    } catch (...) {
    }
  }
  // Clearing unclean_ lets the next Open on this object start clean.
  unclean_ = false;
  if (h_->connected) {
    // An open transaction is rolled back first, because in manual-commit mode a driver refuses to
    // disconnect while a transaction is pending.
    if (in_transaction_)
      SQLEndTran(SQL_HANDLE_DBC, h_->dbc, SQL_ROLLBACK);
    SQLDisconnect(h_->dbc);
  }
  if (h_->dbc)
    SQLFreeHandle(SQL_HANDLE_DBC, h_->dbc);
  if (h_->env)
    SQLFreeHandle(SQL_HANDLE_ENV, h_->env);
  *h_ = Handles{};
  in_transaction_ = false;
  lost_ = false;
}

int64_t OdbcConnection::DoExecute(std::string_view sql) {
  if (!h_->connected)
    throw DbError("La conexión no está abierta");
  // Any "#" in the text, even inside a string literal, marks the handle unclean until Close. The
  // flag is never cleared by a later statement.
  unclean_ = unclean_ || sql.find('#') != std::string_view::npos;
  try {
    Statement stmt(h_->dbc, params_.timeout_seconds);
    stmt.ExecDirect(sql);
    // changed stays -1 when no result of the batch reports a count of zero or more.
    int64_t changed = -1;
    // Walk every result of a batch so that errors in later statements surface here. Counts of
    // statements inside triggers arrive before the count of the statement that fired them, so
    // the last count is the text's own.
    for (;;) {
      SQLLEN count = -1;
      if (SQL_SUCCEEDED(SQLRowCount(stmt.get(), &count)) && count >= 0)
        changed = count;
      SQLRETURN rc = SQLMoreResults(stmt.get());
      if (rc == SQL_NO_DATA)
        break;
      stmt.Check(rc);
    }
    return changed;
  } catch (const DbError&) {
    unclean_ = true;
    // This runs before the rethrow, so lost_ is already set by the time the caller catches the
    // error.
    NoteFailureInTransaction();
    throw;
  }
}

std::unique_ptr<RowCursor> OdbcConnection::DoRun(std::string_view sql) {
  if (!h_->connected)
    throw DbError("La conexión no está abierta");
  unclean_ = unclean_ || sql.find('#') != std::string_view::npos;
  try {
    // The statement lives on the heap because the cursor takes it over and keeps it open while
    // rows are read.
    auto stmt = std::make_unique<Statement>(h_->dbc, params_.timeout_seconds);
    stmt->ExecDirect(sql);
    // A batch may start with statements that return no rows: move on to the first result set.
    for (;;) {
      SQLSMALLINT cols = 0;
      stmt->Check(SQLNumResultCols(stmt->get(), &cols));
      if (cols > 0)
        break;
      SQLRETURN rc = SQLMoreResults(stmt->get());
      // DoRun returns nullptr when no statement in the batch returns columns.
      if (rc == SQL_NO_DATA)
        return nullptr;
      stmt->Check(rc);
    }
    return std::make_unique<OdbcCursor>(std::move(stmt));
  } catch (const DbError&) {
    unclean_ = true;
    NoteFailureInTransaction();
    throw;
  }
}

std::optional<int64_t> OdbcConnection::TranCount() {
  try {
    Statement stmt(h_->dbc, params_.timeout_seconds);
    // The query runs on the same connection, so inside a transaction it reads the session's own
    // count.
    stmt.ExecDirect("SELECT @@TRANCOUNT");
    if (!SQL_SUCCEEDED(SQLFetch(stmt.get())))
      return std::nullopt;
    SQLBIGINT v = 0;
    SQLLEN ind = 0;
    if (!SQL_SUCCEEDED(SQLGetData(stmt.get(), 1, SQL_C_SBIGINT, &v, sizeof v, &ind)) ||
        ind == SQL_NULL_DATA) {
      return std::nullopt;
    }
    return static_cast<int64_t>(v);
  } catch (const DbError&) {
    return std::nullopt;  // not SQL Server: the driver knows no @@TRANCOUNT
  }
}

// TranCount() == 0 compares an optional, and nullopt never equals 0, so a driver without
// @@TRANCOUNT never marks the transaction lost.
void OdbcConnection::NoteFailureInTransaction() {
  // A deadlock victim's transaction is rolled back by the server; in the driver's implicit
  // transaction mode the next statement would quietly open a new one, so ask now.
  if (in_transaction_ && !lost_ && TranCount() == 0)
    lost_ = true;
}

bool OdbcConnection::TransactionAlive() {
  if (!h_->connected || !in_transaction_ || lost_)
    return false;
  // value_or(1) counts an unknown answer as one open transaction, that is, alive.
  return TranCount().value_or(1) > 0;
}

void OdbcConnection::DoBeginTransaction() {
  if (!h_->connected)
    throw DbError("La conexión no está abierta");
  if (in_transaction_)
    throw DbError("Ya hay una transacción abierta en la conexión");
  // Turning autocommit off is what starts the transaction. The flags change only after the driver
  // accepts it, so a failure leaves in_transaction_ false.
  CheckHandle(SQLSetConnectAttr(h_->dbc, SQL_ATTR_AUTOCOMMIT,
                                reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
              SQL_HANDLE_DBC, h_->dbc);
  in_transaction_ = true;
  lost_ = false;
}

void OdbcConnection::EndTransaction(bool commit) {
  if (!h_->connected)
    throw DbError("La conexión no está abierta");
  if (!in_transaction_)
    throw DbError("No hay una transacción abierta en la conexión");
  // Whatever ran after the server ended the transaction sits in a new implicit one: it is
  // rolled back, never committed as if it were the whole.
  const bool ended = commit && !TransactionAlive();
  // If commit is asked but the server already ended the transaction, ended is true, a ROLLBACK is
  // sent and kTransactionEnded is raised below. An explicit rollback always sends ROLLBACK.
  SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, h_->dbc, commit && !ended ? SQL_COMMIT : SQL_ROLLBACK);
  // The diagnostics are captured before SQLSetConnectAttr, because a later call on the same handle
  // replaces its diagnostic records.
  std::string error = SQL_SUCCEEDED(rc) ? "" : Diagnostics(SQL_HANDLE_DBC, h_->dbc);
  // The flags are cleared and autocommit restored even after a failure, so the connection always
  // leaves transaction mode.
  in_transaction_ = false;
  lost_ = false;
  SQLSetConnectAttr(h_->dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON),
                    0);
  // A transaction that was ended by the server, or an end that failed, marks the handle unclean,
  // so Close disconnects it instead of keeping it.
  if (ended || !error.empty())
    unclean_ = true;
  // kTransactionEnded is raised in preference to any driver error from the rollback.
  if (ended)
    throw DbError(kTransactionEnded);
  if (!error.empty())
    throw DbError(error);
}

// Both go through EndTransaction, which checks for an open connection and an open transaction
// first.
void OdbcConnection::DoCommit() { EndTransaction(true); }
void OdbcConnection::DoRollback() { EndTransaction(false); }

}  // namespace mg::db
