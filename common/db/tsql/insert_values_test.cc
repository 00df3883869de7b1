// Single-row INSERTs of literals run compiled once per shape, with their literals bound. Every
// row they write must be the row the statement's own text would have written: each case is
// written both ways, through the shape (INSERT ... VALUES) and through the statement's text
// (INSERT ... SELECT of the same literals, which never takes a shape), and the stored values are
// compared as SQLite holds them (type and value).
#include "common/db/tsql/insert_values.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>
#include <string>
#include <vector>

#include "common/db/tsql/errors.h"
#include "common/db/tsql/session.h"
#include "common/db/tsql/test_support.h"

namespace mg::tsql {
namespace {

using testing::Database;
using testing::TempFolder;

constexpr const char* kColumns = "i, d, m, f, v, n, dt, b, c, t";

constexpr const char* kSchema = R"sql(
create table por_forma (id int identity(1,1) primary key, i int null, d decimal(18,2) null,
  m money null, f float null, v varchar(40) null, n nvarchar(40) null, dt datetime null,
  b bit null, c char(3) null, t text null)
create table por_texto (id int identity(1,1) primary key, i int null, d decimal(18,2) null,
  m money null, f float null, v varchar(40) null, n nvarchar(40) null, dt datetime null,
  b bit null, c char(3) null, t text null)
create table clave (k int primary key, nombre varchar(5) not null)
)sql";

class InsertValuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = std::make_unique<Database>(folder_.path(), "empresa");
    db_->Query(kSchema);
  }

  // The last row of `table`, each column as "type:value" the way SQLite stores it.
  std::string Stored(const std::string& table) {
    const std::string sql =
        "SELECT typeof(i)||':'||quote(i), typeof(d)||':'||quote(d), "
        "typeof(m)||':'||quote(m), typeof(f)||':'||quote(f), "
        "typeof(v)||':'||quote(v), typeof(n)||':'||quote(n), "
        "typeof(dt)||':'||quote(dt), typeof(b)||':'||quote(b), "
        "typeof(c)||':'||quote(c), typeof(t)||':'||quote(t) FROM " +
        table + " ORDER BY id DESC LIMIT 1";
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_->db(), sql.c_str(), -1, &stmt, nullptr), SQLITE_OK);
    std::string out;
    if (sqlite3_step(stmt) == SQLITE_ROW) {
      for (int k = 0; k < sqlite3_column_count(stmt); ++k)
        out += std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, k))) + " ";
    }
    sqlite3_finalize(stmt);
    return out;
  }

  // Writes `values` both ways; returns the two rows, or the two errors.
  std::pair<std::string, std::string> BothWays(const std::string& values) {
    std::string shape =
        db_->Error("insert into por_forma (" + std::string(kColumns) + ") values (" + values + ")");
    std::string text =
        db_->Error("insert into por_texto (" + std::string(kColumns) + ") select " + values);
    // Rows are "type:value ..."; errors name their table, the same one here.
    shape = shape.empty() ? Stored("por_forma") : "error: " + shape;
    text = text.empty() ? Stored("por_texto") : "error: " + text;
    for (size_t at; (at = shape.find("por_forma")) != std::string::npos;)
      shape.replace(at, 9, "por_texto");
    return {shape, text};
  }

  TempFolder folder_;
  std::unique_ptr<Database> db_;
};

TEST_F(InsertValuesTest, WritesWhatTheStatementTextWouldWrite) {
  const char* const cases[] = {
      "0, 0, 0, 0, '', '', '20240515', 0, '', ''",
      "-1, 600.50, 10.5, 2.5e-3, 'it''s', N'ñandú', '20240131 23:59:59', 1, 'AB', 'x'",
      "42, -600.5, -0.01, 1E5, 'Camión \"SA\"', N'€', '19000101', -1, 'ABC', ''",
      "123456789012345678, .5, 1., -.25, '0', '00012', '20240229 00:00:00', 1, ' ', ' '",
      "1234567890123456789, 99999999999999.99, 7, 1e-300, '12.50', '-3', NULL, NULL, NULL, NULL",
      "'7', '12.34', '5', '1.5', 7, 12.5, '20240515', '1', 7, 1.25",
      "NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL",
      "- 5, - 1.5, -0, -0.0, '''', '--', '2024-05-15', 0, '/*', '*/'",
  };
  for (const char* values : cases) {
    SCOPED_TRACE(values);
    auto [shape, text] = BothWays(values);
    EXPECT_EQ(shape, text);
  }
  // Values the columns refuse fail the same way both ways.
  for (const char* values : {"'x', 0, 0, 0, '', '', NULL, 0, '', ''",
                             "0, 0, 0, 0, '12345678901234567890123456789012345678901', '', NULL, "
                             "0, '', ''",
                             "0, 0, 0, 0, '', '', 'not a date', 0, '', ''"}) {
    SCOPED_TRACE(values);
    auto [shape, text] = BothWays(values);
    EXPECT_EQ(shape.rfind("error: ", 0), 0u) << shape;
    EXPECT_EQ(shape, text);
  }
}

TEST_F(InsertValuesTest, DeviceTextIsStoredAsTheLayersReadIt) {
  // Text as devices send it: any character but NUL, quotes, comment marks, escapes and SQL.
  const std::string alphabet =
      std::string("abcXYZ019 '\"[]();,-/*%_\\\t\r\n@#?:$") + "ñÑáé€😀" + "insert select drop GO";
  std::mt19937 random(12345);
  for (int k = 0; k < 300; ++k) {
    std::string text;
    const size_t length = random() % 30;
    for (size_t j = 0; j < length; ++j)
      text += alphabet[random() % alphabet.size()];
    // Only whole UTF-8 characters: drop any byte sequence the cut above broke.
    std::string valid;
    for (size_t j = 0; j < text.size();) {
      unsigned char c = static_cast<unsigned char>(text[j]);
      size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
      bool whole = n > 0 && j + n <= text.size();
      for (size_t q = 1; whole && q < n; ++q)
        whole = (static_cast<unsigned char>(text[j + q]) & 0xC0) == 0x80;
      if (whole)
        valid += text.substr(j, n);
      j += whole ? n : 1;
    }
    if (valid.size() > 40)
      valid.resize(0);
    std::string literal = "'";
    for (char c : valid)
      literal += c == '\'' ? std::string("''") : std::string(1, c);
    literal += "'";
    SCOPED_TRACE(literal);
    auto [shape, text_row] =
        BothWays("1, 1, 1, 1, " + literal + ", N" + literal + ", NULL, 1, NULL, " + literal);
    ASSERT_EQ(shape, text_row);
  }
}

TEST_F(InsertValuesTest, AFailedRowLeavesTheShapeReadyAndIdentitiesRight) {
  EXPECT_EQ(db_->Error("insert into clave (k, nombre) values (1, 'uno')"), "");
  const std::string twice = db_->Error("insert into clave (k, nombre) values (1, 'otro')");
  EXPECT_NE(twice, "");
  EXPECT_EQ(twice, db_->Error("insert into clave (k, nombre) select 1, 'otro'"));
  EXPECT_NE(db_->Error("insert into clave (k, nombre) values (2, NULL)"), "");
  EXPECT_EQ(db_->Error("insert into clave (k, nombre) values (2, 'dos')"), "");
  EXPECT_EQ(db_->Query("select k, nombre from clave order by k"),
            (testing::Rows{"1|uno", "2|dos"}));

  // Identities of rows written through a shape are the statement's own.
  db_->Query("insert into por_forma (i) values (10)");
  db_->Query("insert into por_forma (i) values (11)");
  EXPECT_EQ(db_->Query("select SCOPE_IDENTITY(), @@IDENTITY"), (testing::Rows{"2|2"}));
  db_->Query("insert into por_texto (i) values (12)");
  EXPECT_EQ(db_->Query("select SCOPE_IDENTITY()"), (testing::Rows{"1"}));
  db_->Query("insert into por_forma (i) values (13)");
  EXPECT_EQ(db_->Query("select SCOPE_IDENTITY()"), (testing::Rows{"3"}));
  EXPECT_EQ(db_->Query("select i from por_forma order by id"), (testing::Rows{"10", "11", "13"}));
}

TEST(InsertShapeTest, TakesOnlySingleRowsOfLiterals) {
  struct Case {
    const char* sql;
    bool shape;
  };
  const Case cases[] = {
      {"insert into t (a, b) values (1, 'x')", true},
      {"INSERT t VALUES (1, N'x', getdate(), NULL) ;", true},
      {"insert into dbo.t ([a b]) values (-1.5)", true},
      {"insert into t (a) values (1), (2)", false},
      {"insert into t (a) values (1 + 1)", false},
      {"insert into t (a) values (@x)", false},
      {"insert into t (a) values ((select 1))", false},
      {"insert into #t (a) values (1)", false},
      {"insert into t with (tablock) (a) values (1)", false},
      {"insert into t (a) values (1) insert into t (a) values (2)", false},
      {"insert into t (a) select 1", false},
      {"insert into t (a) values (12345678901234567890)", false},
      {"update t set a = 1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(ShapeOfInsert(Tokenize(c.sql)).has_value(), c.shape);
  }
  // Statements that differ only in their literals share a shape; in anything else they do not.
  auto key = [](const char* sql) { return ShapeOfInsert(Tokenize(sql))->key; };
  EXPECT_EQ(key("insert into t (a, b) values (1, 'x')"),
            key("insert into t (a, b) values ('2', 3)"));
  EXPECT_NE(key("insert into t (a, b) values (1, 'x')"),
            key("insert into t (b, a) values (1, 'x')"));
  EXPECT_NE(key("insert into t (a) values (1)"), key("insert into t (a) values (1.5)"));
  EXPECT_NE(key("insert into t (a) values (1)"), key("insert into t (a) values (NULL)"));
}

}  // namespace
}  // namespace mg::tsql
