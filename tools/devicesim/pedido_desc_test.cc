#include "tools/devicesim/pedido_desc.h"

#include <gtest/gtest.h>

#include "common/tables/serialization.h"

namespace mg::devicesim {
namespace {

DataSet Leer(const std::string& parte) {
  std::string error;
  std::optional<DataSet> datos = TryXmlToDataSet(parte, &error);
  EXPECT_TRUE(datos) << error;
  return datos ? std::move(*datos) : DataSet();
}

TEST(PedidoDescTest, BuildsTheFourParts) {
  const PartesPedido partes = PartesDesdeDescripcion(R"(
    # two orders, one with a text, a new customer
    pedido P1 cliente=800101 vendedor=01 fecha=15/05/2024 lista=2 descuento=5 compromete=1
    renglon 800101 cantidad=2 precio=1210 descuento=10 texto="Entregar ""frío"""
    renglon 800109 cantidad=1 precio=2541 kit=800109 padre=0
    pedido P2 cliente=U1 vendedor=03 leyenda2="O'Hara; --"
    renglon 800103 cantidad=3.5 precio=300
    cliente U1 cuit=30-71234567-1 razon="Kiosco Ñandú" domicilio="Calle 1" provincia=01
  )");
  DataSet pedidos = Leer(partes.pedidos);
  ASSERT_EQ(pedidos.RecordCount(), 2u);
  pedidos.First();
  EXPECT_EQ(pedidos.Value("nro_pedido").ToText(), "P1");
  EXPECT_EQ(pedidos.Value("n_lista").ToInt(), 2);
  EXPECT_EQ(pedidos.Value("porc_desc").ToDecimal(), Decimal::FromInt(5));
  EXPECT_TRUE(pedidos.Value("comp_stk").ToBool());
  EXPECT_EQ(pedidos.Value("fecha_pedi").ToDateTime(), *DateTime::FromDate(2024, 5, 15));
  EXPECT_EQ(pedidos.Value("talon_ped").ToInt(), 10);
  pedidos.Next();
  EXPECT_EQ(pedidos.Value("leyenda_2").ToText(), "O'Hara; --");

  DataSet renglones = Leer(partes.renglones);
  ASSERT_EQ(renglones.RecordCount(), 3u);
  renglones.Last();
  EXPECT_EQ(renglones.Value("nro_pedido").ToText(), "P2");
  EXPECT_EQ(renglones.Value("n_renglon").ToInt(), 1) << "lines count per order";
  EXPECT_EQ(renglones.Value("can_equi_v").ToDecimal(), *Decimal::Parse("3.5"));

  DataSet textos = Leer(partes.textos);
  ASSERT_EQ(textos.RecordCount(), 1u);
  textos.First();
  EXPECT_EQ(textos.Value("desc_adic").ToText(), "Entregar \"frío\"");
  EXPECT_EQ(textos.Value("n_renglon").ToInt(), 1);

  DataSet clientes = Leer(partes.clientes);
  ASSERT_EQ(clientes.RecordCount(), 1u);
  clientes.First();
  EXPECT_EQ(clientes.Value("razon_soci").ToText(), "Kiosco Ñandú");
  EXPECT_EQ(clientes.Value("estado").ToText(), "N");
}

TEST(PedidoDescTest, RefusesWhatItCannotRead) {
  for (const char* mala : {"renglon 800101 cantidad=1", "pedido P1 clienta=1",
                           "pedido P1 razon=\"sin cerrar", "factura F1", "pedido cliente=1"}) {
    SCOPED_TRACE(mala);
    EXPECT_THROW(PartesDesdeDescripcion(mala), DescripcionError);
  }
  EXPECT_TRUE(PartesDesdeDescripcion("pedido P1 cliente=1").clientes.empty());
}

}  // namespace
}  // namespace mg::devicesim
