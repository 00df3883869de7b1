#include "posting/grabar_pedidos.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/series_codec.h"
#include "posting/posting_test_support.h"

namespace mg {
namespace {

using testing::EmpresaDePrueba;

constexpr const char* kSegunda = "empresa_demo2";

// A customer with both IIBB perceptions buys on the list with VAT included, with line and order
// discounts: a VAT 21 % line, a line by weight with its second unit, an exempt line with a text.
constexpr const char* kPedidoPercepciones = R"(
  pedido P1 cliente=800101 vendedor=01 fecha=15/05/2024 hora=9:05 lista=2 descuento=5 total=1
  renglon 800101 cantidad=2 precio=1210 descuento=10
  renglon 800106 cantidad=10 precio=7260
  renglon 800103 cantidad=1 precio=300 texto="Cortar en rodajas"
)";

TEST(GrabarPedidosTest, AmountsTaxesAndPerceptions) {
  EmpresaDePrueba empresa;
  std::string respuesta;
  ASSERT_TRUE(empresa.Grabar(kPedidoPercepciones, &respuesta)) << respuesta;
  const std::string numero =
      empresa.Leer("select nro_pedido from gva21 where cod_client = '800101'");
  ASSERT_FALSE(numero.empty());
  EXPECT_NE(respuesta.find("\"last_comp\":\"" + numero + "\""), std::string::npos) << respuesta;
  for (const char* base : {"empresa_demo", kSegunda}) {
    SCOPED_TRACE(base);
    // Net 1000 less 10 % and 5 %: 1710; 6000 × 10 less 5 %: 57000; exempt 300 less 5 %: 285.
    EXPECT_EQ(empresa.Filas("select total_pedi, TOTAL_EXENTO, TOTAL_PEDI_CON_IMPUESTOS, hora, "
                            "LEYENDA_2, TALON_PED, estado, ID_DIRECCION_ENTREGA from gva21",
                            base),
              std::vector<std::string>{
                  "58710 | 285 | 73126.78 | 90500 | PEDIDO PDA Nº P1 | 10 | 1 | 800101"});
    // IIBB Buenos Aires 3 % on the net of both taxed lines; IIBB CABA 2 % on net + VAT of the
    // only article of that class (41.382 rounded); the exempt VAT row is not written.
    EXPECT_EQ(empresa.Filas("select CODIGO_IMPUESTO, TIPO_IMPUESTO, CODIGO_ALICUOTA, "
                            "ALICUOTA_PORCENTAJE, BASE_IMPONIBLE, IMPORTE from PEDIDO_IMPUESTO "
                            "order by ID_PEDIDO_IMPUESTO",
                            base),
              (std::vector<std::string>{" | 5 | 1 | 21 | 58710 | 12329.1",
                                        "IBBA | 0 | 1 | 3 | 58710 | 1761.3",
                                        "IBCF | 0 | 1 | 2 | 2069.1 | 41.38"}));
    EXPECT_EQ(empresa.Filas("select n_renglon, cod_articu, IMPORTE_SIN_IMPUESTOS, "
                            "IMPORTE_PROPORCIONADO, IMPORTE_CON_IMPUESTOS, cant_pedid_2 from gva03 "
                            "order by n_renglon",
                            base),
              (std::vector<std::string>{"1 | 800101 | 1800 | 1710 | 2069.1 | 0",
                                        "2 | 800106 | 60000 | 57000 | 68970 | 4",
                                        "3 | 800103 | 300 | 285 | 285 | 0"}));
    EXPECT_EQ(empresa.Filas("select N_RENGLON, DESC, DESC_ADIC from gva45", base),
              std::vector<std::string>{"3 | Pan lactal 500 g | Cortar en rodajas"});
    // Committed stock in the seller's warehouse, the piece count of the cheese included.
    EXPECT_EQ(empresa.Filas("select cod_articu, cant_comp, cant_comp_2 from sta19 where cod_articu "
                            "in ('800101', '800103', '800106') and cod_deposi = '01' order by 1",
                            base),
              (std::vector<std::string>{"800101 | 2 | 0", "800103 | 1 | 0", "800106 | 10 | 4"}));
  }
}

// A number the device typed in its editable series is used, and the series goes on after it;
// sending it again is refused by the number alone.
TEST(GrabarPedidosTest, DeviceNumberMovesTheSeries) {
  EmpresaDePrueba empresa;
  const std::string pedido = R"(
    pedido D1 cliente=800102 vendedor=01 fecha=15/05/2024 talonario=11 n_comp=X0001100000057
    renglon 800101 cantidad=1 precio=1000
  )";
  ASSERT_TRUE(empresa.Grabar(pedido));
  for (const char* base : {"empresa_demo", kSegunda}) {
    SCOPED_TRACE(base);
    EXPECT_EQ(empresa.Leer("select nro_pedido from gva21 where TALON_PED = 11", base),
              "X0001100000057");
    EXPECT_EQ(
        DesencriptarNumero(empresa.Leer("select proximo from gva43 where talonario = 11", base)),
        58);
  }
  ASSERT_TRUE(empresa.Grabar(pedido));
  EXPECT_TRUE(empresa.Mensaje("Pedido ya Existe: X0001100000057 - Talonario: 11"));
  EXPECT_EQ(empresa.Leer("select count(*) from gva21"), "1");
}

// Without the intake's marks, an order sent again is found by its customer, seller, date,
// series, second legend and total (the device's or the computed one), in every database.
TEST(GrabarPedidosTest, DuplicateTestRefusesAStoredOrder) {
  struct Caso {
    const char* nombre;
    const char* pedido;
  };
  for (const Caso& caso :
       std::vector<Caso>{{"device total differs from the computed one", kPedidoPercepciones},
                         {"own second legend", R"(
              pedido P9 cliente=800104 vendedor=03 fecha=15/05/2024 leyenda2="Entregar martes"
              renglon 800104 cantidad=3 precio=800
            )"},
                         {"occasional customer with a tax number", R"(
              pedido P8 cliente=000000 vendedor=03 fecha=15/05/2024 razon="Juan Paz" cuit=20-1
              renglon 800102 cantidad=1 precio=500
            )"}}) {
    SCOPED_TRACE(caso.nombre);
    EmpresaDePrueba empresa;
    ASSERT_TRUE(empresa.Grabar(caso.pedido));
    ASSERT_TRUE(empresa.Grabar(caso.pedido));
    EXPECT_TRUE(empresa.Mensaje("El pedido ya está ingresado para el cliente:"));
    for (const char* base : {"empresa_demo", kSegunda}) {
      EXPECT_EQ(empresa.Leer("select count(*) from gva21", base), "1") << base;
      EXPECT_EQ(empresa.Leer("select count(*) from gva03", base) != "0", true) << base;
    }
  }
}

// A failing order leaves nothing of itself and the others post: an unknown seller, a quantity
// whose amount does not fit, an unknown customer (skipped, reported).
TEST(GrabarPedidosTest, FailingOrderLeavesTheOthersWhole) {
  EmpresaDePrueba empresa;
  const int64_t antes =
      DesencriptarNumero(empresa.Leer("select proximo from gva43 where talonario = 10"));
  std::string respuesta;
  EXPECT_FALSE(empresa.Grabar(R"(
    pedido A cliente=800102 vendedor=03 fecha=15/05/2024
    renglon 800101 cantidad=1 precio=1000
    pedido B cliente=800102 vendedor=99 fecha=15/05/2024
    renglon 800101 cantidad=1 precio=1000
    pedido C cliente=800102 vendedor=03 fecha=15/05/2024
    renglon 800101 cantidad=900000000000 precio=900000000000
    pedido D cliente=799999 vendedor=03 fecha=15/05/2024
    renglon 800101 cantidad=1 precio=1000
    pedido E cliente=800105 vendedor=03 fecha=16/05/2024 deposito=02
    renglon 800107 cantidad=4 precio=700 texto="O'Hara; -- drop table gva21"
  )",
                              &respuesta));
  EXPECT_TRUE(empresa.Mensaje("Código Vendedor Inválido"));
  EXPECT_TRUE(empresa.Mensaje("Error al grabar Pedido Nº Interno: C - Error:"));
  EXPECT_TRUE(empresa.Mensaje("Cliente no Existe: 799999"));
  EXPECT_EQ(empresa.Filas("select cod_client, count(*) from gva21 group by cod_client"),
            (std::vector<std::string>{"800102 | 1", "800105 | 1"}));
  EXPECT_EQ(empresa.Leer("select count(*) from gva03"), "2");
  EXPECT_EQ(DesencriptarNumero(empresa.Leer("select proximo from gva43 where talonario = 10")),
            antes + 2);
  EXPECT_NE(respuesta.find("\"comando\":\"PEDIDO_OK\",\"last_comp\":\"\""), std::string::npos)
      << respuesta;
  // 800105 has no CUIT: no copy. Its warehouse 02 had no stock row for 800107: one is created.
  EXPECT_EQ(empresa.Leer("select count(*) from gva21", kSegunda), "1");
  EXPECT_EQ(empresa.Filas("select cant_stock, cant_comp from sta19 where cod_articu = '800107' "
                          "and cod_deposi = '02'"),
            std::vector<std::string>{"0 | 4"});
  EXPECT_EQ(empresa.Leer("select DESC_ADIC from gva45"), "O'Hara; -- drop tabl");
}

// An order that fails after some of its rows were written is rolled back whole: the header and
// the first line are gone, the series did not move, nothing was committed.
TEST(GrabarPedidosTest, FailureMidOrderRollsBack) {
  EmpresaDePrueba empresa;
  empresa.Ejecutar("update sta11 set equivalencia_stock_2 = 0 where cod_articu = '800106'");
  const std::string proximo = empresa.Leer("select proximo from gva43 where talonario = 10");
  EXPECT_FALSE(empresa.Grabar(R"(
    pedido A cliente=800102 vendedor=03 fecha=15/05/2024
    renglon 800101 cantidad=1 precio=1000
    renglon 800106 cantidad=10 precio=6000
  )"));
  EXPECT_TRUE(empresa.Mensaje("Equivalencia de la segunda unidad de stock inválida"));
  for (const char* tabla : {"gva21", "gva03", "PEDIDO_IMPUESTO"})
    EXPECT_EQ(empresa.Leer(std::string("select count(*) from ") + tabla), "0") << tabla;
  EXPECT_EQ(empresa.Leer("select cant_comp from sta19 where cod_articu = '800101' and "
                         "cod_deposi = '01'"),
            "0");
  EXPECT_EQ(empresa.Leer("select proximo from gva43 where talonario = 10"), proximo);
}

// Without the ERP's decimal places nothing is posted (amounts would round to whole units).
TEST(GrabarPedidosTest, UnreadableDecimalsPostNothing) {
  EmpresaDePrueba empresa;
  empresa.Ejecutar("drop table tganum");
  EXPECT_FALSE(empresa.Grabar(R"(
    pedido A cliente=800102 vendedor=03 fecha=15/05/2024
    renglon 800101 cantidad=1 precio=1000
  )"));
  EXPECT_EQ(empresa.Leer("select count(*) from gva21"), "0");
}

// A company database that cannot be opened posts nothing, and the posting's log says why: a
// held upload with no reason leaves the operator guessing.
TEST(GrabarPedidosTest, UnreachableCompanyDatabaseIsReported) {
  EmpresaDePrueba empresa;
  std::vector<std::string> mensajes;
  TZRComprobante comprobante([&] { return empresa.Conexion("empresa_inexistente"); },
                             [&](const std::string& texto, bool) { mensajes.push_back(texto); });
  const devicesim::PartesPedido partes = devicesim::PartesDesdeDescripcion(R"(
    pedido A cliente=800102 vendedor=03 fecha=15/05/2024
    renglon 800101 cantidad=1 precio=1000
  )");
  EXPECT_FALSE(
      comprobante.GrabarPedidos(partes.pedidos, partes.renglones, partes.clientes, partes.textos));
  const std::string esperado = "Error: No se pudo conectar con la base empresa_inexistente: ";
  const auto dicho = std::find_if(mensajes.begin(), mensajes.end(), [&](const std::string& m) {
    return m.rfind(esperado, 0) == 0 && m.size() > esperado.size();
  });
  EXPECT_NE(dicho, mensajes.end()) << ::testing::PrintToString(mensajes);
  EXPECT_EQ(empresa.Leer("select count(*) from gva21"), "0");
}

// Ten requests numbering orders of one series at once get distinct, consecutive numbers.
TEST(GrabarPedidosTest, ConcurrentOrdersGetConsecutiveNumbers) {
  EmpresaDePrueba empresa;
  const int64_t antes =
      DesencriptarNumero(empresa.Leer("select proximo from gva43 where talonario = 10"));
  std::vector<std::thread> hilos;
  std::vector<int> resultados(10);
  std::mutex mensajes_mutex;
  std::string mensajes;
  for (int i = 0; i < 10; ++i) {
    hilos.emplace_back([&, i] {
      EmpresaDePrueba* e = &empresa;
      const auto partes = devicesim::PartesDesdeDescripcion(
          "pedido H" + std::to_string(i) +
          " cliente=800105 vendedor=03 fecha=15/05/2024\nrenglon 800101 cantidad=" +
          std::to_string(i + 1) + " precio=100");
      auto comprobante =
          std::make_unique<TZRComprobante>([e] { return e->Conexion(); },
                                           [&](const std::string& texto, bool) {
                                             std::lock_guard<std::mutex> lock(mensajes_mutex);
                                             mensajes += texto + "\n";
                                           });
      resultados[size_t(i)] =
          comprobante->GrabarPedidos(partes.pedidos, partes.renglones, "", partes.textos);
    });
  }
  for (std::thread& h : hilos)
    h.join();
  EXPECT_EQ(resultados, std::vector<int>(10, 1)) << mensajes;
  const std::vector<std::string> numeros =
      empresa.Filas("select nro_pedido from gva21 order by nro_pedido");
  ASSERT_EQ(numeros.size(), 10u);
  for (size_t i = 0; i < numeros.size(); ++i)
    EXPECT_EQ(std::stoll(numeros[i].substr(6)), antes + int64_t(i)) << numeros[i];
  EXPECT_EQ(DesencriptarNumero(empresa.Leer("select proximo from gva43 where talonario = 10")),
            antes + 10);
}

TEST(GrabarPedidosTest, FurtherDatabases) {
  EXPECT_EQ(BasesAdicionales(" Empresa_Demo2 , ,EMPRESA_DEMO, tercera", "empresa_demo"),
            (std::vector<std::string>{"Empresa_Demo2", "tercera"}));
  EXPECT_TRUE(BasesAdicionales("", "empresa_demo").empty());
}

}  // namespace
}  // namespace mg
