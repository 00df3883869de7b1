#include "common/db/sqlite_file.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace mg::db {
namespace {

namespace fs = std::filesystem;

// Reads the whole file into memory, so that comparing two reads shows byte for byte whether
// anything wrote to it.
std::string Bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// A device database as the device writes it: plain SQLite in rollback-journal mode, declared
// types of its own, dates in two forms.
class SqliteFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mg_sqlite_file_XXXXXX";
    dir_ = mkdtemp(tmpl);
    // The name holds a space, '?' and '#', characters that a file: URI would otherwise read as
    // separators, so the open has to handle them as part of the name.
    path_ = dir_ + "/base android?#1.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    const char* sql =
        "create table gva21 (nro_pedido INTEGER, cod_client varchar(30), fecha_pedi datetime, "
        "total_pedi real, estado INTEGER);"
        "insert into gva21 values (1, 'C''001', '2024-03-05 10:20:00', 12.5, 0);"
        "insert into gva21 values (2, NULL, '05/03/2024', 3, 0);";
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    // Closing here ends the fixture's own writes, so any -journal or -wal file found after the
    // test can only come from the connection under test.
    sqlite3_close(db);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string dir_;
  std::string path_;
};

TEST_F(SqliteFileTest, ReadsEveryValueAsTextAndLeavesTheFileAsItWas) {
  std::string before = Bytes(path_);
  {
    auto c = AbrirSqliteSoloLectura(path_);
    auto info = c->Query("pragma table_info(gva21)");
    ASSERT_EQ(info->RecordCount(), 5u);
    // table_info gives one row per column; the current row is the first column, nro_pedido, whose
    // declared type comes back exactly as written.
    EXPECT_EQ(info->Value("type").ToText(), "INTEGER");
    auto rows = c->Query("select * from gva21 where estado = 0 order by nro_pedido");
    ASSERT_EQ(rows->RecordCount(), 2u);
    EXPECT_EQ(rows->Value("nro_pedido").ToText(), "1");
    EXPECT_EQ(rows->Value("cod_client").ToText(), "C'001");
    EXPECT_EQ(rows->Value("fecha_pedi").ToText(), "2024-03-05 10:20:00");
    EXPECT_EQ(rows->Value("total_pedi").ToText(), "12.5");
    rows->Next();
    EXPECT_TRUE(rows->Value("cod_client").IsNull());
    EXPECT_EQ(rows->Value("fecha_pedi").ToText(), "05/03/2024");
    // No change and no transaction gets through.
    EXPECT_THROW(c->Execute("delete from gva21"), DbError);
    c->Execute("pragma journal_mode = WAL");  // answered, never applied
    EXPECT_THROW(c->BeginTransaction(), DbError);
    // The count is still 2 after the refused delete, so the refusal left no partial change
    // visible.
    EXPECT_EQ(c->Query("select count(*) as n from gva21")->Value("n").ToText(), "2");
  }
  // Compared only after the inner scope has destroyed the connection, so bytes written on close
  // would also be caught.
  EXPECT_EQ(Bytes(path_), before);
  EXPECT_FALSE(fs::exists(path_ + "-wal"));
  EXPECT_FALSE(fs::exists(path_ + "-journal"));
}

TEST_F(SqliteFileTest, RefusesMissingFilesAndFilesThatAreNoDatabase) {
  EXPECT_THROW(AbrirSqliteSoloLectura(dir_ + "/no_existe.db"), DbError);
  EXPECT_THROW(AbrirSqliteSoloLectura(dir_), DbError);  // a folder
  std::string texto = dir_ + "/log.txt";
  std::ofstream(texto)
      << "LOG DE PEDIDOS\r\nesto no es una base de datos SQLite, de ninguna manera";
  EXPECT_THROW(AbrirSqliteSoloLectura(texto), DbError);
  // The failed open leaves a file that is not a database unchanged.
  EXPECT_EQ(Bytes(texto).substr(0, 14), "LOG DE PEDIDOS");
}

}  // namespace
}  // namespace mg::db
