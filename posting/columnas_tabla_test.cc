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
    // A database of the folder with `ddl` run in it, and a posting's connection to it.
    const std::string servidor = "sqlite:" + carpeta.string();
    auto base = [&](const std::string& nombre, const std::string& ddl) {
      db::ConnectionParams params;
      params.server = servidor;
      params.database = nombre;
      params.create_if_missing = true;
      auto c = db::CreateConnection(params);
      c->Open();
      c->Execute(ddl);
      return c;
    };
    auto posting = [&](const std::string& nombre) {
      auto c = std::make_unique<TZRConn>();
      c->Servidor = servidor;
      c->BaseDatos = nombre;
      EXPECT_TRUE(c->Conectar(true));
      return c;
    };
    auto empresa = base("empresa", "create table gva21 (leyenda_1 varchar(10), talon_ped int)");
    auto conn = posting("empresa");
    EXPECT_EQ(ColumnasTabla(*conn, "GVA21").Largo("LEYENDA_1"), 10);
    EXPECT_EQ(ColumnasTabla(*conn, "GVA21").Largo("talon_ped"), 0);
    EXPECT_FALSE(ColumnasTabla(*conn, "GVA21").Existe("otra"));

    empresa->Execute("alter table gva21 alter column leyenda_1 varchar(30)");
    reloj.ahora = *DateTime::FromParts({2024, 5, 15, 10, 9, 0, 0});
    EXPECT_EQ(ColumnasTabla(*conn, "gva21").Largo("leyenda_1"), 10);
    reloj.ahora = *DateTime::FromParts({2024, 5, 15, 10, 11, 0, 0});
    EXPECT_EQ(ColumnasTabla(*conn, "gva21").Largo("leyenda_1"), 30);

    // A table that is not there yet is read again at once.
    EXPECT_FALSE(ColumnasTabla(*conn, "gva45").Existe("desc_adic"));
    empresa->Execute("create table gva45 (desc_adic varchar(20))");
    EXPECT_EQ(ColumnasTabla(*conn, "gva45").Largo("desc_adic"), 20);

    // Another database of the same server has columns of its own.
    auto otra = base("otra", "create table gva21 (leyenda_1 varchar(5))");
    EXPECT_EQ(ColumnasTabla(*posting("otra"), "GVA21").Largo("LEYENDA_1"), 5);
  }
  fs::remove_all(carpeta);
  SetClockForTesting(nullptr);
}

}  // namespace
}  // namespace mg
