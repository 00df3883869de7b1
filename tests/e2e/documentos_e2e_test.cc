// Invoices, delivery notes and quotations sent by devices to the real headless server on a copy
// of the demo company, written as devicesim descriptions: the answer and every ERP row each
// document left, the stock balances and movement numbers, the series, and devices posting at once.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "common/series_codec.h"
#include "tests/e2e/demo_server_test.h"
#include "tests/e2e/e2e_support.h"
#include "tools/erpgen/init_demo.h"

namespace mg::e2e {
namespace {

namespace fs = std::filesystem;

class DocumentosE2eTest : public DemoServerTest {
 protected:
  static int Send(const std::string& description, const std::string& device, std::string* answer,
                  const std::string& usuario = "02") {
    return SendDescription(description, device, answer, usuario);
  }
  static double Stock(const std::string& articulo, const std::string& deposito) {
    const std::vector<std::string> rows = Rows("select cant_stock from sta19 where cod_articu = '" +
                                               articulo + "' and cod_deposi = '" + deposito + "'");
    return rows.empty() ? 0 : std::stod(rows[0]);
  }
  static int64_t UltimoMovimiento(const std::string& tipo) {
    return std::stoll(Row("select max(NCOMP_IN_S) from sta14 where TCOMP_IN_S = '" + tipo + "'"));
  }
};

// Seller 02 on its series 23: a credit invoice of a customer charged internal taxes (three
// instalments, a text taking two line numbers) and a cash one from warehouse 02 (a box article, an
// article without a stock row there).
TEST_F(DocumentosE2eTest, FacturaCuentaCorrienteYContado) {
  const double saldo = Number("select saldo_cc from gva14 where cod_client = '800301'");
  const double cajas = Stock("800301", "02");
  const int64_t movimiento = UltimoMovimiento("FR");
  ASSERT_EQ(Rows("select 1 from sta19 where cod_articu = '800107' and cod_deposi = '02'").size(),
            0u);
  std::string answer;
  ASSERT_EQ(Send(R"(
    factura F1 cliente=800301 vendedor=02 fecha=15/05/2024 n_comp=B0002100000701 leyenda1="Gracias"
    renglon 800104 cantidad=7 precio=1000 texto="Retirar en depósito"
    renglon 800103 cantidad=1 precio=144
    factura F2 cliente=800302 vendedor=02 fecha=15/05/2024 n_comp=B0002100000702 deposito=02
    renglon 800301 cantidad=2 precio=1200
    renglon 800107 cantidad=1 precio=700
  )",
                 "e2e-facturas", &answer),
            0)
      << answer;
  EXPECT_NE(answer.find(R"("comando":"PEDIDO_OK","last_comp":"B0002100000702","comprobantes":[)"
                        R"({"nro_pedido":"F1","t_comp":"FAC","n_comp":"B0002100000701"},)"
                        R"({"nro_pedido":"F2","t_comp":"FAC","n_comp":"B0002100000702"}])"),
            std::string::npos)
      << answer;
  // 7 × 1000 with VAT 21 % and internal tax 8 % (the customer's II_L is "S"), 144 exempt: net
  // 7144, VAT 1470, internal tax 560 in the total only.
  EXPECT_EQ(Rows("select N_COMP, COND_VTA, ESTADO, IMPORTE, IMPORTE_GR, IMPORTE_IV, IMPORTE_IN, "
                 "COD_SUCURS, TCOMP_IN_V, LEYENDA_1 from gva12 where talonario = 23 order by "
                 "N_COMP"),
            (std::vector<std::string>{"B0002100000701|3|PEN|9174|7144|1470|0|01|FR|Gracias",
                                      "B0002100000702|1|***|3751|3100|651|0|02|FR|"}));
  EXPECT_EQ(Rows("select COD_ALICUO, IMPORTE, NETO_GRAV, PORCENTAJE from gva42 where N_COMP = "
                 "'B0002100000701' order by COD_ALICUO"),
            (std::vector<std::string>{"1|1470|7000|21", "10|560|7000|8"}));
  EXPECT_EQ(Rows("select N_RENGL_V, COD_ARTICU, CANTIDAD, CAN_EQUI_V, PRECIO_NET, COD_DEPOSI from "
                 "gva53 where N_COMP in ('B0002100000701', 'B0002100000702') order by N_COMP, "
                 "N_RENGL_V"),
            (std::vector<std::string>{"1|800104|7|1|1000|01", "2||0|0|0|", "3|800103|1|1|144|01",
                                      "1|800301|24|12|1200|02", "2|800107|1|1|700|02"}));
  EXPECT_EQ(Rows("select n_renglon, desc_adic from gva45 where n_comp = 'B0002100000701'"),
            std::vector<std::string>{"2|Retirar en depósito"});
  // The credit sale: three instalments adding up to the total, and the customer's balance.
  EXPECT_EQ(Rows("select importe_vt from gva46 where n_comp = 'B0002100000701'"),
            (std::vector<std::string>{"3058", "3058", "3058"}));
  EXPECT_EQ(Rows("select 1 from gva46 where n_comp = 'B0002100000702'").size(), 0u);
  EXPECT_DOUBLE_EQ(Number("select saldo_cc from gva14 where cod_client = '800301'"), saldo + 9174);
  // The stock movements follow the demo's, one per invoice, linked to every line.
  EXPECT_EQ(Rows("select NCOMP_IN_S, N_COMP, ESTADO_MOV from sta14 where TCOMP_IN_S = 'FR' and "
                 "talonario = 23 order by NCOMP_IN_S"),
            (std::vector<std::string>{fmt::format("{:08}|B0002100000701|F", movimiento + 1),
                                      fmt::format("{:08}|B0002100000702|F", movimiento + 2)}));
  EXPECT_EQ(Row("select count(*) from GVA54 where N_COMP in ('B0002100000701', "
                "'B0002100000702')"),
            "4");
  EXPECT_EQ(Rows("select COD_ARTICU, CANTIDAD, TIPO_MOV from sta20 where TCOMP_IN_S = 'FR' and "
                 "NCOMP_IN_S = '" +
                 fmt::format("{:08}", movimiento + 2) + "' order by N_RENGL_S"),
            (std::vector<std::string>{"800301|24|S", "800107|1|S"}));
  // The box article leaves 24 units; the article without a row there gets one.
  EXPECT_DOUBLE_EQ(Stock("800301", "02"), cajas - 24);
  EXPECT_EQ(Row("select cant_stock from sta19 where cod_articu = '800107' and cod_deposi = '02'"),
            "-1");
  EXPECT_EQ(Proximo(23), 703);
  EXPECT_EQ(Rows("select nro_pedido, t_comp, n_comp from ZRPm_IngresoComp where device_id = "
                 "'e2e-facturas' order by nro_pedido"),
            (std::vector<std::string>{"F1|FAC|B0002100000701", "F2|FAC|B0002100000702"}));
}

// The same intake with its second number already used: nothing of either invoice remains and the
// answer lists none.
TEST_F(DocumentosE2eTest, NumeroUsadoDeshaceElIngreso) {
  const int64_t proximo = Proximo(23);
  const double stock = Stock("800104", "01");
  const std::string usado =
      Row("select top 1 n_comp from gva12 where t_comp = 'FAC' and "
          "n_comp like 'B%' order by n_comp");
  std::string answer;
  EXPECT_EQ(Send(R"(
    factura F1 cliente=800301 vendedor=02 fecha=15/05/2024 n_comp=B0002100000801
    renglon 800104 cantidad=7 precio=1000
    factura F2 cliente=800302 vendedor=02 fecha=15/05/2024 n_comp=)" +
                     usado + R"(
    renglon 800104 cantidad=1 precio=1000
  )",
                 "e2e-usado", &answer),
            1)
      << answer;
  EXPECT_NE(answer.find(R"({"comando":"PEDIDO_ERROR","last_comp":""})"), std::string::npos)
      << answer;
  EXPECT_EQ(answer.find("comprobantes"), std::string::npos) << answer;
  EXPECT_EQ(Rows("select 1 from gva12 where n_comp = 'B0002100000801'").size(), 0u);
  EXPECT_EQ(Rows("select 1 from sta14 where n_comp = 'B0002100000801'").size(), 0u);
  EXPECT_EQ(Proximo(23), proximo);
  EXPECT_DOUBLE_EQ(Stock("800104", "01"), stock);
  EXPECT_TRUE(server_->WaitForLine(
      [&](const std::string& l) {
        return l.find("Comprobante existente: FAC " + usado) != std::string::npos;
      },
      5000));
}

// Delivery notes and quotations of one intake: the seller's warehouse, pending quantities, a box
// article moving the units sold, the copy for a customer with a CUIT (one answer entry), the
// occasional customer on both; quotations valid for the ERP's 15 days with their discounted
// amounts.
TEST_F(DocumentosE2eTest, RemitosYCotizaciones) {
  const double cajas = Stock("800301", "02");
  const int64_t proximo_remito = Proximo(30);
  std::string answer;
  ASSERT_EQ(Send(R"(
    remito R1 cliente=800302 vendedor=02 fecha=15/05/2024 leyenda1="Entregar por la mañana"
    renglon 800301 cantidad=3 precio=1200 texto="Frágil"
    remito R2 cliente=800102 vendedor=01 fecha=15/05/2024
    renglon 800101 cantidad=2 precio=1000
    remito R3 cliente=000000 vendedor=01 fecha=15/05/2024 razon="Juan Paz" telefono1=4444-1111 telefono2=15-2222
    renglon 800101 cantidad=1 precio=1000
    cotizacion C1 cliente=800102 vendedor=01 fecha=15/05/2024 lista=1
    renglon 800101 cantidad=3 precio=10 descuento=10
    cotizacion C2 cliente=000000 vendedor=01 fecha=15/05/2024 razon="Ana Sol" telefono1=555
    renglon 800103 cantidad=1 precio=300
  )",
                 "e2e-remitos", &answer, "01"),
            0)
      << answer;
  const std::vector<std::string> remitos = Rows(
      "select N_COMP from sta14 where TCOMP_IN_S = 'RE' and N_COMP like 'R%' and "
      "COD_PRO_CL in ('800302', '800102', '000000') order by N_COMP");
  const std::vector<std::string> cotizaciones =
      Rows("select N_COTIZ from GVA08 where talonario = 50 order by N_COTIZ");
  ASSERT_EQ(remitos.size(), 3u);
  ASSERT_EQ(cotizaciones.size(), 2u);
  EXPECT_NE(answer.find(R"("last_comp":")" + cotizaciones[1] + R"(","comprobantes":[)" +
                        R"({"nro_pedido":"R1","t_comp":"REM","n_comp":")" + remitos[0] +
                        R"("},{"nro_pedido":"R2","t_comp":"REM","n_comp":")" + remitos[1] +
                        R"("},{"nro_pedido":"R3","t_comp":"REM","n_comp":")" + remitos[2] +
                        R"("},{"nro_pedido":"C1","t_comp":"COT","n_comp":")" + cotizaciones[0] +
                        R"("},{"nro_pedido":"C2","t_comp":"COT","n_comp":")" + cotizaciones[1] +
                        R"("}])"),
            std::string::npos)
      << answer;
  EXPECT_EQ(Proximo(30), proximo_remito + 3);
  EXPECT_EQ(Rows("select COD_PRO_CL, ESTADO_MOV, LEYENDA1 from sta14 where TCOMP_IN_S = 'RE' and "
                 "N_COMP = '" +
                 remitos[0] + "'"),
            std::vector<std::string>{"800302|P|Entregar por la mañana"});
  // Seller 02 delivers from its warehouse 02: the box article moves 3 units, not 36.
  EXPECT_EQ(Rows("select COD_ARTICU, CANTIDAD, CANT_PEND, CAN_EQUI_V, COD_DEPOSI from sta20 where "
                 "TCOMP_IN_S = 'RE' and NCOMP_IN_S = (select NCOMP_IN_S from sta14 where "
                 "TCOMP_IN_S = 'RE' and N_COMP = '" +
                 remitos[0] + "')"),
            std::vector<std::string>{"800301|3|3|12|02"});
  EXPECT_DOUBLE_EQ(Stock("800301", "02"), cajas - 3);
  EXPECT_EQ(Rows("select n_renglon, desc_adic from gva45 where t_comp = 'REM' and n_comp = '" +
                 remitos[0] + "'"),
            std::vector<std::string>{"1|Frágil"});
  // Only the customer with a CUIT is copied into the second company.
  EXPECT_EQ(Rows("select COD_PRO_CL from sta14 where TCOMP_IN_S = 'RE' and COD_PRO_CL in "
                 "('800302', '800102', '000000')",
                 kSegunda),
            std::vector<std::string>{"800102"});
  EXPECT_EQ(Rows("select t_comp, razon_soci, telefono_1, telefono_2 from gva38 where t_comp in "
                 "('REM', 'COT') order by t_comp"),
            (std::vector<std::string>{"COT|Ana Sol|555|", "REM|Juan Paz|4444-1111|15-2222"}));
  // The quotation: valid 15 days, 3 × 10.00 less 10 %.
  EXPECT_EQ(Rows("select COD_CLIENT, T_CLIENTE, FECHA_EMIS, FECHA_VIG, IMPORTE from GVA08 where "
                 "N_COTIZ = '" +
                 cotizaciones[0] + "'"),
            std::vector<std::string>{"800102|H|2024-05-15 00:00:00|2024-05-30 00:00:00|27"});
  EXPECT_EQ(Rows("select CANT_TOTAL, PRECIO, IMPORTE, PRECIO_BONIF from GVA09 where N_COTIZ = '" +
                 cotizaciones[0] + "'"),
            std::vector<std::string>{"3|10|27|9"});
  EXPECT_EQ(Row("select T_CLIENTE from GVA08 where N_COTIZ = '" + cotizaciones[1] + "'"), "O");
}

// The electronic credit-invoice series and the tourism series, both typed on the device.
TEST_F(DocumentosE2eTest, SeriesElectronicaYTurismo) {
  std::string answer;
  ASSERT_EQ(Send(R"(
    factura E1 cliente=800301 vendedor=02 fecha=15/05/2024 talonario=24 n_comp=B0002400000001
    renglon 800301 cantidad=1 precio=1200
    factura T1 cliente=800302 vendedor=02 fecha=15/05/2024 talonario=25 n_comp=T0002500000001
    renglon 800101 cantidad=1 precio=1000
  )",
                 "e2e-series", &answer),
            0)
      << answer;
  EXPECT_EQ(Rows("select N_COMP, DOC_ELECTR, COMPROBANTE_CREDITO, IMPORTE, IMPORTE_IV from gva12 "
                 "where talonario in (24, 25) order by N_COMP"),
            (std::vector<std::string>{"B0002400000001|True|S|1452|252",
                                      "T0002500000001|False|N|1210|0"}));
  EXPECT_EQ(Rows("select T_COMP, N_COMP, ESTADO_DE from gva12DE"),
            std::vector<std::string>{"FAC|B0002400000001|P"});
  // A tourism invoice carries its VAT in its tax rows, not in the header.
  EXPECT_EQ(Rows("select COD_ALICUO, IMPORTE from gva42 where N_COMP = 'T0002500000001' order by "
                 "COD_ALICUO"),
            (std::vector<std::string>{"1|210"}));
  EXPECT_EQ(Rows("select T_COMP, N_COMP from COMPROBANTE_TURISMO"),
            std::vector<std::string>{"FAC|T0002500000001"});
  EXPECT_EQ(Rows("select APELLIDO_NOMBRE_TURISTA, ES_RECEPTOR from DATO_TURISTA"),
            std::vector<std::string>{"Kiosco La Esquina|S"});
  EXPECT_EQ(Proximo(24), 2);
  EXPECT_EQ(Proximo(25), 2);
}

// Two devices invoicing one article while a third sends delivery notes of it: every quantity
// leaves the stock and every movement has a number of its own.
TEST_F(DocumentosE2eTest, DispositivosALaVez) {
  const double antes = Stock("800102", "01");
  struct Dispositivo {
    std::string id, usuario;
    std::vector<std::string> envios;
    int fallidos = 0;
  };
  std::vector<Dispositivo> dispositivos(3);
  double cantidad = 0;
  for (int i = 0; i < 4; ++i) {
    for (int d = 0; d < 2; ++d) {
      dispositivos[size_t(d)].id = "e2e-a-la-vez-" + std::to_string(d);
      dispositivos[size_t(d)].usuario = "02";
      dispositivos[size_t(d)].envios.push_back(fmt::format(
          "factura V{0}{1} cliente=800302 vendedor=02 fecha=15/05/2024 n_comp=B00021{3:08}\n"
          "renglon 800102 cantidad={2} precio=500\n",
          d + 1, i + 1, i + d + 1, 1000 + 100 * d + i));
      cantidad += i + d + 1;
    }
    dispositivos[2].id = "e2e-a-la-vez-2";
    dispositivos[2].usuario = "01";
    dispositivos[2].envios.push_back(
        fmt::format("remito W{0} cliente=800105 vendedor=01 fecha=15/05/2024\nrenglon 800102 "
                    "cantidad={1} precio=500\n",
                    i + 1, i + 2));
    cantidad += i + 2;
  }
  std::vector<std::thread> hilos;
  for (Dispositivo& d : dispositivos) {
    hilos.emplace_back([&d] {
      for (size_t k = 0; k < d.envios.size(); ++k) {
        std::string answer;
        if (Send(d.envios[k], d.id + "-" + std::to_string(k), &answer, d.usuario) != 0)
          ++d.fallidos;
      }
    });
  }
  for (std::thread& h : hilos)
    h.join();
  for (const Dispositivo& d : dispositivos)
    EXPECT_EQ(d.fallidos, 0) << d.id;
  EXPECT_DOUBLE_EQ(Stock("800102", "01"), antes - cantidad);
  for (const char* tipo : {"FR", "RE"}) {
    const std::vector<std::string> numeros = Rows(
        std::string("select NCOMP_IN_S from sta20 where COD_ARTICU = '800102' and TCOMP_IN_S = '") +
        tipo + "'");
    EXPECT_EQ(std::set<std::string>(numeros.begin(), numeros.end()).size(), numeros.size()) << tipo;
  }
}

}  // namespace
}  // namespace mg::e2e
