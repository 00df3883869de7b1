// Single-row INSERTs of literals, which the stand-in compiles once per shape and runs with the
// literals bound, against the same literals written by INSERT ... SELECT (always the statement's
// own text, read by the T-SQL lexer and then by SQLite's): both must store the same values, or
// fail with the same message. The input chooses each value's form (text from its bytes, a number
// built from its digits, NULL) and its column.

#include <fuzzer/FuzzedDataProvider.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "common/db/tsql/errors.h"
#include "common/db/tsql/session.h"
#include "fuzz/fuzz_check.h"

namespace {

constexpr const char* kColumns[] = {"i", "d", "f", "v", "n", "dt", "b", "t"};
constexpr size_t kCount = sizeof(kColumns) / sizeof(kColumns[0]);

class Base {
 public:
  Base() {
    folder_ = std::filesystem::temp_directory_path() /
              ("mg_fuzz_insert_values_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    sqlite3_open((folder_ / "empresa.db").string().c_str(), &db_);
    sqlite3_exec(db_, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
    session_ = std::make_unique<mg::tsql::Session>(db_, folder_.string(), "empresa");
    for (const char* table : {"por_forma", "por_texto"}) {
      Run(std::string("create table ") + table +
          " (id int identity(1,1) primary key, i int null, d decimal(18,2) null, f float null, "
          "v varchar(20) null, n nvarchar(max) null, dt datetime null, b bit null, t text null)");
    }
  }
  ~Base() {
    session_.reset();
    sqlite3_close_v2(db_);
    std::filesystem::remove_all(folder_);
  }

  // Runs a statement; its error message ("" when it ran), with the table's name taken out.
  std::string Run(const std::string& tsql) {
    try {
      sqlite3_stmt* stmt = session_->Prepare(tsql);
      sqlite3_finalize(stmt);
      return "";
    } catch (const mg::tsql::TsqlError& e) {
      std::string message = e.what();
      for (const char* table : {"por_forma", "por_texto"}) {
        for (size_t at; (at = message.find(table)) != std::string::npos;)
          message.replace(at, std::string(table).size(), "tabla");
      }
      return "error: " + message;
    }
  }

  // The last row of `table`, each column as SQLite stores it (type and value).
  std::string Last(const char* table) {
    std::string sql = "SELECT ";
    for (size_t k = 0; k < kCount; ++k) {
      sql += std::string(k ? " || ' ' || " : "") + "typeof(" + kColumns[k] + ") || ':' || quote(" +
             kColumns[k] + ")";
    }
    sql += std::string(" FROM ") + table + " ORDER BY id DESC LIMIT 1";
    sqlite3_stmt* stmt = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(stmt, 0);
      out = text ? reinterpret_cast<const char*>(text) : "";
    }
    sqlite3_finalize(stmt);
    return out;
  }

  void Clear() {
    Run("delete from por_forma");
    Run("delete from por_texto");
  }

 private:
  std::filesystem::path folder_;
  sqlite3* db_ = nullptr;
  std::unique_ptr<mg::tsql::Session> session_;
};

// A T-SQL literal: text from the input's bytes (quotes doubled, N or not), a number in one of
// the forms T-SQL and SQLite both read (sign, digits, point, exponent), or NULL.
std::string Literal(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
    case 1: {
      std::string value = in.ConsumeRandomLengthString(40);
      std::string out = in.ConsumeBool() ? "N'" : "'";
      for (char c : value)
        out += c == '\'' ? std::string("''") : std::string(1, c);
      return out + "'";
    }
    case 2: {
      auto digits = [&](size_t most) {
        std::string d;
        const size_t n = in.ConsumeIntegralInRange<size_t>(0, most);
        for (size_t k = 0; k < n; ++k)
          d += static_cast<char>('0' + in.ConsumeIntegralInRange(0, 9));
        return d;
      };
      std::string out = in.ConsumeBool() ? "-" : "";
      std::string whole = digits(21);
      std::string fraction = in.ConsumeBool() ? "." + digits(6) : "";
      if (whole.empty() && fraction.size() < 2)
        whole = "0";
      out += whole + fraction;
      if (in.ConsumeBool()) {
        std::string exponent = digits(3);
        out += "e" + std::string(in.ConsumeBool() ? "-" : "") + (exponent.empty() ? "1" : exponent);
      }
      return out;
    }
    default:
      return "NULL";
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Base base;
  static int runs = 0;
  if (++runs % 500 == 0)
    base.Clear();
  FuzzedDataProvider in(data, size);
  std::string columns, values;
  for (size_t k = 0; k < kCount && in.remaining_bytes() > 0; ++k) {
    if (!in.ConsumeBool())
      continue;
    columns += std::string(columns.empty() ? "" : ", ") + kColumns[k];
    values += std::string(values.empty() ? "" : ", ") + Literal(in);
  }
  if (columns.empty())
    return 0;
  const std::string shape =
      base.Run("insert into por_forma (" + columns + ") values (" + values + ")");
  const std::string text = base.Run("insert into por_texto (" + columns + ") select " + values);
  FUZZ_CHECK(shape == text);
  if (shape.empty())
    FUZZ_CHECK(base.Last("por_forma") == base.Last("por_texto"));
  return 0;
}
