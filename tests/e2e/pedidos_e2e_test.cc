// Orders sent by devices to the real headless server on a copy of the demo company, written as
// short descriptions (devicesim's `pedido --desc`): the answer and the ERP rows each order left in
// the company database and in its copy.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "common/db/tzr_conn.h"
#include "common/decimal.h"
#include "common/series_codec.h"
#include "common/text.h"
#include "tests/e2e/demo_server_test.h"
#include "tests/e2e/e2e_support.h"
#include "tools/erpgen/init_demo.h"

namespace mg::e2e {
namespace {

namespace fs = std::filesystem;

class PedidosE2eTest : public DemoServerTest {
 protected:
  static int Send(const std::string& description, const std::string& device, std::string* answer,
                  const std::string& usuario = "01") {
    return SendDescription(description, device, answer, usuario);
  }
};

// The sample description of the devicesim folder, as an administrator sends it: an order of a
// registered customer (copied into the second company) and one under the device's own number for
// a customer created by the same upload.
TEST_F(PedidosE2eTest, SampleDescriptionFromTheCommandLine) {
  std::string answer;
  std::ifstream sample(std::string(MG_SOURCE_DIR) + "/tools/devicesim/samples/pedido.desc");
  std::string description((std::istreambuf_iterator<char>(sample)),
                          std::istreambuf_iterator<char>());
  ASSERT_FALSE(description.empty());
  EXPECT_EQ(Send(description, "e2e-muestra", &answer), 0) << answer;
  EXPECT_NE(answer.find(R"("clientes":[{"uuid_cliente":"U1","cod_client":"900000"}])"),
            std::string::npos)
      << answer;
  EXPECT_NE(answer.find(R"({"nro_pedido":"P2","t_comp":"PED","n_comp":"X0001100000057"})"),
            std::string::npos)
      << answer;
  for (const char* base : {kEmpresa, kSegunda}) {
    SCOPED_TRACE(base);
    EXPECT_EQ(Rows("select cod_client, LEYENDA_2 from gva21 order by LEYENDA_2", base),
              (std::vector<std::string>{"800101|PEDIDO PDA Nº P1", "900000|PEDIDO PDA Nº P2"}));
    EXPECT_EQ(Proximo(11, base), 58);
  }
}

// One intake of every kind of order line, checked row by row: a customer with both IIBB
// perceptions on the list with taxes included (line and order discounts, a line by weight with
// its second unit, an exempt line with a text), a kit with its components, an occasional customer
// without a tax number, texts with quotes and SQL punctuation, committed stock.
TEST_F(PedidosE2eTest, OneIntakeOfEveryKindOfOrder) {
  const std::string stock =
      "select cod_articu, cant_comp, cant_comp_2 from sta19 where cod_articu "
      "in ('800101', '800103', '800106') and cod_deposi = '01' order by 1";
  const std::vector<std::string> stock_antes = Rows(stock);
  const int64_t serie_antes = Proximo(10), serie_antes_2 = Proximo(10, kSegunda);
  std::string answer;
  ASSERT_EQ(Send(R"(
    pedido T1 cliente=800101 vendedor=01 fecha=20/05/2024 hora=9:05 lista=2 descuento=5 compromete=1 total=1
    renglon 800101 cantidad=2 precio=1210 descuento=10
    renglon 800106 cantidad=10 precio=7260
    renglon 800103 cantidad=1 precio=300 texto="Cortar en rodajas"
    pedido T2 cliente=800102 vendedor=01 fecha=20/05/2024 lista=1
    renglon 800109 cantidad=1 precio=2500 kit=800109 padre=0
    renglon 800101 cantidad=2 precio=0 kit=800109 padre=1
    renglon 800103 cantidad=1 precio=0 kit=800109 padre=1
    pedido T3 cliente=000000 vendedor=01 fecha=20/05/2024 lista=1 razon="O'Brien; -- Juan" domicilio="Calle 5" localidad=Lanús postal=1824 provincia=01 email=jo@x.com
    renglon 800102 cantidad=3 precio=500 texto="Timbre 'B'; --"
  )",
                 "e2e-todo", &answer),
            0)
      << answer;

  // Net 1000 less 10 % and 5 %: 1710; 6000 × 10 less 5 %: 57000; exempt 300 less 5 %: 285. The
  // perception customer has a CUIT: the order is copied into the second company, the others not.
  const std::string cabecera =
      "select total_pedi, TOTAL_EXENTO, TOTAL_PEDI_CON_IMPUESTOS, hora, TALON_PED, estado from "
      "gva21 where LEYENDA_2 = 'PEDIDO PDA Nº T1'";
  EXPECT_EQ(Rows(cabecera), std::vector<std::string>{"58710|285|73126.78|90500|10|1"});
  EXPECT_EQ(Rows(cabecera, kSegunda), Rows(cabecera));
  EXPECT_EQ(Rows("select count(*) from gva21 where LEYENDA_2 in ('PEDIDO PDA Nº T2', "
                 "'PEDIDO PDA Nº T3')",
                 kSegunda),
            std::vector<std::string>{"1"})
      << "T2's customer has a CUIT, the occasional one none";
  // IIBB Buenos Aires 3 % on the net of both taxed lines; IIBB CABA 2 % on net + VAT of its one
  // article; the exempt VAT row is not written.
  EXPECT_EQ(Rows("select i.CODIGO_IMPUESTO, i.ALICUOTA_PORCENTAJE, i.BASE_IMPONIBLE, i.IMPORTE "
                 "from PEDIDO_IMPUESTO i join gva21 p on p.ID_GVA21 = i.ID_GVA21 where "
                 "p.LEYENDA_2 = 'PEDIDO PDA Nº T1' order by i.ID_PEDIDO_IMPUESTO"),
            (std::vector<std::string>{"|21|58710|12329.1", "IBBA|3|58710|1761.3",
                                      "IBCF|2|2069.1|41.38"}));
  EXPECT_EQ(Rows("select l.n_renglon, l.cod_articu, l.IMPORTE_PROPORCIONADO, l.cant_pedid_2 from "
                 "gva03 l join gva21 p on p.ID_GVA21 = l.ID_GVA21 where p.LEYENDA_2 = "
                 "'PEDIDO PDA Nº T1' order by l.n_renglon"),
            (std::vector<std::string>{"1|800101|1710|0", "2|800106|57000|4", "3|800103|285|0"}));
  // The kit's parent line is the promotion, its components point at it.
  EXPECT_EQ(Rows("select l.n_renglon, l.cod_articu, l.cod_articu_kit, l.rengl_padr, l.promocion, "
                 "l.kit_completo from gva03 l join gva21 p on p.ID_GVA21 = l.ID_GVA21 where "
                 "p.LEYENDA_2 = 'PEDIDO PDA Nº T2' order by l.n_renglon"),
            (std::vector<std::string>{"1|800109|800109|0|True|True", "2|800101|800109|1|False|True",
                                      "3|800103|800109|1|False|True"}));
  // The occasional customer's data in gva38; texts are data, cut to their column.
  EXPECT_EQ(Rows("select c.razon_soci, c.domicilio, c.localidad from gva38 c join gva21 p on "
                 "p.nro_pedido = c.n_comp where p.LEYENDA_2 = 'PEDIDO PDA Nº T3'"),
            std::vector<std::string>{"O'Brien; -- Juan|Calle 5|Lanús"});
  EXPECT_EQ(Rows("select t.DESC_ADIC from gva45 t join gva21 p on p.nro_pedido = t.N_COMP where "
                 "p.LEYENDA_2 in ('PEDIDO PDA Nº T1', 'PEDIDO PDA Nº T3') order by 1"),
            (std::vector<std::string>{"Cortar en rodajas", "Timbre 'B'; --"}));
  // The demo's parameters commit stock of every order in warehouse 01: T1's quantities (with the
  // pieces of the cheese) and T2's kit components.
  std::vector<std::string> esperado = stock_antes;
  const std::vector<std::pair<int, int>> sumas = {{4, 0}, {2, 0}, {10, 4}};
  for (size_t i = 0; i < esperado.size() && i < sumas.size(); ++i) {
    const std::vector<std::string> campos = Split(esperado[i], "|");
    esperado[i] = campos[0] + "|" +
                  (*Decimal::Parse(campos[1]) + Decimal::FromInt(sumas[i].first)).ToString() + "|" +
                  (*Decimal::Parse(campos[2]) + Decimal::FromInt(sumas[i].second)).ToString();
  }
  EXPECT_EQ(Rows(stock), esperado);
  // Three orders numbered by series 10 here, one in the second company; the answer lists each
  // posting once per database.
  EXPECT_EQ(Proximo(10), serie_antes + 3);
  EXPECT_EQ(Proximo(10, kSegunda), serie_antes_2 + 2);
  for (const char* pedido : {"T1", "T2", "T3"}) {
    const std::string n_comp = Row(std::string("select nro_pedido from gva21 where LEYENDA_2 = "
                                               "'PEDIDO PDA Nº ") +
                                   pedido + "'");
    EXPECT_NE(answer.find(std::string(R"({"nro_pedido":")") + pedido +
                          R"(","t_comp":"PED","n_comp":")" + n_comp + "\"}"),
              std::string::npos)
        << pedido << " " << answer;
  }
}

// Without the intake's marks (another device sends the same orders in another upload), the
// duplicate test alone refuses an order already stored, in each database with its own figures:
// one whose device total differs from the computed one and one with its own second legend.
TEST_F(PedidosE2eTest, DuplicateTestAloneRefusesAStoredOrder) {
  const std::string pedidos = R"(
    pedido D1 cliente=800101 vendedor=01 fecha=21/05/2024 lista=2 total=999
    renglon 800101 cantidad=2 precio=1210
    pedido D2 cliente=800104 vendedor=01 fecha=21/05/2024 leyenda2="Entregar martes"
    renglon 800104 cantidad=3 precio=800
  )";
  std::string answer;
  ASSERT_EQ(Send(pedidos, "e2e-dup-1", &answer), 0) << answer;
  EXPECT_EQ(Send(pedidos, "e2e-dup-2", &answer), 0) << answer;
  EXPECT_TRUE(Logged("D1 - El pedido ya está ingresado para el cliente: 800101"));
  EXPECT_TRUE(Logged("D2 - El pedido ya está ingresado para el cliente: 800104"));
  for (const char* base : {kEmpresa, kSegunda}) {
    EXPECT_EQ(Rows("select cod_client, count(*) from gva21 where fecha_pedi = '20240521' group "
                   "by cod_client order by 1",
                   base),
              (std::vector<std::string>{"800101|1", "800104|1"}))
        << base;
  }
  EXPECT_EQ(answer, "{\"comando\":\"PEDIDO_OK\",\"last_comp\":\"\",\"comprobantes\":[]}\n");
}

// A failing order leaves nothing of itself and the others post: an unknown seller, a quantity
// whose amount does not fit, an unknown customer (skipped and reported).
TEST_F(PedidosE2eTest, FailingOrderLeavesTheOthersWhole) {
  const int64_t serie_antes = Proximo(10);
  std::string answer;
  EXPECT_EQ(Send(R"(
    pedido F1 cliente=800105 vendedor=03 fecha=22/05/2024
    renglon 800101 cantidad=1 precio=1000
    pedido F2 cliente=800105 vendedor=99 fecha=22/05/2024
    renglon 800101 cantidad=1 precio=1000
    pedido F3 cliente=800105 vendedor=03 fecha=22/05/2024
    renglon 800101 cantidad=1 precio=1000
    renglon 800102 cantidad=900000000000 precio=900000000000
    pedido F4 cliente=799999 vendedor=03 fecha=22/05/2024
    renglon 800101 cantidad=1 precio=1000
    pedido F5 cliente=800105 vendedor=03 fecha=22/05/2024
    renglon 800103 cantidad=2 precio=300
  )",
                 "e2e-falla", &answer, "03"),
            0)
      << answer;
  // The posted ones are answered, without a last number: the intake did not post whole.
  EXPECT_EQ(answer.rfind(
                R"({"comando":"PEDIDO_OK","last_comp":"","comprobantes":[{"nro_pedido":"F1")", 0),
            0u)
      << answer;
  EXPECT_NE(answer.find(R"({"nro_pedido":"F5")"), std::string::npos) << answer;
  EXPECT_TRUE(Logged("Error al grabar Pedido Nº Interno: F2 - Error: Código Vendedor Inválido"));
  EXPECT_TRUE(Logged("Error al grabar Pedido Nº Interno: F3 - Error:"));
  EXPECT_TRUE(Logged("ERROR al grabar Pedido Nº Interno: F4 - Cliente no Existe: 799999"));
  EXPECT_EQ(Rows("select p.LEYENDA_2, count(l.n_renglon) from gva21 p join gva03 l on l.ID_GVA21 "
                 "= p.ID_GVA21 where p.fecha_pedi = '20240522' group by p.LEYENDA_2 order by 1"),
            (std::vector<std::string>{"PEDIDO PDA Nº F1|1", "PEDIDO PDA Nº F5|1"}));
  EXPECT_EQ(Proximo(10), serie_antes + 2) << "the failed orders took no number";
}

// New customers from a device: consecutive codes of the range in capitals, their delivery
// address tied to them (a perception set on it reaches the next order); a known tax number links
// the existing customer ("R", its order refused); a full range leaves a customer without a code.
TEST_F(PedidosE2eTest, NewCustomers) {
  const int64_t tomados =
      std::stoll(Row("select count(*) from gva14 where cod_client between '900000' and '999999'"));
  const std::string primero = std::to_string(900000 + tomados),
                    segundo = std::to_string(900001 + tomados);
  std::string answer;
  ASSERT_EQ(Send(R"(
    pedido N1 cliente=UN1 vendedor=01 fecha=23/05/2024
    renglon 800101 cantidad=2 precio=1000
    pedido N2 cliente=UN3 vendedor=01 fecha=23/05/2024
    renglon 800101 cantidad=1 precio=1000
    cliente UN1 cuit=30-71111111-1 razon="Kiosco Ñandú" domicilio="Av. Siempre Viva 742" provincia=01 vendedor=01 iva_d=S iva_l=S
    cliente UN2 cuit=20-71111112-2 razon="gómez, ana" domicilio="Calle 2" provincia=01 vendedor=01
    cliente UN3 cuit=30-80010101-5 razon="Repetido"
  )",
                 "e2e-clientes", &answer),
            0)
      << answer;
  EXPECT_NE(answer.find(R"("clientes":[{"uuid_cliente":"UN1","cod_client":")" + primero +
                        R"("},{"uuid_cliente":"UN2","cod_client":")" + segundo + "\"}]"),
            std::string::npos)
      << answer;
  EXPECT_EQ(Rows("select c.cod_client, c.razon_soci, d.direccion from gva14 c join "
                 "direccion_entrega d on d.id_gva14 = c.id_gva14 where c.cod_client in ('" +
                 primero + "', '" + segundo + "') order by 1"),
            (std::vector<std::string>{primero + "|KIOSCO ÑANDú|AV. SIEMPRE VIVA 742",
                                      segundo + "|GóMEZ, ANA|CALLE 2"}));
  EXPECT_TRUE(
      Logged("Cliente Nuevo Rechazado: Repetido - Existe Nº Documento: 30-80010101-5 - "
             "Código Cliente Tango: 800101"));
  EXPECT_EQ(Rows("select cod_client from gva21 where fecha_pedi = '20240523'"),
            std::vector<std::string>{primero});

  // A perception set on the new address applies to the customer's next order.
  TZRConn conn;
  conn.Servidor = "sqlite:" + *home_ + "/data";
  conn.BaseDatos = kEmpresa;
  ASSERT_TRUE(conn.Conectar(true));
  conn.Ejecutar(
      "insert into gva144 (id_direccion_entrega, cod_client, id_percepcion_ventas, "
      "id_percepcion_ventas_alicuota, cod_alicuo) select id_direccion_entrega, '" +
      primero + "', 1, 1, 1 from direccion_entrega where cod_cliente = '" + primero + "'");
  ASSERT_EQ(Send("pedido N3 cliente=" + primero +
                     " vendedor=01 fecha=24/05/2024\nrenglon 800101 cantidad=2 precio=1000",
                 "e2e-clientes", &answer),
            0)
      << answer;
  EXPECT_EQ(Rows("select i.CODIGO_IMPUESTO, i.IMPORTE from PEDIDO_IMPUESTO i join gva21 p on "
                 "p.ID_GVA21 = i.ID_GVA21 where p.LEYENDA_2 = 'PEDIDO PDA Nº N3' and "
                 "i.CODIGO_IMPUESTO <> ''"),
            std::vector<std::string>{"IBBA|60"});

  // The range's last code is taken: the next new customer gets none and its order is dropped.
  conn.Ejecutar("update ZRPm_Param set rango_clientes_nuevos = '900000;" + segundo + "'");
  EXPECT_EQ(Send(R"(
    pedido N4 cliente=UN4 vendedor=01 fecha=24/05/2024
    renglon 800101 cantidad=1 precio=1000
    cliente UN4 cuit=20-71111114-4 razon="Sin lugar" domicilio="Calle 4" provincia=01 vendedor=01
  )",
                 "e2e-clientes", &answer),
            1)
      << answer;
  conn.Ejecutar("update ZRPm_Param set rango_clientes_nuevos = '900000;999999'");
  EXPECT_TRUE(Logged("Cliente Nuevo Rechazado: Sin lugar - Existe Código Generado:"));
  EXPECT_EQ(Row("select count(*) from gva14 where razon_soci = 'SIN LUGAR'"), "0");
  EXPECT_EQ(Row("select count(*) from gva21 where LEYENDA_2 = 'PEDIDO PDA Nº N4'"), "0");
}

// Devices posting at the same time: ten on the server-numbered series get ten consecutive
// numbers, and two intakes creating customers never take the same code.
TEST_F(PedidosE2eTest, DevicesPostingAtOnce) {
  const int64_t serie_antes = Proximo(10);
  std::vector<std::thread> devices;
  std::vector<int> codes(12, -1);
  std::vector<std::string> answers(12);
  for (int i = 0; i < 12; ++i) {
    devices.emplace_back([&, i] {
      const std::string n = std::to_string(i);
      std::string d = "pedido S" + n + " cliente=800105 vendedor=03 fecha=25/05/2024\n" +
                      "renglon 800101 cantidad=" + std::to_string(i + 1) + " precio=100\n";
      if (i >= 10) {
        // The two customer intakes: orders for customers they create.
        d = "pedido S" + n + " cliente=UC" + n + " vendedor=03 fecha=25/05/2024\n" +
            "renglon 800101 cantidad=1 precio=100\n" + "cliente UC" + n + " cuit=20-7" + n +
            "-1 razon=Concurrente" + n + " domicilio=X provincia=01 vendedor=03\n" + "cliente UD" +
            n + " cuit=20-7" + n + "-2 razon=Otro" + n + " domicilio=Y provincia=01 vendedor=03";
      }
      codes[size_t(i)] = Send(d, "e2e-a-la-vez-" + n, &answers[size_t(i)], "03");
    });
  }
  for (std::thread& t : devices)
    t.join();
  for (size_t i = 0; i < codes.size(); ++i)
    EXPECT_EQ(codes[i], 0) << answers[i];
  const std::vector<std::string> numeros =
      Rows("select nro_pedido from gva21 where fecha_pedi = '20240525' order by nro_pedido");
  ASSERT_EQ(numeros.size(), 12u);
  for (size_t i = 0; i < numeros.size(); ++i)
    EXPECT_EQ(std::stoll(numeros[i].substr(6)), serie_antes + int64_t(i)) << numeros[i];
  EXPECT_EQ(Proximo(10), serie_antes + 12);
  EXPECT_EQ(Rows("select count(*), count(distinct c.cod_client), count(distinct d.id_gva14) from "
                 "gva14 c join direccion_entrega d on d.id_gva14 = c.id_gva14 where c.razon_soci "
                 "like 'CONCURRENTE%' or c.razon_soci like 'OTRO%'"),
            std::vector<std::string>{"4|4|4"});
}

}  // namespace
}  // namespace mg::e2e
