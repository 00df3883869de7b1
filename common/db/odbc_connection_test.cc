#include "common/db/odbc_connection.h"

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <filesystem>

#include "common/db/testing.h"

namespace mg::db {
namespace {

namespace fs = std::filesystem;

TEST(OdbcConnectionStringTest, BuildsSqlServerStrings) {
  const struct {
    const char* name;
    ConnectionParams params;
    const char* expected;
  } cases[] = {
      {"login",
       {"SRV01", "EMPRESA", "sa", "clave", false, "FreeTDS"},
       "DRIVER={FreeTDS};SERVER=SRV01;DATABASE=EMPRESA;UID=sa;PWD=clave;"
       "TDS_Version=7.4;ClientCharset=UTF-8;"},
      {"named instance, windows authentication",
       {"SRV01\\AXSQLEXPRESS", "EMP", "", "", true, "FreeTDS"},
       "DRIVER={FreeTDS};SERVER=SRV01\\AXSQLEXPRESS;DATABASE=EMP;Trusted_Connection=Yes;"
       "TDS_Version=7.4;ClientCharset=UTF-8;"},
      {"host and port for FreeTDS",
       {"10.0.0.5,1433", "", "u", "p", false, "FreeTDS"},
       "DRIVER={FreeTDS};SERVER=10.0.0.5;PORT=1433;UID=u;PWD=p;"
       "TDS_Version=7.4;ClientCharset=UTF-8;"},
      {"host and port for another driver",
       {"10.0.0.5,1433", "E", "u", "p", false, "ODBC Driver 18 for SQL Server"},
       "DRIVER={ODBC Driver 18 for SQL Server};SERVER={10.0.0.5,1433};DATABASE=E;UID=u;PWD=p;"},
      {"values that need escaping",
       {"S", "E", "us;er", "p}w{d=", false, "FreeTDS"},
       "DRIVER={FreeTDS};SERVER=S;DATABASE=E;UID={us;er};PWD={p}}w{d=};"
       "TDS_Version=7.4;ClientCharset=UTF-8;"},
      {"driver name with a closing brace",
       {"S", "E", "u", "p", false, "My}Driver"},
       "DRIVER={My}}Driver};SERVER=S;DATABASE=E;UID=u;PWD=p;"},
      {"raw string naming its database",
       {"odbc:Driver=SQLite3;Database=/x.db", "E", "u", "p", false, ""},
       "Driver=SQLite3;Database=/x.db"},
      {"raw string without database",
       {"odbc:DRIVER={FreeTDS};SERVER=S;UID=u", "DICC", "", "", false, ""},
       "DRIVER={FreeTDS};SERVER=S;UID=u;DATABASE=DICC;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OdbcConnectionString(c.params), c.expected);
  }
}

TEST(OdbcFieldTypeTest, MapsSqlTypes) {
  const struct {
    int sql_type;
    size_t size;
    const char* type_name;
    bool auto_unique;
    FieldType expected;
  } cases[] = {
      {SQL_WVARCHAR, 30, "nvarchar", false, FieldType::kString},
      {SQL_VARCHAR, 0, "varchar", false, FieldType::kMemo},  // varchar(max)
      {SQL_CHAR, 6, "char", false, FieldType::kFixedChar},
      {SQL_INTEGER, 10, "int identity", true, FieldType::kAutoInc},
      {SQL_INTEGER, 10, "int", false, FieldType::kInteger},
      {SQL_TINYINT, 3, "tinyint", false, FieldType::kWord},
      {SQL_BIT, 1, "bit", false, FieldType::kBoolean},
      {SQL_DECIMAL, 18, "decimal", false, FieldType::kBcd},
      {SQL_DECIMAL, 19, "money", false, FieldType::kCurrency},
      {SQL_TYPE_TIMESTAMP, 23, "datetime", false, FieldType::kDateTime},
      {SQL_LONGVARBINARY, 0, "image", false, FieldType::kBlob},
      {SQL_GUID, 36, "uniqueidentifier", false, FieldType::kGuid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type_name);
    EXPECT_EQ(FieldTypeFromOdbc(c.sql_type, c.size, c.type_name, c.auto_unique), c.expected);
  }
}

TEST(OdbcTextTest, Utf16RoundTrip) {
  for (std::string s : {"", "abc", "ñÑáéíóú€", "日本", "𝄞 clef"}) {
    SCOPED_TRACE(s);
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(s)), s);
  }
}

// Bytes that are not the shortest form of one character read as U+FFFD, never as the character
// they would spell (C0 BB is not a semicolon), so the text reaching the database is the text
// that was checked.
TEST(OdbcTextTest, MalformedUtf8ReadsAsReplacementCharacter) {
  struct Case {
    const char* name;
    std::string utf8;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"stray byte",
       "a\xFF"
       "b",
       u"a\uFFFDb"},
      {"overlong semicolon",
       "a\xC0\xBB"
       "b",
       u"a\uFFFDb"},
      {"overlong blank",
       "a\xC0\xA0"
       "b",
       u"a\uFFFDb"},
      {"three-byte overlong slash", "\xE0\x80\xAF", u"\uFFFD"},
      {"four-byte overlong", "\xF0\x80\x80\xBB", u"\uFFFD"},
      {"high surrogate",
       "\xED\xA0\x80"
       "x",
       u"\uFFFDx"},
      {"low surrogate", "\xED\xBF\xBF", u"\uFFFD"},
      {"beyond the last character", "\xF4\x90\x80\x80", u"\uFFFD"},
      {"cut short", "a\xE2\x82", u"a\uFFFD\uFFFD"},
      {"shortest forms at each length", "\x7F\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80",
       u"\u007F\u0080\u0800\U00010000"},
      {"replacement character itself", "\xEF\xBF\xBD", u"\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
  }
}

// The ODBC path, for real, through the SQLite ODBC driver with portable statements.
class OdbcSqliteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mg_odbc_test_XXXXXX";
    dir_ = mkdtemp(tmpl);
    ConnectionParams p;
    p.server = "odbc:Driver=SQLite3;Database=" + dir_ + "/e.db";
    conn_ = CreateConnection(p);
    conn_->Open();
  }
  void TearDown() override {
    conn_.reset();
    fs::remove_all(dir_);
  }
  std::string dir_;
  std::unique_ptr<Connection> conn_;
};

TEST_F(OdbcSqliteTest, QueryReturnsTypedExactValues) {
  ASSERT_TRUE(conn_->IsOpen());
  conn_->Execute(
      "create table t (cod varchar(10), n integer, importe decimal(18,4), activo bit, "
      "fecha timestamp, r float, dato blob)");
  conn_->Execute(
      "insert into t values ('ñÑáé€ 日本', 42, 1234.5678, 1, '2024-01-31 17:05:09', 0.25, "
      "x'00ff10')");
  conn_->Execute("insert into t values (null, null, null, null, null, null, null)");
  auto ds = conn_->Query("select * from t");
  ASSERT_EQ(ds->RecordCount(), 2u);
  const auto& f = ds->fields();
  EXPECT_EQ(f[0].type, FieldType::kString);
  EXPECT_EQ(f[0].size, 10);
  EXPECT_EQ(f[1].type, FieldType::kInteger);
  EXPECT_EQ(f[4].type, FieldType::kDateTime);
  EXPECT_EQ(ds->Value("cod"), Variant("ñÑáé€ 日本"));
  EXPECT_EQ(ds->Value("n"), Variant(42));
  // This driver reports decimal columns as text; SQL Server drivers report SQL_DECIMAL, read
  // as text too and parsed into Decimal (FieldTypeFromOdbc below).
  EXPECT_EQ(ds->Value("importe").ToText(), "1234.5678");
  EXPECT_EQ(ds->Value("activo"), Variant(true));
  EXPECT_EQ(ds->Value("fecha").ToText(), "2024-01-31 17:05:09");
  EXPECT_EQ(ds->Value("r"), Variant(0.25));
  EXPECT_EQ(ds->Value("dato"), Variant(Bytes{0, 0xff, 0x10}));
  ds->Next();
  for (size_t i = 0; i < f.size(); ++i)
    EXPECT_TRUE(ds->Value(i).IsNull()) << f[i].name;
}

// Result types on the ODBC backend come from the driver (SQLDescribeCol); SQL Server types
// every expression exactly. Not every driver can: the SQLite driver types a column that has no
// declared type from its first row. Whatever the driver says, a value is read as the kind it is
// stored with and never cut: a first row of 21 does not turn a later 10.5 into 10, and an
// empty first row does not make later numbers text.
TEST_F(OdbcSqliteTest, ValuesAreNeverCutToATypeGuessedFromTheFirstRow) {
  conn_->Execute("create table iva (cod integer, porcentaje decimal(5,2), nombre varchar(10))");
  conn_->Execute("insert into iva values (1, 21, 'a')");
  conn_->Execute("insert into iva values (2, 10.5, null)");
  conn_->Execute("insert into iva values (3, null, 'c')");
  const struct {
    const char* expr;
    std::vector<std::string> rows;  // "null" for NULL
  } cases[] = {
      {"porcentaje", {"21", "10.5", "null"}},
      {"ifnull(porcentaje, 0)", {"21", "10.5", "0"}},
      {"case when cod = 1 then 0 else porcentaje end", {"0", "10.5", "null"}},
      {"coalesce(nombre, cod)", {"a", "2", "c"}},
      {"porcentaje * 2", {"42", "21", "null"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.expr);
    auto ds = conn_->Query(std::string("select ") + k.expr + " as v from iva order by cod");
    std::vector<std::string> got;
    for (; !ds->Eof(); ds->Next())
      got.push_back(ds->Value(0).IsNull() ? "null" : ds->Value(0).ToText());
    EXPECT_EQ(got, k.rows) << "field type " << static_cast<int>(ds->fields()[0].type);
  }
}

TEST_F(OdbcSqliteTest, ExecuteScalarAndErrors) {
  conn_->Execute("create table t (a integer)");
  conn_->Execute("insert into t values (1)");
  conn_->Execute("insert into t values (2)");
  EXPECT_EQ(conn_->Execute("update t set a = a + 1"), 2);
  EXPECT_EQ(conn_->Execute("update t set a = 0 where a > 100"), 0);
  EXPECT_EQ(conn_->Execute("delete from t where a > 100"), 0);
  EXPECT_EQ(conn_->ReadScalar("select sum(a) from t"), Variant(5));
  EXPECT_EQ(conn_->ReadScalar("select a from t where a > 100"), std::nullopt);
  try {
    conn_->Execute("insert into nada values (1)");
    FAIL();
  } catch (const DbError& e) {
    EXPECT_NE(std::string(e.what()).find("nada"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).front(), '[');  // no vendor prefixes
  }
}

TEST_F(OdbcSqliteTest, TransactionsCommitAndRollBack) {
  conn_->Execute("create table t (a integer)");
  conn_->BeginTransaction();
  EXPECT_TRUE(conn_->InTransaction());
  conn_->Execute("insert into t values (1)");
  conn_->Rollback();
  EXPECT_FALSE(conn_->InTransaction());
  EXPECT_EQ(conn_->ReadScalar("select count(*) from t"), Variant(0));
  conn_->BeginTransaction();
  conn_->Execute("insert into t values (1)");
  conn_->Commit();
  EXPECT_EQ(conn_->ReadScalar("select count(*) from t"), Variant(1));
  EXPECT_THROW(conn_->Rollback(), DbError);
  // A driver without @@TRANCOUNT is taken at its word: the transaction is alive while open.
  conn_->BeginTransaction();
  EXPECT_TRUE(conn_->TransactionAlive());
  conn_->Commit();
  EXPECT_FALSE(conn_->TransactionAlive());
}

// Closed connections keep their live handle for the next one of the same connection string,
// only clean: not after a failed statement, a transaction left open or a # table.
TEST_F(OdbcSqliteTest, HandlesAreKeptOnlyClean) {
  conn_->Execute("create table t (a integer)");
  conn_.reset();
  SetConnectionPool(2, 60);
  ConnectionParams p;
  p.server = "odbc:Driver=SQLite3;Database=" + dir_ + "/e.db";
  auto open = [&] {
    auto c = CreateConnection(p);
    c->Open();
    return c;
  };
  open()->Execute("insert into t values (1)");
  EXPECT_EQ(OdbcPoolIdleCount(), 1u);
  {
    auto c = open();
    EXPECT_EQ(OdbcPoolIdleCount(), 0u);  // taken again
    EXPECT_EQ(c->ReadScalar("select count(*) from t"), Variant(1));
  }
  {
    auto c = open();
    EXPECT_THROW(c->Execute("insert into nada values (1)"), DbError);
  }
  EXPECT_EQ(OdbcPoolIdleCount(), 0u);  // failed: disconnected
  {
    auto c = open();
    c->BeginTransaction();
    c->Execute("insert into t values (2)");
  }
  EXPECT_EQ(OdbcPoolIdleCount(), 0u);  // left in a transaction: rolled back and disconnected
  open()->ReadScalar("select count(*) from t where '#' <> ''");
  EXPECT_EQ(OdbcPoolIdleCount(), 0u);  // named a # table, as far as the text tells
  EXPECT_EQ(open()->ReadScalar("select count(*) from t"), Variant(1));
  SetConnectionPool(0, 0);
  EXPECT_EQ(OdbcPoolIdleCount(), 0u);
}

TEST(OdbcOpenTest, UnknownDriverFailsWithMessage) {
  ConnectionParams p;
  p.server = "odbc:Driver=NoSuchDriver;Database=x";
  auto c = CreateConnection(p);
  EXPECT_THROW(c->Open(), DbError);
  EXPECT_FALSE(c->IsOpen());
}

}  // namespace
}  // namespace mg::db
