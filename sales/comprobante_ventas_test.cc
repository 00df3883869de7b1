/*
 * Tests the sales document record TComprobanteVentas and its shared helpers against a generated
 * test company, with the clock fixed at 15 May 2024 10:30:05. The fixture builds the company once
 * per suite. Before each test it installs the fixed clock, copies the "empresa" database and
 * connects to the copy, so a test that drops tables or edits rows works only on its own copy. The
 * cases cover several areas: the reset done by Inicializar, the user taken from the configuration,
 * the tables' ordering and their cut texts logged through the callback, the tax summary lookup,
 * transactions the record owns, a refused commit, detecting tourism series, reading the decimal
 * settings, and the time stamps.
 */
#include "sales/comprobante_ventas.h"

#include <gtest/gtest.h>

#include "common/config.h"
#include "common/db/testing.h"
#include "common/decimal_settings.h"
#include "tools/erpgen/test_company.h"

// Rows are built with designated initializers naming only the fields a case needs.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace mg {
namespace {

// Dereferences the parse result without checking it, so every call must pass a valid decimal
// literal.
Decimal D(const char* text) { return *Decimal::Parse(text); }

class FixedClock : public Clock {
 public:
  // Every test in the fixture sees this instant as "now"; Inicializar is expected to keep only its
  // date, 2024-05-15.
  DateTime Now() const override { return *DateTime::FromParts({2024, 5, 15, 10, 30, 5, 0}); }
};

class ComprobanteVentasTest : public ::testing::Test {
 protected:
  // One shared company for the whole suite, reached through the static pointer; each test works on
  // its own copy of it.
  static void SetUpTestSuite() { company_ = new erpgen::TestCompany(); }
  static void TearDownTestSuite() {
    delete company_;
    company_ = nullptr;
  }
  // The clock goes in before connecting, so anything the record reads from Now() during the test
  // is the fixed instant.
  void SetUp() override {
    SetClockForTesting(&clock_);
    company_->Copy("empresa");
    conn_ = company_->Connect("empresa");
  }
  // Removes the fixed clock so code outside this suite sees the real time again; conn_ is replaced
  // in the next SetUp.
  void TearDown() override { SetClockForTesting(nullptr); }

  std::vector<std::string> log_;
  // Gives the record a log callback that appends each message to log_ and ignores the flag; the
  // tests count and search these entries.
  LogCallback Capturar() {
    return [this](const std::string& text, bool) { log_.push_back(text); };
  }

  static erpgen::TestCompany* company_;
  FixedClock clock_;
  std::unique_ptr<TZRConn> conn_;
};
erpgen::TestCompany* ComprobanteVentasTest::company_ = nullptr;

// Inicializar after a posted document: "FAC", "FC", today, no amounts, empty tables and a fresh
// occasional customer; the connection, user, series, freight and interest percentages and the
// receipt number stay.
TEST_F(ComprobanteVentasTest, InicializarDejaElRegistroComoNuevo) {
  // Every field is set to a non-default value below so that each reset, and each value that
  // survives, shows up in the checks.
  TComprobanteVentas c(*conn_, "SUPERVISOR");
  c.Talonario = 21;
  c.CodCliente = "000001";
  c.RazonSocial = "X";
  c.Cuit = "20-1";
  c.TipoComprobante = "NCR";
  c.NroComprobante = "B0000300000001";
  c.TipoInterno = "FR";
  c.FechaComprobante = *DateTime::FromDate(2020, 1, 1);
  c.FechaVigencia = *DateTime::FromDate(2020, 2, 1);
  c.CondVenta = 3;
  c.NroLista = 2;
  c.CodVendedor = c.NombreVendedor = c.CodTransporte = c.CodDeposito = c.TipoAsiento = "01";
  c.PORC_BONIF = c.IMPORTE_BO = c.IMPORTE_FL = c.IMPORTE_IN = D("1");
  c.IMPORTE_GR = c.IMPORTE_IV = c.IMPORTE_EX = c.IMPORTE = D("2");
  c.PORC_FLE = D("3");
  c.PORC_INT = D("4");
  c.NroRecibo = "X0000300000007";
  c.NroCotizacion = "X0000300000008";
  c.Observacion = "obs";
  c.Leyendas = {"1", "2", "3", "4", "5"};
  c.MensajeError = "error";
  c.RenglonesVenta.Agregar({.renglon = 1});
  c.TextosRenglon.Agregar({.renglon = 1, .orden = 1});
  c.TablaImpuestos.BuscarOAgregar("IVA", 1);
  c.ValoresTesoreria.Agregar({.fon_ctafon = 1});
  c.Vencimientos.Agregar({.cod_client = "000001"});
  c.ClienteOcasional.razon_soci = "Ocasional";
  c.ClienteOcasional.tipo = "X";
  c.ClienteOcasional.tipo_doc = 96;

  c.Inicializar();

  EXPECT_EQ(&c.Conn, conn_.get());
  EXPECT_EQ(c.UsuarioERP, "SUPERVISOR");
  EXPECT_EQ(c.Talonario, 21);
  EXPECT_EQ(c.PORC_FLE, D("3"));
  EXPECT_EQ(c.PORC_INT, D("4"));
  EXPECT_EQ(c.NroRecibo, "X0000300000007");
  EXPECT_EQ(c.TipoComprobante, "FAC");
  EXPECT_EQ(c.TipoInterno, "FC");
  // Date only: the fixed clock is at 10:30:05, but the comparison is with midnight of that day.
  EXPECT_EQ(c.FechaComprobante, *DateTime::FromDate(2024, 5, 15));
  // Unlike the issue date, the validity date goes back to the default DateTime rather than to
  // today.
  EXPECT_EQ(c.FechaVigencia, DateTime());
  for (const std::string* texto :
       {&c.CodCliente, &c.RazonSocial, &c.Cuit, &c.NroComprobante, &c.CodVendedor,
        &c.NombreVendedor, &c.CodTransporte, &c.CodDeposito, &c.TipoAsiento, &c.NroCotizacion,
        &c.Observacion, &c.MensajeError, &c.Leyendas[0], &c.Leyendas[4]})
    EXPECT_EQ(*texto, "");
  EXPECT_EQ(c.CondVenta, 0);
  EXPECT_EQ(c.NroLista, 0);
  for (const Decimal* importe : {&c.PORC_BONIF, &c.IMPORTE_BO, &c.IMPORTE_FL, &c.IMPORTE_IN,
                                 &c.IMPORTE_GR, &c.IMPORTE_IV, &c.IMPORTE_EX, &c.IMPORTE})
    EXPECT_TRUE(importe->IsZero());
  EXPECT_TRUE(c.RenglonesVenta.empty());
  EXPECT_TRUE(c.TextosRenglon.empty());
  EXPECT_TRUE(c.TablaImpuestos.empty());
  EXPECT_TRUE(c.ValoresTesoreria.empty());
  EXPECT_TRUE(c.Vencimientos.empty());
  EXPECT_EQ(c.ClienteOcasional.razon_soci, "");
  // Inicializar resets the occasional customer too; its tipo returns to "N", as the TRegClienteOCA
  // case checks field by field.
  EXPECT_EQ(c.ClienteOcasional.tipo, "N");
  EXPECT_EQ(c.ClienteOcasional.tipo_doc, 0);
}

// After Inicializar, the free-text fields are empty and the flag fields hold their defaults: "N"
// for most, "S" for iva_l and "0" for rg_3685_tipo_operacion; the numbers and decimals are zero.
TEST(TRegClienteOCA, Reset) {
  TRegClienteOCA o;
  o.razon_soci = o.domicilio = o.n_cuit = o.telefono_2 = "x";
  o.tipo = o.iva_l = o.iva_d = o.sobre_iva = o.ii_l = o.ii_d = o.sobre_ii = o.ib_l = "Z";
  o.rg_3685_tipo_operacion = "9";
  o.tipo_doc = o.ali_fij_ib = o.ii_ib3 = 5;
  o.porc_excl = o.ali_nocate = D("1.5");
  o.Inicializar();
  // Each case points at a string field of o together with its expected value, so one loop checks
  // them all.
  struct Case {
    const std::string* campo;
    const char* valor;
  } cases[] = {
      {&o.razon_soci, ""},
      {&o.domicilio, ""},
      {&o.n_cuit, ""},
      {&o.telefono_2, ""},
      {&o.tipo, "N"},
      {&o.iva_l, "S"},
      {&o.iva_d, "N"},
      {&o.sobre_iva, "N"},
      {&o.ii_l, "N"},
      {&o.ii_d, "N"},
      {&o.sobre_ii, "N"},
      {&o.ib_l, "N"},
      {&o.rg_3685_tipo_operacion, "0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(*c.campo, c.valor);
  EXPECT_EQ(o.tipo_doc, 0);
  EXPECT_EQ(o.ali_fij_ib, 0);
  EXPECT_EQ(o.ii_ib3, 0);
  EXPECT_TRUE(o.porc_excl.IsZero());
  EXPECT_TRUE(o.ali_nocate.IsZero());
}

TEST_F(ComprobanteVentasTest, UsuarioVacioTomaElConfigurado) {
  // This changes the global configuration; the constructor falls back on UsuarioTango only when it
  // is given an empty user.
  UpdateCurrentConfig([](Config& c) { c.UsuarioTango = "CONFIGURADO"; });
  TComprobanteVentas vacio(*conn_, "");
  EXPECT_EQ(vacio.UsuarioERP, "CONFIGURADO");
  TComprobanteVentas dado(*conn_, "DADO");
  EXPECT_EQ(dado.UsuarioERP, "DADO");
}

// Rows stay in index order, equal keys in the order they were added; texts longer than their
// columns are cut to their length in characters and each cut is logged.
TEST_F(ComprobanteVentasTest, TablasOrdenadasYTextosCortados) {
  // The callback passed here receives the messages of every text cut by the tables below.
  TComprobanteVentas c(*conn_, "U", Capturar());
  c.RenglonesVenta.Agregar({.renglon = 3, .cod_articu = "C"});
  c.RenglonesVenta.Agregar({.renglon = 1, .cod_articu = "A"});
  c.RenglonesVenta.Agregar({.renglon = 3, .cod_articu = "D"});
  // The description has 41 characters, three of them two bytes long in UTF-8; the cut keeps 30
  // characters, not 30 bytes.
  c.RenglonesVenta.Agregar(
      {.renglon = 2, .cod_articu = "B", .descripcio = "Ñandú con acentos y más de treinta letras"});
  std::string orden;
  for (const auto& r : c.RenglonesVenta)
    orden += r.cod_articu;
  // Added as 3C, 1A, 3D, 2B. Sorting by renglon gives A, B, then the two renglon-3 rows in the
  // order they were added, C before D.
  EXPECT_EQ(orden, "ABCD");
  // After sorting, index 1 is the renglon-2 row whose description was cut.
  EXPECT_EQ(c.RenglonesVenta[1].descripcio, "Ñandú con acentos y más de tre");
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_NE(log_[0].find("RenglonesVenta.descripcio"), std::string::npos);
  // The log entry names the table and the column, and gives the limit of 30.
  EXPECT_NE(log_[0].find("30"), std::string::npos);

  c.TextosRenglon.Agregar({.renglon = 2, .orden = 2, .desc = "b"});
  c.TextosRenglon.Agregar({.renglon = 2, .orden = 1, .desc = "a"});
  c.TextosRenglon.Agregar({.renglon = 1, .orden = 9, .desc = "z"});
  // Sorted by renglon, then orden: (1,9) "z", (2,1) "a", (2,2) "b".
  EXPECT_EQ(c.TextosRenglon[0].desc + c.TextosRenglon[1].desc + c.TextosRenglon[2].desc, "zab");

  c.Vencimientos.Agregar({.cod_client = "000002", .t_comp = "FAC", .n_comp = "B1"});
  c.Vencimientos.Agregar({.cod_client = "000001",
                          .t_comp = "FAC",
                          .n_comp = "B2",
                          .fecha_vto = *DateTime::FromDate(2024, 6, 1)});
  c.Vencimientos.Agregar({.cod_client = "000001",
                          .t_comp = "FAC",
                          .n_comp = "B2",
                          .fecha_vto = *DateTime::FromDate(2024, 5, 1)});
  // The two rows with equal customer, type and number are ordered by due date, so the earlier date
  // comes first; customer 000002 sorts last.
  EXPECT_EQ(c.Vencimientos[0].fecha_vto, *DateTime::FromDate(2024, 5, 1));
  EXPECT_EQ(c.Vencimientos[2].cod_client, "000002");

  c.ValoresTesoreria.Agregar({.fon_ctafon = 3, .fon_tipo = "EFECTIVO"});
  c.ValoresTesoreria.Agregar({.fon_ctafon = 1});
  EXPECT_EQ(c.ValoresTesoreria[0].fon_ctafon, 1);
  // Sorting by fon_ctafon puts 1 before 3; "EFECTIVO" is cut to the column's single character and
  // logged.
  EXPECT_EQ(c.ValoresTesoreria[1].fon_tipo, "E");
  // Only two texts overflow in this test, the description and fon_tipo, so the log holds two
  // entries.
  EXPECT_EQ(log_.size(), 2u);
}

// The tax summary finds a row by tax code and rate code together.
TEST_F(ComprobanteVentasTest, TablaImpuestosBuscaPorImpuestoYAlicuota) {
  TComprobanteVentas c(*conn_, "U");
  // BuscarOAgregar returns a reference to the row, creating it on first use, so repeated calls add
  // to the same IMPORTE: 21 + 21 = 42.
  c.TablaImpuestos.BuscarOAgregar("IVA", 1).IMPORTE += D("21");
  c.TablaImpuestos.BuscarOAgregar("IB", 1).IMPORTE += D("3");
  c.TablaImpuestos.BuscarOAgregar("IVA", 1).IMPORTE += D("21");
  // The code is longer than its column and is stored as "CODIGO_MUY". The second call still finds
  // that row, so the key is cut the same way when searching.
  c.TablaImpuestos.BuscarOAgregar("CODIGO_MUY_LARGO", 2).IMPORTE += D("1");
  c.TablaImpuestos.BuscarOAgregar("CODIGO_MUY_LARGO", 2).IMPORTE += D("1");
  ASSERT_EQ(c.TablaImpuestos.size(), 3u);
  EXPECT_EQ(c.TablaImpuestos.Buscar("IVA", 1)->IMPORTE, D("42"));
  EXPECT_EQ(c.TablaImpuestos.Buscar("IB", 1)->IMPORTE, D("3"));
  EXPECT_EQ(c.TablaImpuestos.Buscar("CODIGO_MUY_LARGO", 2)->IMPORTE, D("2"));
  EXPECT_EQ(c.TablaImpuestos[2].COD_IMPUES, "CODIGO_MUY");
  // The same tax with another rate code is a different key, so no row is found.
  EXPECT_EQ(c.TablaImpuestos.Buscar("IVA", 2), nullptr);
}

TEST_F(ComprobanteVentasTest, TransaccionesSoloLasPropias) {
  TComprobanteVentas c(*conn_, "U");
  // With no transaction begun by this record, both return false and do nothing.
  EXPECT_FALSE(c.ConfirmarTransaccion());
  EXPECT_FALSE(c.CancelarTransaccion());
  ASSERT_TRUE(c.IniciarTransaccion());
  EXPECT_FALSE(c.IniciarTransaccion());  // inside an open one: starts nothing
  // The update goes straight through conn_, but runs inside the transaction the record opened.
  conn_->Ejecutar("update gva16 set dias_vigen = 99");
  EXPECT_TRUE(c.CancelarTransaccion());
  // 15 is the value in the fresh copy; the rollback brought it back.
  EXPECT_EQ(conn_->LeerEntero("select dias_vigen from gva16", -1), 15);
  ASSERT_TRUE(c.IniciarTransaccion());
  conn_->Ejecutar("update gva16 set dias_vigen = 20");
  EXPECT_TRUE(c.ConfirmarTransaccion());
  EXPECT_FALSE(conn_->TransaccionAbierta());
  EXPECT_EQ(conn_->LeerEntero("select dias_vigen from gva16", -1), 20);
}

// A commit the database refuses raises, and nothing of the transaction stays.
TEST_F(ComprobanteVentasTest, ConfirmacionFallidaLevantaYNoDejaNada) {
  TComprobanteVentas c(*conn_, "U");
  // Any statement containing this text fails once the observer is attached to the raw connection.
  db::StatementFaults faults;
  faults.FailWhenContains("COMMIT TRANSACTION");
  conn_->Conexion().SetObserverForTesting(&faults);
  ASSERT_TRUE(c.IniciarTransaccion());
  conn_->Ejecutar("update gva16 set dias_vigen = 77");
  EXPECT_THROW(c.ConfirmarTransaccion(), db::DbError);
  // The observer is removed before the checks, so the reads that follow cannot fail.
  conn_->Conexion().SetObserverForTesting(nullptr);
  EXPECT_FALSE(conn_->TransaccionAbierta());
  // The failed commit leaves no open transaction and the 77 written inside it is gone.
  EXPECT_EQ(conn_->LeerEntero("select dias_vigen from gva16", -1), 15);
}

TEST_F(ComprobanteVentasTest, TalonarioDeTurismo) {
  // Three series of kind 'T': 90 is electronic, 91 is neither electronic nor fiscal, and 92 uses
  // the fiscal controller.
  conn_->Ejecutar(
      "insert into gva43 (id_gva43, talonario, comprob, tipo, doc_electr, cont_fisca) values "
      "(90, 90, 'FAC', 'T', 1, 0)");
  conn_->Ejecutar(
      "insert into gva43 (id_gva43, talonario, comprob, tipo, doc_electr, cont_fisca) values "
      "(91, 91, 'FAC', 'T', 0, 0)");
  conn_->Ejecutar(
      "insert into gva43 (id_gva43, talonario, comprob, tipo, doc_electr, cont_fisca) values "
      "(92, 92, 'FAC', 'T', 0, 1)");
  TComprobanteVentas c(*conn_, "U");
  EXPECT_TRUE(c.EsTalonarioTurismo(90));
  EXPECT_TRUE(c.EsTalonarioTurismo(91));
  EXPECT_FALSE(c.EsTalonarioTurismo(92));  // bound to a fiscal controller, not electronic
  // Series 21 is the company's ordinary invoice series.
  EXPECT_FALSE(c.EsTalonarioTurismo(21));
  conn_->Ejecutar("drop table gva43");
  // With the table gone, the lookup raises instead of answering false.
  EXPECT_THROW(c.EsTalonarioTurismo(90), db::DbError);
}

// The decimal settings are read on an open connection: at construction, or by the first
// Inicializar once the connection opens; a failing read keeps the settings in force.
TEST_F(ComprobanteVentasTest, DecimalesSeLeenConLaConexionAbierta) {
  // Distinct values make it visible which settings were read; the process-wide settings are first
  // forced to 2, 2, 2.
  conn_->Ejecutar("update tganum set importes = 3, precios = 4, cantidades = 1");
  SetDecimalSettings({2, 2, 2});
  // This connection is never opened, so the constructor cannot read the settings.
  TZRConn cerrada;
  TComprobanteVentas c(cerrada, "U");
  EXPECT_FALSE(c.DecimalesLeidos());
  EXPECT_EQ(CurrentDecimalSettings().decimales_tot, 2);
  cerrada.Servidor = conn_->Servidor;
  cerrada.BaseDatos = conn_->BaseDatos;
  ASSERT_TRUE(cerrada.Conectar(true));
  // The connection is now open, so this Inicializar does the read the constructor could not.
  // importes maps to decimales_tot and precios to decimales_imp.
  c.Inicializar();
  EXPECT_TRUE(c.DecimalesLeidos());
  EXPECT_EQ(CurrentDecimalSettings().decimales_tot, 3);
  EXPECT_EQ(CurrentDecimalSettings().decimales_imp, 4);

  conn_->Ejecutar("drop table tganum");
  // The read fails but the constructor does not raise; the settings read before (3 and 4) stay in
  // force.
  TComprobanteVentas fallida(*conn_, "U");
  EXPECT_FALSE(fallida.DecimalesLeidos());
  EXPECT_EQ(CurrentDecimalSettings().decimales_tot, 3);
  EXPECT_EQ(CurrentDecimalSettings().decimales_imp, 4);
}

TEST(Sellos, HorasYFechaVacia) {
  const DateTime t = *DateTime::FromParts({2024, 5, 15, 9, 5, 7, 0});
  // Hours, minutes and seconds are zero-padded to two digits each: "090507"; the treasury stamp
  // drops the seconds.
  EXPECT_EQ(sales::HoraComprobante(t), "090507");
  EXPECT_EQ(sales::HoraTesoreria(t), "0905");
  EXPECT_EQ(sales::FechaVacia().Format("dd/mm/yyyy"), "01/01/1800");
}

}  // namespace
}  // namespace mg
