#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/db/connection.h"

namespace mg::db {

// SQL Server (or any ODBC source) through the ODBC driver manager (unixODBC here).
//
// Text goes both ways as UTF-16 through the wide ODBC calls, so any Unicode text survives;
// decimal and money columns are fetched as text and parsed exactly into Decimal; dates arrive as
// timestamps. Transactions switch autocommit off until Commit or Rollback. One thread at a time;
// raises DbError with the driver's diagnostics (without the "[vendor][driver]" prefixes).
//
// With a connection pool set (SetConnectionPool), a closed connection's live handle is kept for
// the next connection with the same connection string, under the stand-in's rule: only when no
// transaction was open, no statement failed and no statement named a # table (SQL Server keeps
// those for the session), and only while the driver does not report it dead. The driver
// manager's own pooling is not used: it cannot be told to drop a connection that is not clean.
class OdbcConnection : public Connection {
 public:
  explicit OdbcConnection(ConnectionParams params);
  ~OdbcConnection() override;

  void Open() override;
  void Close() override;
  bool IsOpen() const override;
  bool InTransaction() const override { return in_transaction_; }
  // False after the server ended the transaction: a statement failed inside it and the server
  // then reported no open transaction (a deadlock victim), or @@TRANCOUNT reads 0 now. A driver
  // that cannot answer @@TRANCOUNT (not SQL Server) is taken at its word.
  bool TransactionAlive() override;

 protected:
  int64_t DoExecute(std::string_view sql) override;
  std::unique_ptr<RowCursor> DoRun(std::string_view sql) override;
  void DoBeginTransaction() override;
  // Raises without committing anything when the server ended the transaction underneath.
  void DoCommit() override;
  void DoRollback() override;

 private:
  struct Handles;
  void EndTransaction(bool commit);
  // @@TRANCOUNT as the server reports it; nullopt when the driver cannot tell.
  std::optional<int64_t> TranCount();
  // After a statement failed inside a transaction: remembers whether the server ended it.
  void NoteFailureInTransaction();
  std::unique_ptr<Handles> h_;
  std::string key_;       // connection string (and access mode): which kept handles fit
  bool unclean_ = false;  // a statement failed or named a # table: the handle is not kept
  bool in_transaction_ = false;
  bool lost_ = false;  // the server ended the open transaction by itself
};

// Disconnects every kept ODBC handle (SetConnectionPool with 0; tests). Thread-safe.
void ClearOdbcPool();
// Kept ODBC handles now (tests). Thread-safe.
size_t OdbcPoolIdleCount();
// Disconnects the kept handles idle for longer than the idle time; returns the handles still
// kept (the reserve sweeper). Thread-safe.
size_t CloseExpiredOdbcHandles();

// The ODBC connection string for `params`: the text after "odbc:" as it stands (with
// DATABASE=<database> added when it names no database and one is given), or for a SQL
// Server name "DRIVER={...};SERVER=...;DATABASE=...;UID=...;PWD=..." (Trusted_Connection=Yes
// with Windows authentication). "HOST,PORT" becomes SERVER=HOST;PORT=PORT for FreeTDS and stays
// as it is for other drivers; "HOST\INSTANCE" is passed on. Values are escaped by OdbcValue.
std::string OdbcConnectionString(const ConnectionParams& params);

// A value for an ODBC connection string: as it stands when it holds no special character,
// otherwise in braces with every "}" doubled ("a;b}" -> "{a;b}}}").
std::string OdbcValue(std::string_view value);

// The field type of an ODBC result column: SQL type code, column size, the driver's type name
// ("money" tells currency from decimal) and whether the database numbers it (identity).
FieldType FieldTypeFromOdbc(int sql_type, size_t size, const std::string& type_name,
                            bool auto_unique);

// UTF-8 <-> UTF-16 conversions for the wide ODBC calls (invalid UTF-8 bytes become U+FFFD).
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace mg::db
