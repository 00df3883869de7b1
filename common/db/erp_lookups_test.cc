/*
 * Tests the ERP lookups in two groups: pure functions (number texts, typed-number checks, IVA
 * category codes, instalment schedules) checked from tables of cases without a database, and
 * lookups run on a company database. The table tests loop over their cases under SCOPED_TRACE, so
 * a failing expectation names its case. The database tests share one TestCompany for the whole
 * suite, copy "empresa" and connect to it before each test, and change that copy with plain
 * statements just before asking. LeerDecimalesERP's test stores process-wide decimal settings that
 * remain in force after it.
 */
#include "common/db/erp_lookups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "common/decimal_settings.h"
#include "tools/erpgen/test_company.h"

namespace mg {
namespace {

// D and Fecha unwrap the parsed value directly, so they are only given literal texts and dates
// that are valid.
Decimal D(const char* text) { return *Decimal::Parse(text); }
DateTime Fecha(int y, int m, int d) { return *DateTime::FromDate(y, m, d); }

// ---- Number texts ----

TEST(NumeroTexto, ArmarYNormalizar) {
  // Worked case "15 characters": letter "A", last 8 characters "00000123" give 123, the 6 between
  // give 10, written with 5 digits at 14, so "A" + "00010" + "00000123". In "branch too wide" the
  // branch 123456 does not fit 4 digits and stays whole, giving 15 characters.
  struct Case {
    const char* name;
    const char* texto;
    int longitud;
    const char* esperado;
  } cases[] = {
      {"13 stays 13", "A000100000123", 13, "A000100000123"},
      {"13 grows to 14", "A000100000123", 14, "A0000100000123"},
      {"14 shrinks to 13", "B0000300000045", 13, "B000300000045"},
      {"blank letter", " 000100000123", 13, " 000100000123"},
      {"12 characters get a blank letter", "000300000045", 13, " 000300000045"},
      {"12 characters at 14", "000300000045", 14, " 0000300000045"},
      {"8 characters: number only", "00000045", 13, " 000000000045"},
      {"empty", "", 13, " 000000000000"},
      {"15 characters", "A00001000000123", 14, "A0001000000123"},
      {"branch too wide stays whole", "A12345600000123", 13, "A12345600000123"},
  };
  // "8 characters" and "empty" get a blank in front, so the letter is blank, the branch has no
  // characters and reads as 0, and the number is the last 8 characters (0 for "").
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NormalizarNumeroTexto(c.texto, c.longitud), c.esperado);
  }
  // The letter " A " is trimmed to "A"; an empty letter becomes a single blank.
  EXPECT_EQ(ArmarNumeroTexto(" A ", 3, 45, 13), "A000300000045");
  EXPECT_EQ(ArmarNumeroTexto("", 3, 45, 14), " 0000300000045");
  // 123456789 has 9 digits and is written whole, so the result has 14 characters although
  // `longitud` is 13.
  EXPECT_EQ(ArmarNumeroTexto("X", 3, 123456789, 13), "X0003123456789");
}

// A 12-character text is valid because it is read after the blank put in front; lower-case letters
// pass, while a trailing blank, a quote, a dash or a non-ASCII first character fails.
TEST(NumeroTexto, NumeroTipeadoValido) {
  struct Case {
    const char* texto;
    bool valido;
  } cases[] = {
      {"A000100000123", true},  {"a000100000123", true},   {" 000100000123", true},
      {"000100000123", true},   {"B0000300000045", true},  {"0003-00000045", false},
      {"A0001'0000123", false}, {"A0001 00000123", false}, {"A000100000123 ", false},
      {"-000100000123", false}, {"Ñ000100000123", false},  {"A00010000012x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texto);
    EXPECT_EQ(NumeroTipeadoValido(c.texto), c.valido);
  }
}

// Only S/S gives RI and S/N gives CF; an unknown letter, an empty one and the two-letter "SN" all
// fall back to CF.
TEST(CategoriaIva, CodigoPorLetra) {
  struct Case {
    const char* iva_l;
    const char* iva_d;
    const char* codigo;
  } cases[] = {
      {"S", "S", "RI"}, {"S", "N", "CF"}, {"N", "", "EXE"}, {"I", "", "INR"}, {"E", "", "EX"},
      {"M", "", "RS"},  {"C", "", "SNC"}, {"X", "", "CF"},  {"", "", "CF"},   {"SN", "S", "CF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.iva_l) + "/" + c.iva_d);
    EXPECT_EQ(CodigoCategoriaIva(c.iva_l, c.iva_d), c.codigo);
  }
}

// ---- Instalment schedules ----

struct EsperadoCuota {
  DateTime fecha;
  const char* importe;
};

// First case traced: 1000 × 100 ÷ (3 × 100) = 333.333…, cut to 333.33; the two cuts leave 1000 −
// 666.66 = 333.34 for the last. Dates: 15 May + 30 = 14 June, then 14 July and 13 August.
TEST(CalcularCuotas, Tabla) {
  const DateTime hoy = Fecha(2024, 5, 15);
  struct Case {
    const char* name;
    std::vector<RenglonCondicion> renglones;
    DateTime hoy;
    const char* importe;
    int decimales;
    std::vector<EsperadoCuota> esperado;
  } cases[] = {
      {"1000.00 in three: cut, remainder to the last",
       {{30, 3, 30, "D", D("100")}},
       hoy,
       "1000",
       2,
       {{Fecha(2024, 6, 14), "333.33"},
        {Fecha(2024, 7, 14), "333.33"},
        {Fecha(2024, 8, 13), "333.34"}}},
      {"100.0199 in three: never rounded at the fourth decimal first",
       {{0, 3, 30, "D", D("100")}},
       hoy,
       "100.0199",
       2,
       {{hoy, "33.33"}, {hoy.AddDays(30), "33.33"}, {hoy.AddDays(60), "33.3599"}}},
      {"two rows (40 % now, 60 % in two)",
       {{0, 1, 0, "D", D("40")}, {30, 2, 30, "D", D("60")}},
       hoy,
       "1000.01",
       2,
       {{hoy, "400"}, {hoy.AddDays(30), "300"}, {hoy.AddDays(60), "300.01"}}},
      {"monthly from 31 January keeps the previous date's day",
       {{0, 3, 1, "M", D("100")}},
       Fecha(2024, 1, 31),
       "90",
       2,
       {{Fecha(2024, 1, 31), "30"}, {Fecha(2024, 2, 29), "30"}, {Fecha(2024, 3, 29), "30"}}},
      {"0 decimals",
       {{0, 3, 10, "D", D("100")}},
       hoy,
       "100",
       0,
       {{hoy, "33"}, {hoy.AddDays(10), "33"}, {hoy.AddDays(20), "34"}}},
      {"4 decimals",
       {{0, 3, 10, "D", D("100")}},
       hoy,
       "100",
       4,
       {{hoy, "33.3333"}, {hoy.AddDays(10), "33.3333"}, {hoy.AddDays(20), "33.3334"}}},
      {"negative amount cut toward zero",
       {{0, 3, 10, "D", D("100")}},
       hoy,
       "-100",
       2,
       {{hoy, "-33.33"}, {hoy.AddDays(10), "-33.33"}, {hoy.AddDays(20), "-33.34"}}},
      {"no rows: empty schedule", {}, hoy, "100", 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Third case: 40 % of 1000.01 is 400.004, cut to 400; 60 % in two is 300.003 each, cut to 300;
    // the 0.01 left over goes to the last instalment of the whole schedule, not of its row.
    auto cuotas = CalcularCuotas(7, c.renglones, c.hoy, D(c.importe), c.decimales);
    // Monthly case: 31 January plus one month clamps to 29 February (2024 is a leap year), and the
    // next step starts from that 29th, so March gives the 29th, not the 31st. Negative amounts cut
    // toward zero, so the remainder −0.01 makes the last −33.34.
    ASSERT_EQ(cuotas.size(), c.esperado.size());
    Decimal suma;
    for (size_t i = 0; i < cuotas.size(); ++i) {
      EXPECT_EQ(cuotas[i].cuota, static_cast<int>(i + 1));
      EXPECT_EQ(cuotas[i].fecha, c.esperado[i].fecha) << i;
      EXPECT_EQ(cuotas[i].importe, D(c.esperado[i].importe)) << i;
      suma += cuotas[i].importe;
    }
    // The sum check is skipped for the empty schedule, which has no amounts to add.
    if (!cuotas.empty()) {
      EXPECT_EQ(suma, D(c.importe));
    }
  }
}

// The bad row follows a valid one, so the check must hold for any row of the list; the message
// carries the cond_vta passed in, 12, and a missing exception is reported by ADD_FAILURE.
TEST(CalcularCuotas, FilaSinCuotasSeRechaza) {
  for (std::optional<int64_t> cant :
       {std::optional<int64_t>(0), std::optional<int64_t>(-1), std::optional<int64_t>()}) {
    std::vector<RenglonCondicion> renglones = {{0, 1, 0, "D", D("50")}, {0, cant, 0, "D", D("50")}};
    try {
      CalcularCuotas(12, renglones, Fecha(2024, 5, 15), D("10"), 2);
      ADD_FAILURE() << "accepted";
    } catch (const ErrorCondicionVenta& e) {
      EXPECT_STREQ(e.what(), "Condición de Venta sin cuotas: 12");
    }
  }
}

TEST(CalcularCuotas, DesbordeFallaConSuMensaje) {
  std::vector<RenglonCondicion> renglones = {{0, 1, 0, "D", D("100")}, {0, 1, 0, "D", D("100")}};
  // Two rows of 100 % over the largest raw Decimal cannot be computed within range, so the
  // schedule must raise DecimalError rather than return amounts.
  EXPECT_THROW(CalcularCuotas(1, renglones, Fecha(2024, 5, 15), Decimal::FromRaw(INT64_MAX), 2),
               DecimalError);
}

// ---- On the stand-in ----

class ErpLookupsTest : public ::testing::Test {
 protected:
  // The company is built once for the suite and deleted when the suite ends; each test only copies
  // and connects.
  static void SetUpTestSuite() { company_ = new erpgen::TestCompany(); }
  static void TearDownTestSuite() {
    delete company_;
    company_ = nullptr;
  }
  void SetUp() override {
    company_->Copy("empresa");
    conn_ = company_->Connect("empresa");
  }
  // Run executes on the test's own connection, so the changes it makes are seen by the lookups
  // called next on that connection.
  void Run(const std::string& sql) { conn_->Ejecutar(sql); }

  static erpgen::TestCompany* company_;
  std::unique_ptr<TZRConn> conn_;
};
erpgen::TestCompany* ErpLookupsTest::company_ = nullptr;

TEST_F(ErpLookupsTest, VersionDelDemoYSuLongitud) {
  // The demo's dato_sistema "25.01.000.1450" gives 2501000, above nothing else.
  EXPECT_EQ(VersionModulo(*conn_, "GVA"), 2501000);
  EXPECT_EQ(conn_->VersionERPBase, "empresa");
  // 2501000 is at least 1900000, so numbers take 14 characters: the branch 3 becomes "00003" and
  // the 13-character text grows by one branch digit.
  EXPECT_EQ(LongitudNumero(*conn_), 14);
  EXPECT_EQ(MascaraSucursal(*conn_), "00000");
  EXPECT_EQ(ArmarNumero(*conn_, "A", 3, 45), "A0000300000045");
  EXPECT_EQ(NormalizarNumero(*conn_, "A000300000045"), "A0000300000045");
}

TEST_F(ErpLookupsTest, VersionAntiguaSinDatoSistemaYReleidaPorBase) {
  company_->Copy("antigua");
  {
    // The older copy is changed through its own handle, closed at the end of the block, before the
    // test's connection is moved to it.
    auto antigua = company_->Open("antigua");
    antigua->Execute("drop table dato_sistema");
    antigua->Execute("update version set version = '1800000'");
  }
  // This first read keeps 2501000 for "empresa"; after BaseDatos changes, VersionModulo must read
  // again, find no dato_sistema and return 1800000, which is below 1900000 and so gives 13
  // characters.
  EXPECT_EQ(VersionModulo(*conn_, "GVA"), 2501000);
  // The same connection object moved to the older company reads its version again.
  conn_->Desconectar();
  conn_->BaseDatos = "antigua";
  ASSERT_TRUE(conn_->Conectar(true));
  EXPECT_EQ(VersionModulo(*conn_, "GVA"), 1800000);
  EXPECT_EQ(LongitudNumero(*conn_), 13);
  EXPECT_EQ(NormalizarNumero(*conn_, "A0000300000045"), "A000300000045");
}

TEST_F(ErpLookupsTest, VersionCeroNoSeGuarda) {
  // With no version rows and no dato_sistema rows the result is 0, which is not kept; the row
  // inserted afterwards is therefore read on the next call, and 1900000 is the lowest version that
  // gives 14.
  Run("delete from version");
  Run("delete from dato_sistema");
  EXPECT_EQ(VersionModulo(*conn_, "GVA"), 0);
  EXPECT_EQ(conn_->VersionERP, 0);
  EXPECT_EQ(LongitudNumero(*conn_), 13);
  Run("insert into version (modulo, version) values ('GVA', '1900000')");
  EXPECT_EQ(VersionModulo(*conn_, "GVA"), 1900000);
  EXPECT_EQ(LongitudNumero(*conn_), 14);
}

// Each of the four threads opens its own connection and takes ten values from each source; all 40
// of each kind must be positive and distinct.
TEST_F(ErpLookupsTest, IdentificadoresDistintosEntreHilos) {
  constexpr int kHilos = 4, kCada = 10;
  std::vector<std::vector<int64_t>> ids(kHilos), valores(kHilos);
  std::vector<std::thread> hilos;
  for (int h = 0; h < kHilos; ++h) {
    hilos.emplace_back([&, h] {
      auto conn = company_->Connect("empresa");
      for (int i = 0; i < kCada; ++i) {
        ids[h].push_back(IdProveedor(*conn, "GVA14"));
        valores[h].push_back(ValorIncremental(*conn, "SBA04", "N_INTERNO"));
      }
    });
  }
  for (auto& t : hilos)
    t.join();
  for (auto* lista : {&ids, &valores}) {
    std::set<int64_t> distintos;
    for (auto& v : *lista) {
      for (int64_t id : v) {
        EXPECT_GT(id, 0);
        distintos.insert(id);
      }
    }
    EXPECT_EQ(distintos.size(), static_cast<size_t>(kHilos * kCada));
  }
}

TEST_F(ErpLookupsTest, IdentificadoresSinProcedimiento) {
  // With the ERP procedures dropped both calls give 0; the procedure created next is then what
  // ValorIncremental calls.
  Run("drop procedure P_ProviderId_Serializable");
  Run("drop procedure p_GetIncrementalValue_Serializable");
  EXPECT_EQ(IdProveedor(*conn_, "GVA14"), 0);
  EXPECT_EQ(ValorIncremental(*conn_, "SBA04", "N_INTERNO"), 0);
  // The installation's own procedure stands in for the ERP's.
  Run("create procedure sp_ZRGetIncrementalValue_Serializable @tabla varchar(128), @campo "
      "varchar(128), @cantidad int as select 1 as valor");
  const int64_t maximo = conn_->LeerEntero("select max(n_interno) from sba04", -1);
  EXPECT_GT(ValorIncremental(*conn_, "SBA04", "N_INTERNO"), maximo);
}

TEST_F(ErpLookupsTest, IdentificadorDeUnaLecturaFallidaNoEsCero) {
  // A procedure that fails must not pass for "no procedure" (an id of 0 would be written).
  EXPECT_THROW(IdProveedor(*conn_, "NO_EXISTE"), db::DbError);
}

TEST_F(ErpLookupsTest, CondicionFiscalYCategoria) {
  // The code O'X is written with its quote doubled here and passed plain to CondicionFiscal, which
  // must quote it; the expected CF is the starting value. The letter Z is outside the table, so
  // customer 000002 also keeps CF.
  Run("update gva14 set iva_l = 'S', iva_d = 'S' where cod_client = '000001'");
  Run("update gva14 set iva_l = 'Z', iva_d = 'N' where cod_client = '000002'");
  Run("update gva14 set iva_l = 'M', iva_d = 'N' where cod_client = 'O''X'");
  EXPECT_EQ(CondicionFiscal(*conn_, "000001", 1), "RI");
  EXPECT_EQ(CondicionFiscal(*conn_, "000001", 0), "Responsable Inscripto");
  EXPECT_EQ(CondicionFiscal(*conn_, "000002", 1), "CF");
  EXPECT_EQ(CondicionFiscal(*conn_, "000002", 0), "Consumidor Final");
  EXPECT_EQ(CondicionFiscal(*conn_, "O'X", 1), "CF");
  const int64_t ri = conn_->LeerEntero(
      "select ID_CATEGORIA_IVA from CATEGORIA_IVA where COD_CATEGORIA_IVA = 'RI'", -1);
  ASSERT_GT(ri, 0);
  EXPECT_EQ(IdCategoriaIva(*conn_, "S", "S"), ri);
  // "X" gives code CF, whose id in this company is 2; after SNC is deleted, the letter C finds no
  // row and gives 1.
  EXPECT_EQ(IdCategoriaIva(*conn_, "X", ""), 2);  // CF
  Run("delete from CATEGORIA_IVA where COD_CATEGORIA_IVA = 'SNC'");
  EXPECT_EQ(IdCategoriaIva(*conn_, "C", ""), 1);
}

TEST_F(ErpLookupsTest, CuotasDeLasCondicionesDelDemo) {
  const DateTime hoy = Now().DateOnly();
  // Condition 1 is cash and gives nullopt; condition 5 gives the same 40 % and 60 % in two
  // schedule as the table case, dated from today. Condition 99 has no rows, so it is not cash and
  // gives an empty schedule, not nullopt.
  EXPECT_TRUE(EsCondicionContado(*conn_, 1));
  EXPECT_FALSE(EsCondicionContado(*conn_, 5));
  EXPECT_FALSE(Cuotas(*conn_, 1, D("100"), 2).has_value());
  auto cinco = Cuotas(*conn_, 5, D("1000.01"), 2);
  ASSERT_TRUE(cinco.has_value());
  ASSERT_EQ(cinco->size(), 3u);
  EXPECT_EQ((*cinco)[0].fecha, hoy);
  EXPECT_EQ((*cinco)[0].importe, D("400"));
  EXPECT_EQ((*cinco)[0].porcentaje, D("40"));
  EXPECT_EQ((*cinco)[1].fecha, hoy.AddDays(30));
  EXPECT_EQ((*cinco)[2].fecha, hoy.AddDays(60));
  EXPECT_EQ((*cinco)[2].importe, D("300.01"));
  auto sin_filas = Cuotas(*conn_, 99, D("100"), 2);
  ASSERT_TRUE(sin_filas.has_value());
  EXPECT_TRUE(sin_filas->empty());
  // Condition 6 gets a row with cant_cuota 0, which CalcularCuotas refuses.
  Run("insert into renglon_condicion_venta (cond_vta, n_renglon, a_vencer, cant_cuota, cant_dias, "
      "dia_mes, porc_monto) values (6, 1, 0, 0, 0, 'D', 100)");
  EXPECT_THROW(Cuotas(*conn_, 6, D("100"), 2), ErrorCondicionVenta);
}

TEST_F(ErpLookupsTest, CotizacionYPrecios) {
  // An empty GVA16 and a rate of 0 both give 1.
  Run("delete from gva16");
  EXPECT_EQ(CotizacionMaxima(*conn_), D("1"));
  Run("insert into gva16 (cotiz) values (0)");
  EXPECT_EQ(CotizacionMaxima(*conn_), D("1"));
  Run("update gva16 set cotiz = 950.5");
  EXPECT_EQ(CotizacionMaxima(*conn_), D("950.5"));

  const std::string art =
      conn_->LeerTexto("select top 1 cod_articu from sta11 order by cod_articu", "");
  ASSERT_FALSE(art.empty());
  Run("delete from sta12 where cod_articu = " + QuotedStr(art));
  // mon_cte 0 makes kind 2 multiply precio_rep 2 by trnParam's rate 1000, giving 2000; the STA21
  // row is for May 2024 only, so June gives 0.
  Run("insert into sta12 (cod_articu, precio_u_l, precio_rep, precio_s_l, mon_cte) values (" +
      QuotedStr(art) + ", 12.5, 2, 7.25, 0)");
  Run("delete from trnparam");
  Run("insert into trnparam (trnparam_cotizacion) values (1000)");
  Run("delete from sta21 where cod_articu = " + QuotedStr(art));
  Run("insert into sta21 (cod_articu, anio, mes, ppp_lo) values (" + QuotedStr(art) +
      ", 2024, 5, 3.3)");
  const DateTime mayo = Fecha(2024, 5, 20);
  EXPECT_EQ(PrecioArticulo(*conn_, art, 1, mayo), D("12.5"));
  EXPECT_EQ(PrecioArticulo(*conn_, art, 2, mayo), D("2000"));
  EXPECT_EQ(PrecioArticulo(*conn_, art, 3, mayo), D("3.3"));
  EXPECT_EQ(PrecioArticulo(*conn_, art, 3, Fecha(2024, 6, 1)), D("0"));
  EXPECT_EQ(PrecioArticulo(*conn_, art, 6, mayo), D("7.25"));
  EXPECT_EQ(PrecioArticulo(*conn_, art, 9, mayo), D("0"));
  EXPECT_EQ(PrecioArticulo(*conn_, "NO'EXISTE", 1, mayo), D("0"));
  // Without trnParam the rate is the highest of GVA16.
  Run("drop table trnparam");
  // Without trnParam the rate is 950.5, so 2 × 950.5 = 1901.
  EXPECT_EQ(PrecioArticulo(*conn_, art, 2, mayo), D("1901"));
}

TEST_F(ErpLookupsTest, CostoDePartida) {
  const std::string art =
      conn_->LeerTexto("select top 1 cod_articu from sta11 order by cod_articu", "");
  // L1 exists only in warehouse 02 with cost 0, so its cost stays 0; L2 in warehouse 01 has 8.75.
  EXPECT_EQ(CostoPartida(*conn_, art, "L1", "01"), D("0"));
  Run("insert into sta10 (cod_articu, cod_deposi, n_partida, costo_lo) values (" + QuotedStr(art) +
      ", '02', 'L1', 0)");
  Run("insert into sta10 (cod_articu, cod_deposi, n_partida, costo_lo) values (" + QuotedStr(art) +
      ", '01', 'L2', 8.75)");
  EXPECT_EQ(CostoPartida(*conn_, art, "L2", "01"), D("8.75"));
  EXPECT_EQ(CostoPartida(*conn_, art, "L1", "02"), D("0"));
}

TEST_F(ErpLookupsTest, MedidasYBanderasDeArticulo) {
  auto fila = conn_->AbrirConsulta(
      "select top 1 cod_articu, id_medida_ventas, id_medida_stock from sta11 where stock = 1 "
      "order by cod_articu");
  const std::string art = fila->Value("cod_articu").ToText();
  EXPECT_EQ(IdMedida(*conn_, art, true), fila->Value("id_medida_ventas").ToInt());
  EXPECT_EQ(IdMedida(*conn_, art, false), fila->Value("id_medida_stock").ToInt());
  EXPECT_EQ(IdMedida(*conn_, "NO'EXISTE", true), 0);
  EXPECT_TRUE(UsaStock(*conn_, art));
  // Lots are expected to count only while the article keeps stock: with usa_partid still 1,
  // turning stock off makes UsaPartidas false too.
  Run("update sta11 set usa_partid = 1 where cod_articu = " + QuotedStr(art));
  EXPECT_TRUE(UsaPartidas(*conn_, art));
  Run("update sta11 set stock = 0 where cod_articu = " + QuotedStr(art));
  EXPECT_FALSE(UsaStock(*conn_, art));
  EXPECT_FALSE(UsaPartidas(*conn_, art));
}

TEST_F(ErpLookupsTest, DecimalesSeConservanSiLaLecturaFalla) {
  // importes, precios and cantidades of tganum land in decimales_tot, decimales_imp and
  // decimales_cnt respectively.
  Run("update tganum set importes = 2, precios = 3, cantidades = 1");
  ASSERT_TRUE(LeerDecimalesERP(*conn_));
  EXPECT_EQ(CurrentDecimalSettings().decimales_tot, 2);
  EXPECT_EQ(CurrentDecimalSettings().decimales_imp, 3);
  EXPECT_EQ(CurrentDecimalSettings().decimales_cnt, 1);
  Run("drop table tganum");
  // After the table is dropped the read fails, returns false and leaves the values stored by the
  // successful read in force.
  EXPECT_FALSE(LeerDecimalesERP(*conn_));
  EXPECT_EQ(CurrentDecimalSettings().decimales_tot, 2);
  EXPECT_EQ(CurrentDecimalSettings().decimales_imp, 3);
  EXPECT_EQ(CurrentDecimalSettings().decimales_cnt, 1);
}

}  // namespace
}  // namespace mg
