/*
 * Tests the server data object and the endpoint statements against a small SQLite company that is
 * rebuilt in a new temporary home folder for each test. SetUp runs CompanyScript and writes the
 * print templates under Typ. Every check builds a fresh TZRServerTCP through Server(), so a table
 * change made through setup_ between two calls is seen by the next server. Log lines are collected
 * in log_, and the callback fails the test if a line arrives forced. Most expectations compare
 * whole JSON texts, so member order, quoting and escaping are checked as well.
 */
#include "server/data/tzr_server_tcp.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/db/connection.h"
#include "common/db/tzr_conn.h"
#include "common/decimal_settings.h"
#include "common/encoding.h"
#include "common/home.h"
#include "common/scramble.h"
#include "common/series_codec.h"
#include "common/text.h"
#include "server/wire/envelope.h"
#include "server/wire/tea.h"

namespace mg {
namespace {

namespace fs = std::filesystem;

// A small company: the parameter row, options for sellers 01 (orders) and 02 (invoices with typed
// numbers), seller 04 known to the ERP but without options, and the series they use. Next
// numbers are stored encoded, as the ERP keeps them; series 41 holds a value the codec cannot
// read.
std::vector<std::string> CompanyScript() {
  // Seller 01 uses series 11 (PED), 40 and 41 (REC) and 50 (COT). Seller 02 uses 23, a FAC series
  // with typed numbers, while 24 is a FAC series without them. Series 30 is the parameter's
  // delivery-note series. Next numbers go in through EncriptarNumero and come back as proximo
  // values, for example 55 for series 30. The first tganum row (2, 3, 1) is what the tests expect
  // as decimales_tot, decimales_imp and decimales_cnt.
  return {
      "create table ZRPm_Param (id int, familia int, tabla_cliente varchar(100), "
      "tabla_articulo varchar(100), precio_con_iva bit, clientes_inhabilitados bit, "
      "unidad_medida_2 varchar(255), campo_formula_cantidad varchar(60), "
      "campo_dias_cta_cte varchar(60), cod_deposi varchar(2), nro_de_lis int, cod_perfil "
      "varchar(6), talonario_remito int, talonario_recibo int, cliente_vendedor bit, ocacional "
      "bit, mantiene_comp bit, firma bit, clave_parametros varchar(255), "
      "valida_limite_credito_pedido bit, recibo_a_cuenta bit, lista_precio_cliente bit, "
      "cuenta_fondo1_desc varchar(50), cuenta_fondo2_desc varchar(50), cliente_nuevo bit, "
      "control_stock_negativo_pedido bit, copias_pedido int, copias_remito int, copias_recibo "
      "int, copias_cotizacion int, typ_pedido varchar(100), typ_remito varchar(100), typ_recibo "
      "varchar(100), typ_cotizacion varchar(100))",
      "insert into ZRPm_Param values (1, 1, 'GVA14', 'v_sta11_movil', 1, 0, '', 'ca_formula', "
      "'', '01', 1, 'CALLE', 30, 40, 1, 1, 0, 1, '', 1, 0, 0, 'Banco \"Nación\"/1', '', 1, 0, "
      "2, 1, 1, 0, 'pedido.typ', 'remito.typ', 'recibo.typ', '')",
      "create table ZRPm_Vendedor (cod_vended varchar(10), cod_deposi varchar(2), listas "
      "varchar(100), talonario_remito int, talonario_comp int, zonas varchar(255), "
      "clientes_todos varchar(1), ingreso_comp varchar(1), cod_perfil varchar(6), "
      "talonario_cotizacion int, recibo_edita_fecha varchar(1), talonarios_recibo varchar(100), "
      "talonario_recibo int)",
      "insert into ZRPm_Vendedor values ('01', '02', '3,5', 0, 11, '01, 02', 'S', 'N', 'DISTR', "
      "50, 'S', '40,41', 40)",
      "insert into ZRPm_Vendedor values ('02', '', '', 31, 23, '', 'N', 'S', '', 0, 'N', '', 0)",
      "create table gva23 (cod_vended varchar(10), nombre_ven varchar(30), inhabilita bit)",
      "insert into gva23 values ('01', 'Uno', 0), ('02', 'Dos', 0), ('04', 'Cuatro', 0)",
      "create table gva16 (cotiz decimal(18,4))",
      "insert into gva16 values (1234.5)",
      "create table tganum (importes int, precios int, cantidades int)",
      "insert into tganum values (2, 3, 1), (1, 2, 0)",
      "create table gva43 (talonario int, comprob varchar(3), proximo varchar(20), edita_nro bit)",
      "insert into gva43 values (11, 'PED', '" + EncriptarNumero(120) + "', 1), (23, 'FAC', '" +
          EncriptarNumero(7) + "', 1), (24, 'FAC', '" + EncriptarNumero(8) +
          "', 0), (30, 'REM', '" + EncriptarNumero(55) + "', 0), (40, 'REC', '" +
          EncriptarNumero(9) + "', 1), (41, 'REC', 'garbage', 1), (50, 'COT', '" +
          EncriptarNumero(3) + "', 1)",
      "create table ZRCrSeguimiento (id int)",
  };
}

class TZRServerTCPTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so the template has to be a writable array and not a
    // string literal.
    char tmpl[] = "/tmp/mg_data_test_XXXXXX";
    home_ = mkdtemp(tmpl);
    // The server reads the Typ templates from this home folder; removing Typ later empties every
    // template member.
    SetHomeFolder(home_);
    db::ConnectionParams p;
    // The setup connection and every server built by Server() open the same database: server
    // "sqlite:" + home_, database "empresa".
    p.server = "sqlite:" + home_;
    p.database = "empresa";
    p.create_if_missing = true;
    setup_ = db::CreateConnection(p);
    setup_->Open();
    for (const std::string& sql : CompanyScript())
      setup_->Execute(sql);
    fs::create_directory(home_ + "/Typ");
    // pedido.typ is written as UTF-8 bytes and remito.typ with a single-byte code page; the
    // expected answer shows both as UTF-8 text.
    Write("Typ/pedido.typ",
          "PEDIDO {n}\r\n\xC3\x91"
          "and\xC3\xBA");
    Write("Typ/remito.typ", "Remito n\xBA");  // Windows-1252
    std::string png;
    // The 57 bytes 0 to 56 give exactly 76 base64 characters with no padding; the expected
    // fondo_cotizacion ends with a CRLF after them.
    for (int i = 0; i < 57; ++i)
      png += static_cast<char>(i);
    Write("Typ/fondo_cotizacion.png", png);
  }
  void TearDown() override {
    // The setup connection is closed and the home folder reset before the folder is removed, so
    // the next test starts clean.
    setup_->Close();
    SetHomeFolder("");
    fs::remove_all(home_);
  }

  void Write(const std::string& name, const std::string& bytes) {
    // Binary mode keeps the CRLF and the single-byte characters exactly as given.
    std::ofstream(home_ + "/" + name, std::ios::binary) << bytes;
  }

  // Each call creates a new owned connection, and with it new reads of ZRPm_Param and
  // ZRPm_Vendedor; a server built before a setup_ change would keep the old rows.
  std::unique_ptr<TZRServerTCP> Server() {
    auto conn = std::make_unique<TZRConn>();
    conn->Servidor = "sqlite:" + home_;
    conn->BaseDatos = "empresa";
    return std::make_unique<TZRServerTCP>(std::move(conn),
                                          [this](const std::string& text, bool force) {
                                            log_.push_back(text);
                                            // Both Get methods log with force false; any forced
                                            // line fails the test.
                                            EXPECT_FALSE(force);
                                          });
  }

  static Envelope Request(const std::string& usuario, const std::string& datos = "") {
    Envelope e;
    // The comando matches the request kind, while the code under test uses usuario and datos.
    e.comando = datos.empty() ? "DATOS_SERVIDOR_JSON" : "SYNC_ENDPOINT";
    e.usuario = usuario;
    e.datos = datos;
    return e;
  }

  std::string home_;
  std::unique_ptr<db::Connection> setup_;
  std::vector<std::string> log_;
};

TEST_F(TZRServerTCPTest, SellerWithOptions) {
  // Seller 01's options override the parameter: deposito 02 instead of 01, lista_precio 3 (the
  // first of "3,5") and perfil DISTR. Its own delivery-note series is 0, so talonario_remito falls
  // back to the parameter's 30 with proximo 55. Zones "01, 02" become the quoted list '01','02'.
  // The receipt list 40,41 gives both REC rows, and the unreadable value of 41 shows as proximo 1.
  // crm is 1 because ZRCrSeguimiento exists.
  EXPECT_EQ(
      Server()->GetDatosServidor(Request("01")),
      R"({"comando":"DATOS_SERVIDOR_JSON_OK","familia":"1","tabla_gva14":"GVA14",)"
      R"("tabla_sta11":"v_sta11_movil","cod_vended":"01","precio_con_iva":"1","cotiza":"1234.5",)"
      R"("cobranza":1,"crm":1,"cotizacion":1,"kit":1,"inhabilitado":0,"decimales_tot":2,)"
      R"("decimales_imp":3,"decimales_cnt":1,"unidad_medida_2":"0",)"
      R"("campo_formula_cantidad":"ca_formula","campo_dias_ctacte":"",)"
      R"("talonarios":[{"comprob":"REC","talonario":40,"proximo":9},)"
      R"({"comprob":"REC","talonario":41,"proximo":1}],"deposito":"02","listas":"3,5",)"
      R"("lista_precio":3,"cliente_vendedor":"0","zonas":"'01','02'","cod_perfil_ventas":"DISTR",)"
      R"("recibo_edita_fecha":1,"talonarios_recibo":"40,41","talonario_cotizacion":"50",)"
      R"("proximo_cotizacion":"3","talonario_remito":"30","proximo_remito":"55",)"
      R"("talonario_recibo":"40","proximo_recibo":"9","talonario_comp":"11","proximo_comp":"120",)"
      R"("ocacional":"1","mantiene_comp":"0","exige_firma":"1","clave_parametros":"",)"
      R"("valida_limite_credito_pedido":1,"recibo_a_cuenta":0,"lista_precio_cliente":0,)"
      R"("cuenta_fondo1_desc":"Banco \"Nación\"\/1","cuenta_fondo2_desc":"","cliente_nuevo":"1",)"
      R"("control_stock_negativo_pedido":"0","copias_pedido":"2","copias_remito":"1",)"
      R"("copias_recibo":"1","copias_cotizacion":"0","typ":"PEDIDO {n}\r\nÑandú",)"
      R"("typ_remito":"Remito nº","typ_recibo":"","typ_cotizacion":"","fondo_cotizacion":)"
      R"("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4\r\n"})");
  // A successful build writes no log line.
  EXPECT_TRUE(log_.empty());
  // The settings stay in force process-wide after the call returns.
  const DecimalSettings decimals = CurrentDecimalSettings();
  EXPECT_EQ(decimals.decimales_tot, 2);
  EXPECT_EQ(decimals.decimales_imp, 3);
  EXPECT_EQ(decimals.decimales_cnt, 1);
}

// A decimal-settings read that fails keeps (and sends) the settings in force instead of 0.
TEST_F(TZRServerTCPTest, DecimalSettingsSurviveAFailedRead) {
  // The first build stores the settings 2, 3, 1; the second build runs after tganum is gone and
  // must still send them.
  ASSERT_NE(Server()->GetDatosServidor(Request("01")), "");
  setup_->Execute("drop table tganum");
  const std::string answer = Server()->GetDatosServidor(Request("01"));
  EXPECT_NE(answer.find(R"("decimales_tot":2,"decimales_imp":3,"decimales_cnt":1)"),
            std::string::npos)
      << answer;
  const DecimalSettings decimals = CurrentDecimalSettings();
  EXPECT_EQ(decimals.decimales_tot, 2);
  EXPECT_EQ(decimals.decimales_imp, 3);
  EXPECT_EQ(decimals.decimales_cnt, 1);
}

TEST_F(TZRServerTCPTest, SellerWithoutOptionsGetsTheParameterDefaults) {
  // Dropping ZRCrSeguimiento turns crm to 0, and removing Typ leaves every template and
  // fondo_cotizacion empty.
  setup_->Execute("drop table ZRCrSeguimiento");
  fs::remove_all(home_ + "/Typ");
  // Seller 04 is in gva23 but has no options row. Deposito, lista_precio, cod_perfil_ventas and
  // cliente_vendedor therefore come from the parameter (01, 1, CALLE, 1). The delivery-note series
  // falls back to 30 with proximo 55, the other series are 0 and talonarios is empty. The members
  // also come out in a different order than for a seller with options.
  EXPECT_EQ(
      Server()->GetDatosServidor(Request("04")),
      R"({"comando":"DATOS_SERVIDOR_JSON_OK","familia":"1","tabla_gva14":"GVA14",)"
      R"("tabla_sta11":"v_sta11_movil","cod_vended":"04","precio_con_iva":"1","cotiza":"1234.5",)"
      R"("cobranza":1,"crm":0,"cotizacion":1,"kit":1,"inhabilitado":0,"decimales_tot":2,)"
      R"("decimales_imp":3,"decimales_cnt":1,"unidad_medida_2":"0",)"
      R"("campo_formula_cantidad":"ca_formula","campo_dias_ctacte":"","talonarios":[],)"
      R"("deposito":"01","lista_precio":1,"talonarios_recibo":"0","cod_perfil_ventas":"CALLE",)"
      R"("talonario_cotizacion":"0","proximo_cotizacion":"0","talonario_remito":"30",)"
      R"("proximo_remito":"55","talonario_recibo":"0","proximo_recibo":"0",)"
      R"("talonario_comp":"0","proximo_comp":"0","zonas":"","cliente_vendedor":"1",)"
      R"("ocacional":"1","mantiene_comp":"0","exige_firma":"1","clave_parametros":"",)"
      R"("valida_limite_credito_pedido":1,"recibo_a_cuenta":0,"lista_precio_cliente":0,)"
      R"("cuenta_fondo1_desc":"Banco \"Nación\"\/1","cuenta_fondo2_desc":"","cliente_nuevo":"1",)"
      R"("control_stock_negativo_pedido":"0","recibo_edita_fecha":0,"copias_pedido":"2",)"
      R"("copias_remito":"1","copias_recibo":"1","copias_cotizacion":"0","typ":"",)"
      R"("typ_remito":"","typ_recibo":"","typ_cotizacion":"","fondo_cotizacion":""})");
}

TEST_F(TZRServerTCPTest, SeriesOfTheSellersDocuments) {
  struct Case {
    const char* name;
    std::string setup;
    std::string talonario_comp;
    std::string proximo_comp;
  };
  const Case cases[] = {
      {"an invoicing seller gets its invoice series with typed numbers", "", "23", "7"},
      {"an invoice series numbered by the ERP is not offered",
       "update ZRPm_Vendedor set talonario_comp = 24 where cod_vended = '02'", "0", "0"},
      {"an order series is no invoice series",
       "update ZRPm_Vendedor set talonario_comp = 11 where cod_vended = '02'", "0", "0"},
      {"a series without a row", "update ZRPm_Vendedor set talonario_comp = 99", "0", "0"},
  };
  // The setups accumulate: each case starts from the rows the earlier cases left, and the last
  // update sets series 99 for every seller.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.setup.empty())
      setup_->Execute(c.setup);
    const JsonObject datos = Server()->DatosServidor("02", ServerDataUse::kDevice);
    EXPECT_EQ(datos.Text("talonario_comp"), c.talonario_comp);
    EXPECT_EQ(datos.Text("proximo_comp"), c.proximo_comp);
    // The seller's own delivery-note series has no row: both members are "0".
    EXPECT_EQ(datos.Text("talonario_remito"), "0");
    EXPECT_EQ(datos.Text("proximo_remito"), "0");
  }
}

TEST_F(TZRServerTCPTest, DeviceParameterKeyIsEncipheredForTheDevice) {
  for (const std::string password : {"1234", "clave más larga que ocho"}) {
    SCOPED_TRACE(password);
    // The stored parameter is scrambled with Cifrar; the member has to come back unscrambled and
    // enciphered again for the device.
    setup_->Execute("update ZRPm_Param set clave_parametros = '" + Cifrar(password) + "'");
    const std::string hex =
        Server()->DatosServidor("01", ServerDataUse::kDevice).Text("clave_parametros");
    ASSERT_FALSE(hex.empty());
    // Sixteen hexadecimal digits are eight bytes, one whole cipher block; both a four-character
    // and a longer password are checked.
    EXPECT_EQ(hex.size() % 16, 0u);
    EXPECT_EQ(hex, LowerAscii(hex));
    // The device deciphers the bytes and reads them in its ANSI code page.
    EXPECT_EQ(TTea().DecipherText(DeHex(hex)), Utf8ToCp1252(password));
  }
  // A value of only spaces counts as empty and gives empty text, not the encipherment of spaces.
  setup_->Execute("update ZRPm_Param set clave_parametros = '   '");
  EXPECT_EQ(Server()->DatosServidor("01", ServerDataUse::kDevice).Text("clave_parametros"), "");
}

TEST_F(TZRServerTCPTest, UnknownSellers) {
  // An unknown code, the empty code and a code with quotes in it all fall back to the parameter
  // defaults: no cod_vended, deposito 01 and list 1.
  for (const std::string usuario : {"99", "", "x' or '1'='1"}) {
    SCOPED_TRACE(usuario);
    const JsonObject datos = Server()->DatosServidor(usuario, ServerDataUse::kDevice);
    EXPECT_EQ(datos.Text("cod_vended"), "");
    EXPECT_EQ(datos.Text("deposito"), "01");
    EXPECT_EQ(datos.Number("lista_precio"), 1);
  }
}

TEST_F(TZRServerTCPTest, EndpointStatementsFollowTheServerData) {
  auto server = Server();
  const std::string articulos = server->GetEndpointSql(Request("01", "/articulos"));
  // Seller 01's deposit 02 filters the stock column.
  EXPECT_NE(articulos.find("cod_deposi_stock = '02'"), std::string::npos);
  // The list filter holds the seller's first list 3 followed by all of its lists 3,5, so 3 appears
  // twice.
  EXPECT_NE(articulos.find("where nro_de_lis in ( 3,3,5 )"), std::string::npos);
  // The quantity formula column is the parameter's campo_formula_cantidad, ca_formula.
  EXPECT_NE(articulos.find("formula_cantidad = sta11.ca_formula from sta11"), std::string::npos);

  // Seller 01 receives every customer: no seller filter, so no customer lists either.
  const std::string clientes = server->GetEndpointSql(Request("01", "/clientes"));
  EXPECT_TRUE(
      clientes.ends_with(" where gva14.cod_client <> ''   and gva14.fecha_inha < "
                         "'19000101'  and gva14.cod_zona in ('01','02') order by "
                         "gva14.cod_client"));
  // The series statement starts with the delivery-note series 30 and carries its next number 55 as
  // a literal.
  EXPECT_TRUE(server->GetEndpointSql(Request("01", "/talonarios"))
                  .starts_with("select talonario, tipo, sucursal, comprob, descrip, renglones, "
                               "proximo = 55 from gva43  where comprob = 'REM'   and talonario "
                               "= 30 union "));
  // An unknown path and an empty path both give empty text without a log line.
  EXPECT_EQ(server->GetEndpointSql(Request("01", "/no_existe")), "");
  EXPECT_EQ(server->GetEndpointSql(Request("01", "")), "");
  EXPECT_TRUE(log_.empty());
}

TEST_F(TZRServerTCPTest, CustomerListsJoinThePriceListsOfTheSellersCustomers) {
  // gva14 exists only in this test, so the customer price-list query has rows to read here.
  setup_->Execute(
      "create table gva14 (cod_client varchar(6), cod_vended varchar(20), nro_lista "
      "int, fecha_inha datetime, cod_zona varchar(2))");
  // For seller 04 only customer 1 adds a list: customer 2 has a disable date after 19000101,
  // customer 5 has a null list and customer 3 belongs to seller 05. The result is therefore the
  // parameter's 1 followed by 7.
  setup_->Execute(
      "insert into gva14 values ('1', '04', 7, '18000101', '01'), ('2', '04', 8, "
      "'20200101', '01'), ('3', '05', 9, '18000101', '01'), ('4', 'x'' or ''1''=''1', "
      "6, '18000101', '01'), ('5', '04', null, '18000101', '01')");
  // Seller 04 has no options: the parameter's list 1, then its enabled customers' lists.
  EXPECT_NE(Server()
                ->GetEndpointSql(Request("04", "/precios"))
                .find(" and gva17.nro_de_lis in "
                      "(1,7) order by"),
            std::string::npos);
  // A code made to look like SQL is one quoted text: it selects its own customer only.
  EXPECT_NE(Server()
                ->GetEndpointSql(Request("x' or '1'='1", "/precios"))
                .find(" and gva17.nro_de_lis in (1,6) order by"),
            std::string::npos);
  EXPECT_TRUE(log_.empty());
}

TEST_F(TZRServerTCPTest, FailuresGiveEmptyTextsAndAVerboseLogLine) {
  // Without gva43 the series read fails; each method answers empty text and logs exactly one line.
  setup_->Execute("drop table gva43");
  EXPECT_EQ(Server()->GetDatosServidor(Request("01")), "");
  EXPECT_EQ(Server()->GetEndpointSql(Request("01", "/vendedores")), "");
  ASSERT_EQ(log_.size(), 2u);
  // The log line carries the method's prefix, then the query error with the failing statement.
  EXPECT_TRUE(
      log_[0].starts_with("Error ClaseTCPServer.GetDatosServidor: Error al ejecutar "
                          "sentencia sql: select comprob, talonario, proximo  from gva43"))
      << log_[0];
  EXPECT_TRUE(log_[1].starts_with("Error ClaseTCPServer.GetEndpointSql: ")) << log_[1];

  log_.clear();
  // Without ZRPm_Param, Open stores the error and the next call raises it through RequireOpen; the
  // message names the table.
  setup_->Execute("drop table ZRPm_Param");
  EXPECT_EQ(Server()->GetDatosServidor(Request("01")), "");
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_NE(log_[0].find("ZRPm_Param"), std::string::npos) << log_[0];
}

}  // namespace
}  // namespace mg
