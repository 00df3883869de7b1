#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "common/series_codec.h"
#include "posting/posting_test_support.h"
#include "posting/test_payloads.h"

namespace mg {
namespace {

using testing::EmpresaDePrueba;
namespace tp = testpayloads;

constexpr const char* kSegunda = "empresa_demo2";

// A line text as the device sends it: (document type, nro_pedido, n_renglon, desc, desc_adic).
using Texto = tp::Row;

// Posts an upload given by its description, with `textos` as its texts part.
bool Grabar(EmpresaDePrueba& empresa, const std::string& descripcion,
            const std::vector<Texto>& textos, std::string* respuesta = nullptr) {
  const devicesim::PartesPedido partes = devicesim::PartesDesdeDescripcion(descripcion);
  auto comprobante = empresa.Comprobante();
  const bool ok = comprobante->GrabarPedidos(partes.pedidos, partes.renglones, partes.clientes,
                                             tp::Table(tp::TextosCols(), textos));
  if (respuesta)
    *respuesta = comprobante->Respuesta;
  return ok;
}

std::string Mensajes(const EmpresaDePrueba& empresa) {
  std::string texto;
  for (const std::string& m : empresa.mensajes)
    texto += "\n" + m;
  return texto;
}

int64_t Proximo(EmpresaDePrueba& empresa, int talonario) {
  return DesencriptarNumero(
      empresa.Leer("select proximo from gva43 where talonario = " + std::to_string(talonario)));
}

// Seller 02 invoices on its editable series 23: a credit invoice for a customer charged internal
// taxes (condition 3, three instalments) with a text, and a cash one; a delivery note of the same
// intake is posted after them.
constexpr const char* kFacturas = R"(
  pedido F1 t_comp=FAC cliente=800104 vendedor=02 fecha=15/05/2024 talonario=23 n_comp=B0002100000501 leyenda1="Gracias por su compra"
  renglon 800104 cantidad=10 precio=100
  renglon 800101 cantidad=3 precio=100
  renglon 800105 cantidad=2 precio=50
  renglon 999999 cantidad=1 precio=10
  pedido F2 t_comp=FAC cliente=800105 vendedor=02 fecha=15/05/2024 talonario=23 n_comp=B0002100000502 leyenda1=Contado
  renglon 800101 cantidad=1 precio=100
  pedido R1 t_comp=REM cliente=800105 vendedor=02 fecha=15/05/2024 talonario=30 remito=1
  renglon 800101 cantidad=2 precio=100
)";

class FacturasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    empresa_.Ejecutar("update gva14 set ii_l = 'S', cond_vta = 3 where cod_client = '800104'");
    stock_antes_ = Stock("800101");
    saldo_antes_ = empresa_.Leer("select saldo_cc from gva14 where cod_client = '800104'");
  }
  std::string Stock(const std::string& articulo, const std::string& deposito = "01") {
    return empresa_.Leer("select cant_stock from sta19 where cod_articu = '" + articulo +
                         "' and cod_deposi = '" + deposito + "'");
  }
  EmpresaDePrueba empresa_;
  std::string stock_antes_, saldo_antes_;
};

// Every row of an invoice and its stock movement, the instalments and the balance of the credit
// sale, the cash sale without them, and the answer.
TEST_F(FacturasTest, CreditoYContado) {
  std::string respuesta;
  ASSERT_TRUE(
      Grabar(empresa_, kFacturas, {{"FAC", "F1", "2", "Aceite", "Entregar frío"}}, &respuesta))
      << respuesta << Mensajes(empresa_);
  const std::string remito =
      empresa_.Leer("select n_comp from sta14 where t_comp = 'REM' and cod_pro_cl = '800105'");
  EXPECT_EQ(respuesta, "{\"comando\":\"PEDIDO_OK\",\"last_comp\":\"" + remito +
                           "\",\"comprobantes\":[{\"nro_pedido\":\"F1\",\"t_comp\":\"FAC\","
                           "\"n_comp\":\"B0002100000501\"},{\"nro_pedido\":\"F2\",\"t_comp\":"
                           "\"FAC\",\"n_comp\":\"B0002100000502\"},{\"nro_pedido\":\"R1\","
                           "\"t_comp\":\"REM\",\"n_comp\":\"" +
                           remito + "\"}]}");
  EXPECT_TRUE(empresa_.Mensaje("Comprobante Grabado: FAC B0002100000501"));
  // 10 × 100 with 8 % internal tax, 3 × 100, 2 × 50 with a fixed internal tax of 5.00, all 21 %
  // VAT: net 1400, VAT 294, internal taxes 85 in the total only.
  EXPECT_EQ(empresa_.Filas("select N_COMP, COD_CLIENT, COND_VTA, ESTADO, IMPORTE, IMPORTE_GR, "
                           "IMPORTE_IV, IMPORTE_IN, IMPORTE_EX, COD_SUCURS, TALONARIO, "
                           "TCOMP_IN_V, LEYENDA_1 from gva12 where talonario = 23 order by N_COMP"),
            (std::vector<std::string>{
                "B0002100000501 | 800104 | 3 | PEN | 1779 | 1400 | 294 | 0 | 0 | 01 | 23 | FR | "
                "Gracias por su compra",
                "B0002100000502 | 800105 | 1 | *** | 121 | 100 | 21 | 0 | 0 | 01 | 23 | FR | "
                "Contado"}));
  EXPECT_EQ(
      empresa_.Filas("select COD_ALICUO, IMPORTE, NETO_GRAV, PORCENTAJE from gva42 where "
                     "N_COMP = 'B0002100000501' order by COD_ALICUO"),
      (std::vector<std::string>{"1 | 294 | 1400 | 21", "10 | 80 | 1000 | 8", "12 | 5 | 100 | 0"}));
  // The text takes its own line number: the line after it is two higher; the unknown article is
  // left out.
  EXPECT_EQ(empresa_.Filas("select N_RENGL_V, COD_ARTICU, CANTIDAD, PRECIO_NET, PRECIO_PAN from "
                           "gva53 where N_COMP = 'B0002100000501' order by N_RENGL_V"),
            (std::vector<std::string>{"1 | 800104 | 10 | 100 | 1000", "2 | 800101 | 3 | 100 | 300",
                                      "3 |  | 0 | 0 | 0", "4 | 800105 | 2 | 50 | 100"}));
  EXPECT_EQ(empresa_.Filas("select n_renglon, desc_adic from gva45 where n_comp = "
                           "'B0002100000501'"),
            std::vector<std::string>{"3 | Entregar frío"});
  EXPECT_EQ(empresa_.Filas("select importe_vt from gva46 where n_comp = 'B0002100000501'"),
            (std::vector<std::string>{"593", "593", "593"}));
  EXPECT_EQ(empresa_.Leer("select count(*) from gva46 where n_comp = 'B0002100000502'"), "0");
  EXPECT_EQ(std::stod(empresa_.Leer("select saldo_cc from gva14 where cod_client = '800104'")),
            std::stod(saldo_antes_) + 1779);
  // Consecutive movements of kind FR; the stock leaves the header's warehouse, the delivery note
  // the seller's.
  const std::vector<std::string> movimientos = empresa_.Filas(
      "select NCOMP_IN_S from sta14 where TCOMP_IN_S = 'FR' and talonario = 23 "
      "order by NCOMP_IN_S");
  ASSERT_EQ(movimientos.size(), 2u);
  EXPECT_EQ(std::stoll(movimientos[1]), std::stoll(movimientos[0]) + 1);
  EXPECT_EQ(std::stod(Stock("800101")), std::stod(stock_antes_) - 4);
  EXPECT_EQ(Proximo(empresa_, 23), 503);
  // Invoices stay in the company database; only delivery notes are copied.
  EXPECT_EQ(empresa_.Leer("select count(*) from gva12 where talonario = 23", kSegunda), "0");
}

// Refusals undo every invoice of the intake: nothing remains, the answer lists none, the series
// and the stock did not move.
TEST_F(FacturasTest, UnaFacturaRechazadaDeshaceTodas) {
  struct Caso {
    const char* nombre;
    const char* segunda;  // the second header
    const char* mensaje;
  };
  const std::vector<Caso> casos = {
      {"number already used",
       "pedido F2 t_comp=FAC cliente=800105 vendedor=02 fecha=15/05/2024 talonario=23 "
       "n_comp=B0002100000501\nrenglon 800101 cantidad=1 precio=100",
       "Comprobante existente: FAC B0002100000501"},
      {"empty number",
       "pedido F2 t_comp=FAC cliente=800105 vendedor=02 fecha=15/05/2024 talonario=23\n"
       "renglon 800101 cantidad=1 precio=100",
       "Error al leer número de comprobante TANGO"},
      {"number that is no number",
       "pedido F2 t_comp=FAC cliente=800105 vendedor=02 fecha=15/05/2024 talonario=23 "
       "n_comp=\"B00021'; --\"\nrenglon 800101 cantidad=1 precio=100",
       "Número de comprobante Inválido: B00021'; --"},
      {"negative total",
       "pedido F2 t_comp=FAC cliente=800105 vendedor=02 fecha=15/05/2024 talonario=23 "
       "n_comp=B0002100000502\nrenglon 800101 cantidad=-3 precio=100",
       "Total Inválido. No puede ser negativo"},
      {"unknown customer",
       "pedido F2 t_comp=FAC cliente=799999 vendedor=02 fecha=15/05/2024 talonario=23 "
       "n_comp=B0002100000502\nrenglon 800101 cantidad=1 precio=100",
       "Cliente no Existe: 799999"},
      {"amount out of range",
       "pedido F2 t_comp=FAC cliente=800105 vendedor=02 fecha=15/05/2024 talonario=23 "
       "n_comp=B0002100000502\nrenglon 800101 cantidad=900000000000 precio=900000000000",
       "ERROR al grabar Comprobante Nº Interno: F2 - Error: Importe fuera de rango en el renglón 1 "
       "(800101)"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    EmpresaDePrueba empresa;
    const std::string stock = empresa.Leer(
        "select cant_stock from sta19 where cod_articu = '800101' and cod_deposi = '01'");
    const int64_t proximo = Proximo(empresa, 23);
    std::string respuesta;
    EXPECT_FALSE(
        Grabar(empresa,
               std::string("pedido F1 t_comp=FAC cliente=800104 vendedor=02 fecha=15/05/2024 "
                           "talonario=23 n_comp=B0002100000501\n"
                           "renglon 800101 cantidad=1 precio=100\n") +
                   caso.segunda,
               {}, &respuesta));
    EXPECT_TRUE(empresa.Mensaje(caso.mensaje));
    EXPECT_EQ(respuesta, "{\"comando\":\"PEDIDO_ERROR\",\"last_comp\":\"\"}");
    for (const char* tabla : {"gva12", "gva53", "gva42", "gva46", "sta14", "GVA54"}) {
      EXPECT_EQ(empresa.Leer(std::string("select count(*) from ") + tabla +
                             " where n_comp like 'B00021%'"),
                "0")
          << tabla;
    }
    EXPECT_EQ(empresa.Leer("select cant_stock from sta19 where cod_articu = '800101' and "
                           "cod_deposi = '01'"),
              stock);
    EXPECT_EQ(Proximo(empresa, 23), proximo);
  }
}

// An invoice intake without the delivery-note or legend columns invoices nothing.
TEST_F(FacturasTest, SinColumnasDeRemitoOLeyendasNoFactura) {
  std::vector<tp::Col> columnas = tp::PedidosCols();
  tp::Row pedido = tp::Pedido("F1", "800104", "15/05/2024");
  pedido[1] = "B0002100000501";  // n_comp
  pedido[4] = "02";              // seller
  pedido[7] = "23";              // series
  auto comprobante = empresa_.Comprobante();
  EXPECT_FALSE(
      comprobante->GrabarPedidos(tp::Table(columnas, {pedido}),
                                 tp::Table(tp::RenglonesCols(), {tp::Renglon("F1", 1, "800101")}),
                                 "", tp::Table(tp::TextosCols(), {})));
  EXPECT_EQ(comprobante->Respuesta, "{\"comando\":\"PEDIDO_ERROR\",\"last_comp\":\"\"}");
  EXPECT_TRUE(empresa_.Mensaje("Falta la columna Pedidos.remito"));
  EXPECT_EQ(empresa_.Leer("select count(*) from gva12 where talonario = 23"), "0");
}

}  // namespace
}  // namespace mg

namespace mg {
namespace {

// Delivery notes: the seller's warehouse, pending quantities, a box article moving the units
// sold, legends cut to 60 characters, copies for a customer with a CUIT (one answer entry), the
// occasional customer with its telephones, and an unknown customer reported as a failure that
// does not stop the others.
TEST(RemitosTest, RemitosDelDispositivo) {
  EmpresaDePrueba empresa;
  empresa.Ejecutar("update sta11 set equivale_v = 12 where cod_articu = '800102'");
  const std::string leyenda(70, 'L');
  std::string respuesta;
  EXPECT_FALSE(Grabar(empresa,
                      R"(
    pedido R1 t_comp=REM cliente=800105 vendedor=02 fecha=15/05/2024 talonario=30 remito=1 leyenda1=)" +
                          leyenda + R"(
    renglon 800101 cantidad=5 precio=100
    renglon 800102 cantidad=2 precio=50
    pedido R2 t_comp=REM cliente=800102 vendedor=01 fecha=15/05/2024 talonario=30 remito=1
    renglon 800101 cantidad=1 precio=100
    pedido R3 t_comp=REM cliente=799999 vendedor=01 fecha=15/05/2024 talonario=30 remito=1
    renglon 800101 cantidad=1 precio=100
    pedido R4 t_comp=REM cliente=000000 vendedor=01 fecha=15/05/2024 talonario=30 remito=1 razon="Juan Paz" telefono1=4444-1111 telefono2=15-2222
    renglon 800101 cantidad=1 precio=100
  )",
                      {{"REM", "R1", "1", "Aceite", "Frágil"},
                       {"REM", "R2", "1", "Aceite", "O'Hara: entregar por la tarde"}},
                      &respuesta));
  EXPECT_TRUE(empresa.Mensaje("ERROR al grabar Remito Nº Interno: R3 - Cliente no Existe: 799999"))
      << Mensajes(empresa);
  const std::vector<std::string> numeros = empresa.Filas(
      "select N_COMP from sta14 where TCOMP_IN_S = 'RE' and talonario = 30 and COD_PRO_CL in "
      "('800105', '800102', '000000') order by COD_PRO_CL desc");
  ASSERT_EQ(numeros.size(), 3u) << Mensajes(empresa);
  EXPECT_EQ(respuesta,
            "{\"comando\":\"PEDIDO_OK\",\"last_comp\":\"\",\"comprobantes\":["
            "{\"nro_pedido\":\"R1\",\"t_comp\":\"REM\",\"n_comp\":\"" +
                numeros[0] + "\"},{\"nro_pedido\":\"R2\",\"t_comp\":\"REM\",\"n_comp\":\"" +
                numeros[1] + "\"},{\"nro_pedido\":\"R4\",\"t_comp\":\"REM\",\"n_comp\":\"" +
                numeros[2] + "\"}]}");
  EXPECT_EQ(empresa.Filas("select ESTADO_MOV, LEYENDA1 from sta14 where N_COMP = '" + numeros[0] +
                          "' and TCOMP_IN_S = 'RE'"),
            std::vector<std::string>{"P | " + std::string(60, 'L')});
  // The box article moves 2 units, not 24; seller 02 delivers from its warehouse 02.
  EXPECT_EQ(empresa.Filas("select COD_ARTICU, CANTIDAD, CANT_PEND, CAN_EQUI_V, COD_DEPOSI from "
                          "sta20 where TCOMP_IN_S = 'RE' and NCOMP_IN_S = (select NCOMP_IN_S from "
                          "sta14 where TCOMP_IN_S = 'RE' and N_COMP = '" +
                          numeros[0] + "') order by N_RENGL_S"),
            (std::vector<std::string>{"800101 | 5 | 5 | 1 | 02", "800102 | 2 | 2 | 12 | 02"}));
  // Quotes and accents are data; a text longer than its column is cut, and the cut is logged.
  EXPECT_EQ(empresa.Filas("select n_comp, n_renglon, desc_adic from gva45 where t_comp = 'REM' "
                          "order by n_comp"),
            (std::vector<std::string>{numeros[0] + " | 1 | Frágil",
                                      numeros[1] + " | 1 | O'Hara: entregar por"}));
  EXPECT_TRUE(
      empresa.Mensaje("Texto recortado a 20 caracteres en TextosRenglon.desc_adic: "
                      "O'Hara: entregar por la tarde"));
  EXPECT_EQ(empresa.Filas("select razon_soci, telefono_1, telefono_2 from gva38 where t_comp = "
                          "'REM'"),
            std::vector<std::string>{"Juan Paz | 4444-1111 | 15-2222"});
  // Only the customer with a CUIT is copied, numbered in that database's series.
  EXPECT_EQ(empresa.Filas("select COD_PRO_CL from sta14 where TCOMP_IN_S = 'RE' and talonario = "
                          "30 and COD_PRO_CL in ('800105', '800102', '000000')",
                          kSegunda),
            std::vector<std::string>{"800102"});
  EXPECT_TRUE(empresa.Mensaje("Base: empresa_demo2\t - Remito Grabado: "));
}

// Quotations after the orders of the same intake: valid for the ERP's 15 days, amounts after the
// line discount, the occasional customer; an unknown customer fails the intake's result only.
TEST(CotizacionesTest, CotizacionesDelDispositivo) {
  EmpresaDePrueba empresa;
  std::string respuesta;
  EXPECT_FALSE(Grabar(empresa, R"(
    pedido C1 t_comp=COT cliente=800102 vendedor=01 fecha=15/05/2024 talonario=50 cotizacion=1 lista=1
    renglon 800101 cantidad=3 precio=10 descuento=10
    pedido C2 t_comp=COT cliente=000000 vendedor=01 fecha=15/05/2024 talonario=50 cotizacion=1 razon="Ana Sol" telefono1=555
    renglon 800103 cantidad=1 precio=300
    pedido C3 t_comp=COT cliente=799999 vendedor=01 fecha=15/05/2024 talonario=50 cotizacion=1
    renglon 800101 cantidad=1 precio=10
    pedido P1 cliente=800102 vendedor=03 fecha=15/05/2024
    renglon 800101 cantidad=1 precio=1000
  )",
                      {}, &respuesta));
  EXPECT_TRUE(
      empresa.Mensaje("ERROR al grabar Cotización Nº Interno: C3 - Cliente no Existe: 799999"))
      << Mensajes(empresa);
  const std::vector<std::string> cotizaciones =
      empresa.Filas("select N_COTIZ from GVA08 where talonario = 50 order by N_COTIZ");
  ASSERT_EQ(cotizaciones.size(), 2u) << Mensajes(empresa);
  const std::string pedido = empresa.Leer("select nro_pedido from gva21 where talon_ped = 10");
  EXPECT_NE(respuesta.find("\"comprobantes\":[{\"nro_pedido\":\"P1\",\"t_comp\":\"PED\",\"n_comp\":"
                           "\"" +
                           pedido + "\"}"),
            std::string::npos)
      << respuesta;
  EXPECT_NE(respuesta.find("{\"nro_pedido\":\"C2\",\"t_comp\":\"COT\""), std::string::npos)
      << respuesta;
  EXPECT_EQ(empresa.Filas("select COD_CLIENT, T_CLIENTE, FECHA_VIG, IMPORTE, IMPORTE_IV, "
                          "NRO_DE_LIS from GVA08 where N_COTIZ = '" +
                          cotizaciones[0] + "'"),
            std::vector<std::string>{"800102 | H | 2024-05-30 00:00:00 | 27 | 5.67 | 1"});
  EXPECT_EQ(empresa.Filas("select CANT_TOTAL, PRECIO, PORC_DTO, IMPORTE, PRECIO_BONIF from GVA09 "
                          "where N_COTIZ = '" +
                          cotizaciones[0] + "'"),
            std::vector<std::string>{"3 | 10 | 10 | 27 | 9"});
  EXPECT_EQ(empresa.Filas("select razon_soci, telefono_1, n_comp from gva38 where t_comp = 'COT'"),
            std::vector<std::string>{"Ana Sol | 555 | " + cotizaciones[1]});
}

// A failing quotation undoes every quotation of the intake and none is reported; a failing
// delivery note stops the ones after it and leaves the ones before.
TEST(CotizacionesTest, UnaFallaDeshaceLasCotizacionesYCortaLosRemitos) {
  EmpresaDePrueba empresa;
  std::string respuesta;
  EXPECT_FALSE(Grabar(empresa, R"(
    pedido A1 t_comp=COT cliente=800102 vendedor=01 fecha=15/05/2024 talonario=50 cotizacion=1
    renglon 800101 cantidad=1 precio=10
    pedido A2 t_comp=COT cliente=800102 vendedor=99 fecha=15/05/2024 talonario=50 cotizacion=1
    renglon 800101 cantidad=1 precio=10
    pedido B1 t_comp=REM cliente=800105 vendedor=01 fecha=15/05/2024 talonario=30 remito=1
    renglon 800101 cantidad=1 precio=10
    pedido B2 t_comp=REM cliente=800105 vendedor=99 fecha=15/05/2024 talonario=30 remito=1
    renglon 800101 cantidad=1 precio=10
    pedido B3 t_comp=REM cliente=800105 vendedor=01 fecha=15/05/2024 talonario=30 remito=1
    renglon 800101 cantidad=1 precio=10
  )",
                      {}, &respuesta));
  EXPECT_TRUE(
      empresa.Mensaje("ERROR al grabar Cotización Nº Interno: A2 - Error: Código "
                      "Vendedor Inválido"))
      << Mensajes(empresa);
  EXPECT_TRUE(
      empresa.Mensaje("ERROR al grabar Remito Nº Interno: B2 - Error: Código Vendedor "
                      "Inválido"));
  EXPECT_EQ(empresa.Leer("select count(*) from GVA08 where cod_client = '800102'"), "0");
  EXPECT_EQ(empresa.Leer("select count(*) from sta14 where t_comp = 'REM' and cod_pro_cl = "
                         "'800105'"),
            "1");
  EXPECT_EQ(respuesta.find("COT"), std::string::npos) << respuesta;
  EXPECT_NE(respuesta.find("{\"nro_pedido\":\"B1\",\"t_comp\":\"REM\""), std::string::npos)
      << respuesta;
  EXPECT_EQ(respuesta.find("B3"), std::string::npos) << respuesta;
}

// Devices invoicing one article at once, one of them with a number another one took, while a
// third sends a delivery note of it: every posted quantity leaves the stock, the movement numbers
// are distinct, the repeated number is refused.
TEST(FacturasConcurrentesTest, StockYNumeros) {
  EmpresaDePrueba empresa;
  const auto stock = [&] {
    return std::stod(empresa.Leer(
        "select cant_stock from sta19 where cod_articu = '800101' and cod_deposi = '01'"));
  };
  const double antes = stock();
  struct Envio {
    std::string descripcion;
    bool ok = false;
  };
  std::vector<Envio> envios = {
      {"pedido A t_comp=FAC cliente=800105 vendedor=02 fecha=15/05/2024 talonario=23 "
       "n_comp=B0002100000601\nrenglon 800101 cantidad=2 precio=100"},
      {"pedido B t_comp=FAC cliente=800105 vendedor=02 fecha=15/05/2024 talonario=23 "
       "n_comp=B0002100000602\nrenglon 800101 cantidad=3 precio=100"},
      {"pedido C t_comp=FAC cliente=800105 vendedor=02 fecha=15/05/2024 talonario=23 "
       "n_comp=B0002100000601\nrenglon 800101 cantidad=5 precio=100"},
      {"pedido D t_comp=REM cliente=800105 vendedor=01 fecha=15/05/2024 talonario=30 remito=1\n"
       "renglon 800101 cantidad=7 precio=100"},
  };
  std::vector<std::thread> hilos;
  for (Envio& envio : envios) {
    hilos.emplace_back([&empresa, &envio] {
      const auto partes = devicesim::PartesDesdeDescripcion(envio.descripcion);
      auto comprobante =
          std::make_unique<TZRComprobante>([&empresa] { return empresa.Conexion(); }, nullptr);
      envio.ok = comprobante->GrabarPedidos(partes.pedidos, partes.renglones, "", partes.textos);
    });
  }
  for (std::thread& h : hilos)
    h.join();
  EXPECT_TRUE(envios[1].ok);
  EXPECT_TRUE(envios[3].ok);
  ASSERT_NE(envios[0].ok, envios[2].ok);
  const double facturado = envios[0].ok ? 2 : 5;
  EXPECT_EQ(stock(), antes - facturado - 3 - 7);
  EXPECT_EQ(empresa.Leer("select count(*) from gva12 where talonario = 23"), "2");
  EXPECT_EQ(empresa.Leer("select count(distinct NCOMP_IN_S) from sta14 where TCOMP_IN_S = 'FR' "
                         "and talonario = 23"),
            "2");
}

}  // namespace
}  // namespace mg
