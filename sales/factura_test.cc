#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "common/db/erp_lookups.h"
#include "common/db/testing.h"
#include "common/series_codec.h"
#include "common/text.h"
#include "sales/comprobante_ventas.h"
#include "sales/errores.h"
#include "sales/stock.h"
#include "tools/erpgen/test_company.h"

namespace mg::sales {
namespace {

const DateTime kHoy = *DateTime::FromDate(2024, 5, 15);

Decimal D(const char* texto) { return *Decimal::Parse(texto); }

class DocumentosTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { company_ = new erpgen::TestCompany(); }
  static void TearDownTestSuite() {
    delete company_;
    company_ = nullptr;
  }
  void SetUp() override {
    company_->Copy("empresa");
    conn_ = company_->Connect("empresa");
    // Typed numbers on the devices' invoice series start from a known next number.
    SetProximo(23, 500);
    SetProximo(30, 700);
    SetProximo(50, 900);
    Run("delete from sta19 where cod_articu in ('800101', '800102', '800106', '800108')");
    Run("insert into sta19 (cod_articu, cod_deposi, cant_stock, cant_stock_2) values "
        "('800101', '01', 100, 0)");
    c_ = std::make_unique<TComprobanteVentas>(*conn_, "VENDEDOR");
  }
  void Run(const std::string& sql) { conn_->Ejecutar(sql); }
  int64_t Entero(const std::string& sql) { return conn_->LeerEnteroEstricto(sql); }
  Decimal Numero(const std::string& sql) { return conn_->LeerDecimalEstricto(sql); }
  std::string Texto(const std::string& sql) { return conn_->LeerTextoEstricto(sql); }
  void SetProximo(int64_t talonario, int64_t numero) {
    Run("update gva43 set proximo = " + QuotedStr(EncriptarNumero(numero)) +
        " where talonario = " + std::to_string(talonario));
  }
  int64_t Proximo(int64_t talonario) {
    return DesencriptarNumero(
        Texto("select proximo from gva43 where talonario = " + std::to_string(talonario)));
  }
  Decimal Stock(const char* articulo, const char* deposito = "01") {
    return Numero(std::string("select cant_stock from sta19 where cod_articu = '") + articulo +
                  "' and cod_deposi = '" + deposito + "'");
  }

  // An invoice of `cliente` on series 23 in warehouse 01: 3 × 800101 at 100 (21 % VAT) and
  // 2 × 800102 at 50 with two text lines; taxed 400, VAT 84, total 484.
  void Factura(const std::string& cliente, int64_t cond_vta) {
    TComprobanteVentas& c = *c_;
    c.Inicializar();
    c.Talonario = 23;
    c.TipoInterno = "FR";
    c.CodCliente = cliente;
    c.CodVendedor = "02";
    c.CodDeposito = "01";
    c.CondVenta = cond_vta;
    c.NroLista = 1;
    c.FechaComprobante = kHoy;
    c.TipoAsiento = "02";
    c.Leyendas[0] = std::string(70, 'L');
    RenglonVenta r1;
    r1.renglon = 1;
    r1.cod_articu = "800101";
    r1.descripcio = "Aceite de girasol 1,5 L";
    r1.equivalencia = D("1");
    r1.cantidad = D("3");
    r1.precio_net = D("100");
    r1.importe_gravado = D("300");
    r1.IVA = D("21");
    c.RenglonesVenta.Agregar(r1);
    RenglonVenta r2 = r1;
    r2.renglon = 2;
    r2.cod_articu = "800102";
    r2.descripcio = "Harina";
    r2.cantidad = D("2");
    r2.precio_net = D("50");
    r2.importe_gravado = D("100");
    c.RenglonesVenta.Agregar(r2);
    c.TextosRenglon.Agregar({2, 1, "Primer texto", ""});
    c.TextosRenglon.Agregar({2, 2, "Segundo texto", "adic"});
    RenglonImpuesto iva;
    iva.COD_IMPUES = "IVA";
    iva.COD_ALICUO = 1;
    iva.IMPORTE = D("84");
    iva.NETO_GRAV = D("400");
    iva.PORCENTAJE = D("21");
    c.TablaImpuestos.Agregar(iva);
    c.IMPORTE_GR = D("400");
    c.IMPORTE_IV = D("84");
    c.IMPORTE = D("484");
  }
  std::string Refusal(const std::function<void()>& f) {
    try {
      f();
    } catch (const ErrorComprobante& e) {
      return e.what();
    }
    return "";
  }

  static erpgen::TestCompany* company_;
  std::unique_ptr<TZRConn> conn_;
  std::unique_ptr<TComprobanteVentas> c_;
};
erpgen::TestCompany* DocumentosTest::company_ = nullptr;

// A credit invoice: header, taxes, accounting header, item and text lines, instalments adding up
// to the total, the balance, the stock movement numbered in its kind and the stock balances (a
// new balance row for an article that had none in the warehouse).
TEST_F(DocumentosTest, FacturaCuentaCorrienteCompleta) {
  const Decimal saldo = Numero("select saldo_cc from gva14 where cod_client = '800101'");
  Run("delete from sta14 where tcomp_in_s = 'FR'");
  Run("insert into sta14 (tcomp_in_s, ncomp_in_s) values ('FR', '00000041')");
  Factura("800101", 3);
  ASSERT_NO_THROW(c_->GrabarDatos());
  const std::string n = c_->NroComprobante;
  EXPECT_EQ(n, "B0002100000500");
  EXPECT_EQ(Proximo(23), 501);
  const std::string where = " where t_comp = 'FAC' and n_comp = '" + n + "'";
  auto gva12 = conn_->AbrirConsulta("select * from gva12" + where);
  ASSERT_EQ(gva12->RecordCount(), 1u);
  EXPECT_EQ(gva12->Value("estado").ToText(), "PEN");
  EXPECT_EQ(gva12->Value("tcomp_in_v").ToText(), "FR");
  EXPECT_EQ(gva12->Value("ncomp_in_v").ToInt(), gva12->Value("id_gva12").ToInt());
  EXPECT_EQ(gva12->Value("importe").ToDecimal(), D("484"));
  EXPECT_EQ(gva12->Value("leyenda_1").ToText(), std::string(60, 'L'));
  EXPECT_EQ(gva12->Value("id_asiento_modelo_gv").ToInt(), 2);
  EXPECT_EQ(gva12->Value("cod_vended").ToText(), "02");
  EXPECT_EQ(Entero("select count(*) from gva42" + where + " and cod_alicuo = 1 and importe = 84"),
            1);
  EXPECT_EQ(Entero("select count(*) from asiento_comprobante_gv where ncomp_in_v = " +
                   std::to_string(gva12->Value("ncomp_in_v").ToInt())),
            1);
  // Two items and two text lines numbered after their item.
  EXPECT_EQ(Entero("select count(*) from gva53" + where), 4);
  EXPECT_EQ(Entero("select count(*) from gva53" + where +
                   " and n_rengl_v in (3, 4) and "
                   "cod_articu = ''"),
            2);
  EXPECT_EQ(Entero("select count(*) from gva45" + where + " and n_renglon in (3, 4)"), 2);
  // Instalments: three adding up to the total, and the balance grown by it.
  EXPECT_EQ(Entero("select count(*) from gva46" + where + " and estado_vto = 'PEN'"), 3);
  EXPECT_EQ(Numero("select sum(importe_vt) from gva46" + where), D("484"));
  EXPECT_EQ(Numero("select saldo_cc from gva14 where cod_client = '800101'"), saldo + D("484"));
  // Stock movement: the kind's next number, one line per item linked to it.
  EXPECT_EQ(Texto("select ncomp_in_s from sta14 where tcomp_in_s = 'FR' and n_comp = '" + n + "'"),
            "00000042");
  EXPECT_EQ(Entero("select count(*) from sta20 where tcomp_in_s = 'FR' and ncomp_in_s = "
                   "'00000042' and tipo_mov = 'S'"),
            2);
  EXPECT_EQ(Entero("select count(*) from gva54 where ncomp_in_s = '00000042' and t_comp_v = 'FAC'"),
            2);
  EXPECT_EQ(Stock("800101"), D("97"));
  EXPECT_EQ(Stock("800102"), D("-2"));
}

// A cash invoice writes no instalments and leaves the balance; consecutive invoices take
// consecutive movement numbers; the first movement of a kind is "00000000".
TEST_F(DocumentosTest, FacturaContadoYNumerosDeMovimiento) {
  Run("delete from sta14 where tcomp_in_s = 'FR'");
  const Decimal saldo = Numero("select saldo_cc from gva14 where cod_client = '800101'");
  std::vector<std::string> numeros;
  for (int i = 0; i < 2; ++i) {
    Factura("800101", 1);
    ASSERT_NO_THROW(c_->GrabarDatos());
    numeros.push_back(Texto("select ncomp_in_s from sta14 where tcomp_in_s = 'FR' and n_comp = '" +
                            c_->NroComprobante + "'"));
    EXPECT_EQ(Texto("select estado from gva12 where n_comp = '" + c_->NroComprobante + "'"), "***");
    EXPECT_EQ(Entero("select count(*) from gva46 where n_comp = '" + c_->NroComprobante + "'"), 0);
  }
  EXPECT_EQ(numeros, (std::vector<std::string>{"00000000", "00000001"}));
  EXPECT_EQ(Numero("select saldo_cc from gva14 where cod_client = '800101'"), saldo);
  EXPECT_EQ(Stock("800101"), D("94"));
}

// Refusals before writing leave the series, the stock and the tables as they were.
TEST_F(DocumentosTest, FacturaRechazadaNoDejaNada) {
  struct Case {
    const char* name;
    std::function<void(TComprobanteVentas&)> cambiar;
    std::string error;
  } cases[] = {
      {"customer without its row", [](TComprobanteVentas& c) { c.CodCliente = "999999"; },
       "Cliente no Existe: 999999"},
      {"credit condition without instalments", [](TComprobanteVentas& c) { c.CondVenta = 77; },
       "Condición de Venta sin cuotas: 77"},
      {"negative total", [](TComprobanteVentas& c) { c.IMPORTE = D("-0.5"); },
       "Total Inválido. No puede ser negativo: -0.5"},
      {"date 0", [](TComprobanteVentas& c) { c.FechaComprobante = DateTime(); },
       "Fecha Inválida30/12/1899"},
      {"typed number already used",
       [this](TComprobanteVentas& c) {
         Run("insert into gva12 (t_comp, n_comp, talonario) values ('FAC', 'B0002100000077', 23)");
         c.NroComprobante = "B0002100000077";
       },
       "Comprobante existente: FAC B0002100000077"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Factura("800101", 3);
    k.cambiar(*c_);
    const int64_t facturas = Entero("select count(*) from gva12");
    EXPECT_EQ(Refusal([&] { c_->GrabarDatos(); }), k.error);
    EXPECT_EQ(Entero("select count(*) from gva12"), facturas);
    EXPECT_EQ(Proximo(23), 500);
    EXPECT_EQ(Stock("800101"), D("100"));
    EXPECT_FALSE(conn_->TransaccionAbierta());
  }
}

// A statement failing halfway rolls back every row of the invoice, the series and the stock.
TEST_F(DocumentosTest, FallaAlGrabarDeshaceTodo) {
  Run("drop table gva54");
  const int64_t facturas = Entero("select count(*) from gva12");
  const int64_t movimientos = Entero("select count(*) from sta14");
  Factura("800101", 3);
  const std::string error = Refusal([&] { c_->GrabarDatos(); });
  EXPECT_EQ(error.rfind("Error al Grabar Comprobante de Ventas: ", 0), 0u) << error;
  EXPECT_EQ(Entero("select count(*) from gva12"), facturas);
  EXPECT_EQ(Entero("select count(*) from sta14"), movimientos);
  EXPECT_EQ(Proximo(23), 500);
  EXPECT_EQ(Stock("800101"), D("100"));
}

// Inside the caller's transaction, the caller's rollback takes the invoice away.
TEST_F(DocumentosTest, FacturaEnTransaccionDelLlamador) {
  ASSERT_TRUE(c_->IniciarTransaccion());
  Factura("000000", 1);
  c_->ClienteOcasional.razon_soci = "Cliente de paso";
  ASSERT_NO_THROW(c_->GrabarDatos());
  EXPECT_TRUE(conn_->TransaccionAbierta());
  EXPECT_EQ(Entero("select count(*) from gva38 where n_comp = '" + c_->NroComprobante +
                   "' and razon_soci = 'Cliente de paso'"),
            1);
  c_->CancelarTransaccion();
  EXPECT_EQ(Entero("select count(*) from gva12 where n_comp = '" + c_->NroComprobante + "'"), 0);
  EXPECT_EQ(Proximo(23), 500);
}

// Stock quantity: × equivalencia, and × equivalencia_2 for an article with a second stock unit;
// a negative quantity enters goods.
TEST_F(DocumentosTest, CantidadDeStockPorRenglon) {
  struct Case {
    const char* articulo;
    const char* cantidad;
    const char* equivalencia;
    const char* equivalencia_2;
    const char* stock;
    const char* tipo_mov;
  } cases[] = {
      {"800101", "2", "12", "0", "24", "S"},      // a box of 12
      {"800106", "3", "1", "2", "6", "S"},        // second stock unit, factor 2
      {"800101", "-1.5", "1", "0", "-1.5", "E"},  // a return enters the goods
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.articulo);
    Factura("800101", 1);
    c_->RenglonesVenta.Vaciar();
    c_->TextosRenglon.Vaciar();
    RenglonVenta r;
    r.renglon = 1;
    r.cod_articu = k.articulo;
    r.cantidad = D(k.cantidad);
    r.equivalencia = D(k.equivalencia);
    r.equivalencia_2 = D(k.equivalencia_2);
    c_->RenglonesVenta.Agregar(r);
    const Decimal antes = Stock(k.articulo);
    ASSERT_NO_THROW(c_->GrabarDatos());
    const std::string n = c_->NroComprobante;
    EXPECT_EQ(Numero("select cantidad from gva53 where n_comp = '" + n + "'"), D(k.stock));
    const std::string mov =
        Texto("select ncomp_in_s from sta14 where tcomp_in_s = 'FR' and n_comp = '" + n + "'");
    auto sta20 = conn_->AbrirConsulta(
        "select cantidad, tipo_mov from sta20 where tcomp_in_s = "
        "'FR' and ncomp_in_s = '" +
        mov + "'");
    ASSERT_EQ(sta20->RecordCount(), 1u);
    const Decimal q = D(k.stock);
    EXPECT_EQ(sta20->Value("cantidad").ToDecimal(), q < Decimal() ? -q : q);
    EXPECT_EQ(sta20->Value("tipo_mov").ToText(), k.tipo_mov);
    EXPECT_EQ(Stock(k.articulo), antes - q);
  }
}

// The article reads every line repeats (units, prices, whether it keeps stock) run once per
// article of the invoice; a later line of the same article writes the values read for the first
// and still moves its own stock.
TEST_F(DocumentosTest, LecturasDeArticuloUnaVezPorFactura) {
  Factura("800101", 1);
  RenglonVenta r3;
  r3.renglon = 3;
  r3.cod_articu = "800101";
  r3.descripcio = "Aceite de girasol 1,5 L";
  r3.equivalencia = D("1");
  r3.cantidad = D("4");
  r3.precio_net = D("100");
  r3.importe_gravado = D("400");
  r3.IVA = D("21");
  c_->RenglonesVenta.Agregar(r3);
  const Decimal antes = Stock("800101");
  db::StatementFaults visto;
  conn_->Conexion().SetObserverForTesting(&visto);
  ASSERT_NO_THROW(c_->GrabarDatos());
  conn_->Conexion().SetObserverForTesting(nullptr);

  for (const char* lectura :
       {"select ID_MEDIDA_STOCK from sta11 where cod_articu = '800101'",
        "select ID_MEDIDA_VENTAS from sta11 where cod_articu = '800101'",
        "select ID_MEDIDA_STOCK_2 from sta11 where cod_articu = '800101'",
        "SELECT * FROM sta12 WHERE cod_articu = '800101'",
        "select precio from gva17 where nro_de_lis = 1  and cod_articu = '800101'",
        "SELECT count(*) FROM STA11 WHERE STOCK = 1 AND COD_ARTICU = '800101'"}) {
    SCOPED_TRACE(lectura);
    EXPECT_EQ(std::count(visto.statements.begin(), visto.statements.end(), lectura), 1);
  }
  const std::string n = c_->NroComprobante;
  auto lineas = conn_->AbrirConsulta(
      "select id_medida_stock, id_medida_ventas, precio_lista, prec_ulc_l from gva53 where "
      "n_comp = '" +
      n + "' and cod_articu = '800101' order by n_rengl_v");
  ASSERT_EQ(lineas->RecordCount(), 2u);
  const int64_t medida_stock =
      Entero("select id_medida_stock from sta11 where cod_articu = '800101'");
  const int64_t medida_ventas =
      Entero("select id_medida_ventas from sta11 where cod_articu = '800101'");
  const Decimal precio =
      Numero("select precio from gva17 where nro_de_lis = 1 and cod_articu = '800101'");
  const Decimal compra = Numero("select precio_u_l from sta12 where cod_articu = '800101'");
  for (lineas->First(); !lineas->Eof(); lineas->Next()) {
    EXPECT_EQ(lineas->Value("id_medida_stock").ToInt(), medida_stock);
    EXPECT_EQ(lineas->Value("id_medida_ventas").ToInt(), medida_ventas);
    EXPECT_EQ(lineas->Value("precio_lista").ToDecimal(), precio);
    EXPECT_EQ(lineas->Value("prec_ulc_l").ToDecimal(), compra);
  }
  EXPECT_EQ(Stock("800101"), antes - D("7"));
}

// Order billing from an invoice line: only what is pending is billed, the order closes when
// nothing is left to bill; a line whose order row is missing bills nothing.
TEST_F(DocumentosTest, FacturacionDePedido) {
  Run("insert into gva21 (talon_ped, nro_pedido, cod_client, estado) values (10, 'X0000100000123', "
      "'800101', 2)");
  Run("insert into gva03 (talon_ped, nro_pedido, n_renglon, cod_articu, cant_pedid, cant_a_des, "
      "cant_a_fac, cant_pen_d, cant_pen_f) values (10, 'X0000100000123', 1, '800101', 2, 2, 2, 2, "
      "2)");
  Factura("800101", 1);
  for (auto& r : c_->RenglonesVenta) {
    r.TALON_PED = 10;
    r.NRO_PEDIDO = "X0000100000123";
    r.N_RENG_PED = r.renglon;  // line 2 has no order row
    r.FECHA_PED = kHoy;
  }
  ASSERT_NO_THROW(c_->GrabarDatos());
  EXPECT_EQ(Numero("select sum(cant_fac) from gva105 where nro_pedido = 'X0000100000123'"), D("2"));
  EXPECT_EQ(Entero("select count(*) from gva105"), 1);
  auto gva03 = conn_->AbrirConsulta("select * from gva03 where nro_pedido = 'X0000100000123'");
  for (const char* c : {"cant_a_fac", "cant_pen_f", "cant_a_des", "cant_pen_d"})
    EXPECT_EQ(gva03->Value(c).ToDecimal(), Decimal()) << c;
  EXPECT_EQ(Entero("select estado from gva21 where nro_pedido = 'X0000100000123'"), 3);
}

// A delivery note in state "P": pending quantities, the quantity as sold (a box article moves
// its units, not 12 times as many), the order delivered (pen_rem_fc 3 -> 0, pen_fac_re + 2), the
// stock and an occasional customer with its telephones.
TEST_F(DocumentosTest, Remito) {
  Run("insert into gva21 (talon_ped, nro_pedido, estado) values (10, 'X0000100000200', 2)");
  Run("insert into gva03 (talon_ped, nro_pedido, n_renglon, cod_articu, cant_pedid, cant_a_des, "
      "cant_a_fac, cant_pen_d, cant_pen_f, pen_rem_fc, pen_fac_re) values (10, 'X0000100000200', "
      "1, '800101', 5, 5, 5, 5, 5, 3, 1)");
  Run("delete from sta14 where tcomp_in_s = 'RE'");
  c_->Inicializar();
  c_->Talonario = 30;
  c_->TipoComprobante = "REM";
  c_->CodCliente = "000000";
  c_->ClienteOcasional.razon_soci = "Ocasional";
  c_->ClienteOcasional.telefono_1 = "4444-5555";
  c_->CodDeposito = "01";
  c_->NroLista = 1;
  c_->FechaComprobante = kHoy;
  RenglonVenta r;
  r.renglon = 1;
  r.cod_articu = "800101";
  r.cantidad = D("5");
  r.equivalencia = D("12");
  r.precio_net = D("10");
  r.TALON_PED = 10;
  r.NRO_PEDIDO = "X0000100000200";
  r.N_RENG_PED = 1;
  c_->RenglonesVenta.Agregar(r);
  ASSERT_NO_THROW(c_->GrabarRemitoVenta("P"));
  EXPECT_EQ(c_->NroComprobante, "R0000300000700");
  EXPECT_EQ(Proximo(30), 701);
  auto sta20 = conn_->AbrirConsulta(
      "select * from sta20 where tcomp_in_s = 'RE' and ncomp_in_s = '00000000'");
  ASSERT_EQ(sta20->RecordCount(), 1u);
  EXPECT_EQ(sta20->Value("cantidad").ToDecimal(), D("5"));
  EXPECT_EQ(sta20->Value("cant_pend").ToDecimal(), D("5"));
  EXPECT_EQ(sta20->Value("plista_rem").ToDecimal(), D("1000"));
  EXPECT_EQ(Stock("800101"), D("95"));
  auto gva03 = conn_->AbrirConsulta("select * from gva03 where nro_pedido = 'X0000100000200'");
  EXPECT_EQ(gva03->Value("cant_a_des").ToDecimal(), Decimal());
  EXPECT_EQ(gva03->Value("pen_rem_fc").ToDecimal(), Decimal());
  EXPECT_EQ(gva03->Value("pen_fac_re").ToDecimal(), D("3"));
  EXPECT_EQ(Entero("select count(*) from gva106 where nro_pedido = 'X0000100000200'"), 1);
  // Still to invoice: the order stays open.
  EXPECT_EQ(Entero("select estado from gva21 where nro_pedido = 'X0000100000200'"), 2);
  EXPECT_EQ(Texto("select telefono_1 from gva38 where t_comp = 'REM' and n_comp = '" +
                  c_->NroComprobante + "'"),
            "4444-5555");
}

// A quotation: valid-until from the ERP's validity days, FECHA_ADI1 as the day number + 10, line
// amounts after the discount; a number already used is refused.
TEST_F(DocumentosTest, Cotizacion) {
  c_->Inicializar();
  c_->CodCliente = "800101";
  c_->FechaComprobante = kHoy;
  c_->NroLista = 1;
  c_->IMPORTE_GR = D("27");
  RenglonVenta r;
  r.renglon = 1;
  r.cod_articu = "800101";
  r.cantidad = D("3");
  r.precio_net = D("10");
  r.bonificacion = D("10");
  r.equivalencia = D("1");
  c_->RenglonesVenta.Agregar(r);
  ASSERT_TRUE(c_->GrabarCotizacionVenta(50));
  const std::string n = c_->NroCotizacion;
  EXPECT_EQ(Proximo(50), 901);
  auto gva08 = conn_->AbrirConsulta("select * from gva08 where n_cotiz = '" + n + "'");
  ASSERT_EQ(gva08->RecordCount(), 1u);
  EXPECT_EQ(gva08->Value("fecha_vig").ToDateTime(), kHoy.AddDays(15));
  // The day number is written bare; the database counts it from 1 January 1900.
  EXPECT_EQ(gva08->Value("fecha_adi1").ToDateTime(), kHoy.AddDays(12));
  EXPECT_EQ(gva08->Value("t_cliente").ToText(), "H");
  auto gva09 = conn_->AbrirConsulta("select * from gva09 where n_cotiz = '" + n + "'");
  ASSERT_EQ(gva09->RecordCount(), 1u);
  EXPECT_EQ(gva09->Value("importe").ToDecimal(), D("27"));
  EXPECT_EQ(gva09->Value("precio_bonif").ToDecimal(), D("9"));

  c_->NroCotizacion = n;
  EXPECT_EQ(Refusal([&] { c_->GrabarCotizacionVenta(50); }), "Comprobante existente: " + n);
}

// Stock balances are changed in the database, never read and written back: postings of one
// article from several connections at once all count, also when the balance row is created by
// one of them.
TEST_F(DocumentosTest, StockConcurrenteNoPierdeMovimientos) {
  constexpr int kHilos = 6, kCada = 10;
  std::vector<std::string> errores(kHilos);
  std::vector<std::thread> hilos;
  for (int h = 0; h < kHilos; ++h) {
    hilos.emplace_back([&, h] {
      try {
        auto conn = company_->Connect("empresa");
        for (int i = 0; i < kCada; ++i) {
          GuardaTransaccion guarda(*conn);
          DescontarStock(*conn, "800101", "01", D("1.5"), Decimal(), kHoy);
          DescontarStock(*conn, "800102", "09", D("1"), D("0.5"), kHoy);
          guarda.Confirmar();
        }
      } catch (const std::exception& e) {
        errores[h] = e.what();
      }
    });
  }
  for (auto& t : hilos)
    t.join();
  for (const auto& e : errores)
    EXPECT_EQ(e, "");
  EXPECT_EQ(Stock("800101"), D("100") - D("1.5") * Decimal::FromInt(kHilos * kCada));
  EXPECT_EQ(Stock("800102", "09"), -Decimal::FromInt(kHilos * kCada));
  EXPECT_EQ(Numero("select cant_stock_2 from sta19 where cod_articu = '800102' and cod_deposi = "
                   "'09'"),
            -D("0.5") * Decimal::FromInt(kHilos * kCada));
}

// A movement-number read that fails fails the posting instead of numbering "00000000".
TEST_F(DocumentosTest, NumeroDeMovimientoConLecturaFallida) {
  conn_->IniciarTransaccion();
  EXPECT_EQ(NumeroMovimientoStock(*conn_, "ZZ"), "00000000");
  Run("insert into sta14 (tcomp_in_s, ncomp_in_s) values ('ZZ', '00000009')");
  EXPECT_EQ(NumeroMovimientoStock(*conn_, "ZZ"), "00000010");
  conn_->CancelarTransaccion();
  Run("drop table sta14");
  EXPECT_THROW(NumeroMovimientoStock(*conn_, "FR"), std::exception);
}

}  // namespace
}  // namespace mg::sales
