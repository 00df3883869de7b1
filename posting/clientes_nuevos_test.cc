/*
 * Tests the new-customer posting: first the pure helpers (range parsing, code padding,
 * capitalising), then whole intakes against a fresh test company that check codes, delivery
 * addresses, states, the changed-customer update and concurrent intakes. Each intake test builds
 * its own EmpresaDePrueba, posts a device description and reads the outcome back with SQL.
 */
#include "posting/clientes_nuevos.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "posting/posting_test_support.h"

namespace mg {
namespace {

using testing::EmpresaDePrueba;

TEST(ClientesNuevosTest, Range) {
  struct Caso {
    const char* rango;
    int64_t primero, ultimo;
  };
  // Traced: "" returns the defaults early; "500" keeps the default last part 999999; "abc;x" reads
  // both parts as 0, so primero is raised to 1 and ultimo stays 0, an empty range;
  // "990000;1200000" caps ultimo at 999999.
  for (const Caso& caso : std::vector<Caso>{{"", 1, 999999},
                                            {"900000;999999", 900000, 999999},
                                            {"500", 500, 999999},
                                            {"abc;x", 1, 0},
                                            {"990000;1200000", 990000, 999999},
                                            {" 10 ; 20 ", 10, 20}}) {
    SCOPED_TRACE(caso.rango);
    const RangoClientes rango = LeerRangoClientes(caso.rango);
    EXPECT_EQ(rango.primero, caso.primero);
    EXPECT_EQ(rango.ultimo, caso.ultimo);
  }
  EXPECT_EQ(CodigoCliente(58), "000058");
  // Only the bytes a to z change, so the multi-byte UTF-8 letters ñ and ú pass through untouched.
  EXPECT_EQ(MayusculasAZ("Kiosco ñandú 24h"), "KIOSCO ñANDú 24H");
}

// New customers take the next codes of the range in capitals, with their address (which
// carries ID_GVA14, so a perception set on it reaches the next order); a known CUIT links the
// customer ("R"); an empty CUIT links nobody; a full range leaves the customer without a code.
TEST(ClientesNuevosTest, CodesAddressesAndStates) {
  EmpresaDePrueba empresa;
  // Three codes: U1, U2 and U4 take 900000, 900001 and 900002 in that order; U3's CUIT is expected
  // to match an existing customer and take no code; U5 finds the range full and ends "E".
  empresa.Ejecutar("update ZRPm_Param set rango_clientes_nuevos = '900000;900002'");
  std::string respuesta;
  // P5 is dropped (U5 finds the range full): the intake did not post whole.
  EXPECT_FALSE(empresa.Grabar(R"(
    pedido P1 cliente=U1 vendedor=01 fecha=15/05/2024
    renglon 800101 cantidad=1 precio=1000
    cliente U1 cuit=30-71234567-1 razon="Kiosco Ñandú de la Avenida Principal del Puerto Viejo y Anexos" domicilio="Av. Siempre Viva 742" localidad=Quilmes postal=1878 provincia=01 vendedor=01 iva_d=S iva_l=S email=k@n.com
    cliente U2 cuit="" razon="Gómez, Ana María" domicilio="" provincia=00 vendedor=01
    cliente U3 cuit=30-80010101-5 razon="Repetido"
    cliente U4 cuit=20-1 razon="Sin lugar" domicilio="Calle 2" provincia=01 vendedor=01
    pedido P5 cliente=U5 vendedor=01 fecha=15/05/2024
    renglon 800101 cantidad=1 precio=1000
    cliente U5 cuit=20-2 razon="Tampoco" domicilio="Calle 3" provincia=01 vendedor=01
  )",
                              &respuesta))
      << respuesta;
  // RAZON_SOCI is cut by characters, not bytes, so Ñ counts once; NOM_COM, absent from the row,
  // copies the written RAZON_SOCI; U2's empty CUIT still gets a new customer.
  EXPECT_EQ(empresa.Filas("select cod_client, razon_soci, nom_com, cuit, id_categoria_iva from "
                          "gva14 where cod_client >= '900000' order by cod_client"),
            (std::vector<std::string>{
                "900000 | KIOSCO ÑANDú DE LA AVENIDA PRINCIPAL DEL PUERTO VIEJO Y ANEX | KIOSCO "
                "ÑANDú DE LA AVENIDA PRINCIPAL DEL PUERTO VIEJO Y ANEX | 30-71234567-1 | 1",
                "900001 | GóMEZ, ANA MARíA | GóMEZ, ANA MARíA |  | 2",
                "900002 | SIN LUGAR | SIN LUGAR | 20-1 | 2"}));
  // U2 has no address because an empty DOMICILIO skips the DIRECCION_ENTREGA insert; a difference
  // of 0 shows each address carries its customer's ID_GVA14.
  EXPECT_EQ(
      empresa.Filas("select d.cod_cliente, d.direccion, d.id_gva14 - c.id_gva14 from "
                    "direccion_entrega d join gva14 c on c.cod_client = d.cod_cliente "
                    "where d.cod_cliente >= '900000' order by 1"),
      (std::vector<std::string>{"900000 | AV. SIEMPRE VIVA 742 | 0", "900002 | CALLE 2 | 0"}));
  EXPECT_NE(respuesta.find(R"({"uuid_cliente":"U1","cod_client":"900000"})"), std::string::npos)
      << respuesta;
  EXPECT_TRUE(empresa.Mensaje("Existe Código Generado")) << "U5 found the range full";
  // P1, sent with the device's customer U1, lands once under the code U1 was given.
  EXPECT_EQ(empresa.Leer("select count(*) from gva21 where cod_client = '900000'"), "1");

  // A perception set on the new address applies to the customer's next order.
  empresa.Ejecutar(
      "insert into gva144 (id_direccion_entrega, cod_client, id_percepcion_ventas, "
      "id_percepcion_ventas_alicuota, cod_alicuo) select id_direccion_entrega, '900000', 1, 1, 1 "
      "from direccion_entrega where cod_cliente = '900000'");
  ASSERT_TRUE(empresa.Grabar(R"(
    pedido P2 cliente=900000 vendedor=01 fecha=16/05/2024
    renglon 800101 cantidad=2 precio=1000
  )"));
  EXPECT_EQ(empresa.Filas("select i.CODIGO_IMPUESTO, i.IMPORTE from PEDIDO_IMPUESTO i join gva21 p "
                          "on p.ID_GVA21 = i.ID_GVA21 where p.fecha_pedi = '20240516' and "
                          "i.CODIGO_IMPUESTO <> ''"),
            std::vector<std::string>{"IBBA | 60"});
}

// A changed customer gets its second telephone and observations; quotes are data.
TEST(ClientesNuevosTest, ChangedCustomer) {
  EmpresaDePrueba empresa;
  // The single quotes and the "--" must come back verbatim, showing QuotedStr keeps them inside
  // the literal.
  empresa.Grabar(R"(
    pedido P1 cliente=800102 vendedor=01 fecha=15/05/2024
    renglon 800101 cantidad=1 precio=1000
    cliente U1 estado=M codigo=800102 telefono2="4444-'1'" observaciones="Abre; -- a las 9"
  )");
  EXPECT_EQ(
      empresa.Filas("select telefono_2, observaciones from gva14 where cod_client = '800102'"),
      std::vector<std::string>{"4444-'1' | Abre; -- a las 9"});
}

// Two intakes creating customers at the same time never take the same code.
TEST(ClientesNuevosTest, ConcurrentIntakesGetDistinctCodes) {
  EmpresaDePrueba empresa;
  std::vector<std::thread> hilos;
  // Four threads, each with its own TZRComprobante and connection, post two new customers with
  // distinct CUITs (20-i1, 20-i2), so eight customers race for codes.
  for (int i = 0; i < 4; ++i) {
    hilos.emplace_back([&empresa, i] {
      const std::string n = std::to_string(i);
      const auto partes = devicesim::PartesDesdeDescripcion(
          "pedido P" + n + " cliente=U" + n + " vendedor=01 fecha=15/05/2024\n" +
          "renglon 800101 cantidad=1 precio=10\n" + "cliente U" + n + " cuit=20-" + n +
          "1 razon=A" + n + " domicilio=B provincia=01 vendedor=01\n" + "cliente V" + n +
          " cuit=20-" + n + "2 razon=C" + n + " domicilio=D provincia=01 vendedor=01");
      auto comprobante =
          std::make_unique<TZRComprobante>([&empresa] { return empresa.Conexion(); }, nullptr);
      comprobante->GrabarPedidos(partes.pedidos, partes.renglones, partes.clientes, partes.textos);
    });
  }
  for (std::thread& h : hilos)
    h.join();
  // Eight rows, eight distinct codes and a contiguous span from 900000 to 900007 mean no code was
  // taken twice and none was skipped, which relies on the update locks CodigoLibre holds until
  // commit.
  EXPECT_EQ(empresa.Filas("select count(*), count(distinct cod_client), min(cod_client), "
                          "max(cod_client) from gva14 where cod_client >= '900000'"),
            std::vector<std::string>{"8 | 8 | 900000 | 900007"});
  // Each address was written in its customer's transaction with that customer's own ID_GVA14, so
  // eight distinct ids are expected.
  EXPECT_EQ(empresa.Leer("select count(distinct id_gva14) from direccion_entrega where "
                         "cod_cliente >= '900000'"),
            "8");
}

}  // namespace
}  // namespace mg
