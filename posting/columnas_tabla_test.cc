// Column lengths of ERP tables: read from the catalogue, then served from the last read for ten
// minutes, so the columns of a table altered meanwhile show once that read is old.
#include "posting/columnas_tabla.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "common/datetime.h"
#include "common/db/connection.h"

namespace mg {
namespace {

namespace fs = std::filesystem;

class RelojDePrueba : public Clock {
 public:
  DateTime Now() const override { return ahora; }
  DateTime ahora = *DateTime::FromParts({2024, 5, 15, 10, 0, 0, 0});
};

TEST(ColumnasTablaTest, ServesTheLastReadForTenMinutes) {
  RelojDePrueba reloj;
  SetClockForTesting(&reloj);
  const fs::path carpeta =
      fs::temp_directory_path() / ("mg_columnas_" + std::to_string(::getpid()));
  fs::remove_all(carpeta);
  fs::create_directories(carpeta);
  {
    db::ConnectionParams params;
    params.server = "sqlite:" + carpeta.string();
    params.database = "empresa";
    params.create_if_missing = true;
    auto base = db::CreateConnection(params);
    base->Open();
    base->Execute("create table gva21 (leyenda_1 varchar(10), talon_ped int)");

    TZRConn conn;
    conn.Servidor = params.server;
    conn.BaseDatos = "empresa";
    ASSERT_TRUE(conn.Conectar(true));
    EXPECT_EQ(ColumnasTabla(conn, "GVA21").Largo("LEYENDA_1"), 10);
    EXPECT_EQ(ColumnasTabla(conn, "GVA21").Largo("talon_ped"), 0);
    EXPECT_FALSE(ColumnasTabla(conn, "GVA21").Existe("otra"));

    base->Execute("alter table gva21 alter column leyenda_1 varchar(30)");
    reloj.ahora = *DateTime::FromParts({2024, 5, 15, 10, 9, 0, 0});
    EXPECT_EQ(ColumnasTabla(conn, "gva21").Largo("leyenda_1"), 10);
    reloj.ahora = *DateTime::FromParts({2024, 5, 15, 10, 11, 0, 0});
    EXPECT_EQ(ColumnasTabla(conn, "gva21").Largo("leyenda_1"), 30);

    // A table that is not there yet is read again at once.
    EXPECT_FALSE(ColumnasTabla(conn, "gva45").Existe("desc_adic"));
    base->Execute("create table gva45 (desc_adic varchar(20))");
    EXPECT_EQ(ColumnasTabla(conn, "gva45").Largo("desc_adic"), 20);

    // Another database of the same server has columns of its own.
    params.database = "otra";
    auto otra = db::CreateConnection(params);
    otra->Open();
    otra->Execute("create table gva21 (leyenda_1 varchar(5))");
    TZRConn segunda;
    segunda.Servidor = params.server;
    segunda.BaseDatos = "otra";
    ASSERT_TRUE(segunda.Conectar(true));
    EXPECT_EQ(ColumnasTabla(segunda, "GVA21").Largo("LEYENDA_1"), 5);
  }
  fs::remove_all(carpeta);
  SetClockForTesting(nullptr);
}

}  // namespace
}  // namespace mg
