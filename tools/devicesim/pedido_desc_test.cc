/*
 * Tests PartesDesdeDescripcion by reading each XML part it returns back with TryXmlToDataSet, the
 * way the server reads an upload, and checking the values that land in the named columns. One case
 * builds all four parts from a mixed description. One walks the header kinds through their type,
 * series and flags. One checks columns left out by `omitir`, and the last feeds descriptions that
 * must raise DescripcionError.
 */
#include "tools/devicesim/pedido_desc.h"

#include <gtest/gtest.h>

#include "common/tables/serialization.h"

namespace mg::devicesim {
namespace {

// A part that does not parse fails the test through EXPECT_TRUE, with the parser's message. An
// empty DataSet is returned so the caller's ASSERT_EQ on RecordCount stops the test instead of
// dereferencing an empty optional.
DataSet Leer(const std::string& parte) {
  std::string error;
  std::optional<DataSet> datos = TryXmlToDataSet(parte, &error);
  EXPECT_TRUE(datos) << error;
  return datos ? std::move(*datos) : DataSet();
}

TEST(PedidoDescTest, BuildsTheFourParts) {
  // The description covers a doubled quote inside a quoted value, a kit line with padre=0, a
  // decimal quantity, a legend holding a quote and a semicolon, an order whose customer is the
  // device identifier U1 of a `cliente` line, and non-ASCII names that must survive the
  // Windows-1252 encoding.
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
  // The description gives no talonario, so 10 is the series a `pedido` header gets by default, as
  // the HeaderKinds table also expects.
  EXPECT_EQ(pedidos.Value("talon_ped").ToInt(), 10);
  pedidos.Next();
  // The text passes through unchanged: the apostrophe, the semicolon and the dashes are neither
  // quoted nor stripped.
  EXPECT_EQ(pedidos.Value("leyenda_2").ToText(), "O'Hara; --");

  DataSet renglones = Leer(partes.renglones);
  ASSERT_EQ(renglones.RecordCount(), 3u);
  renglones.Last();
  EXPECT_EQ(renglones.Value("nro_pedido").ToText(), "P2");
  // P2's only line is the third row of the table, yet it is numbered 1 because numbering restarts
  // at each header.
  EXPECT_EQ(renglones.Value("n_renglon").ToInt(), 1) << "lines count per order";
  EXPECT_EQ(renglones.Value("can_equi_v").ToDecimal(), *Decimal::Parse("3.5"));

  DataSet textos = Leer(partes.textos);
  ASSERT_EQ(textos.RecordCount(), 1u);
  textos.First();
  // The doubled quotes inside the quoted value read back as single quote characters.
  EXPECT_EQ(textos.Value("desc_adic").ToText(), "Entregar \"frío\"");
  EXPECT_EQ(textos.Value("n_renglon").ToInt(), 1);

  DataSet clientes = Leer(partes.clientes);
  ASSERT_EQ(clientes.RecordCount(), 1u);
  clientes.First();
  EXPECT_EQ(clientes.Value("razon_soci").ToText(), "Kiosco Ñandú");
  // The `cliente` line gives no estado, so "N" is the value filled in by default.
  EXPECT_EQ(clientes.Value("estado").ToText(), "N");
}

// Each header kind carries what the server tells it by (type, series, the two flags) and files
// its line texts under its own document type; an explicit key still wins.
TEST(PedidoDescTest, HeaderKinds) {
  // Five headers, of which R2 has no `renglon` line. It shows up among the pedidos rows but adds
  // nothing to the texts.
  const PartesPedido partes = PartesDesdeDescripcion(R"(
    pedido P1 cliente=800101 vendedor=01
    renglon 800101 texto=a
    factura F1 cliente=800102 vendedor=02 n_comp=B0002100000123 leyenda1="Contado"
    renglon 800101 texto=b descripcion=b
    remito R1 cliente=800102 vendedor=01
    renglon 800101 texto=c
    cotizacion C1 cliente=800103 vendedor=01 talonario=51
    renglon 800101 texto=d
    remito R2 cliente=800102 vendedor=01 talonario=31 n_comp=R0000300000007
  )");
  struct Caso {
    const char* nro_pedido;
    const char* t_comp;
    int talon_ped, remito, cotizacion;
    const char* n_comp;
  };
  // Expected rows, in description order. With no talonario, a pedido gets series 10, a factura 23
  // and a remito 0. The explicit talonario=51 and talonario=31 replace those defaults, and remito
  // and cotizacion are 0/1 flags.
  const Caso casos[] = {{"P1", "PED", 10, 0, 0, ""},
                        {"F1", "FAC", 23, 0, 0, "B0002100000123"},
                        {"R1", "REM", 0, 1, 0, ""},
                        {"C1", "COT", 51, 0, 1, ""},
                        {"R2", "REM", 31, 1, 0, "R0000300000007"}};
  DataSet pedidos = Leer(partes.pedidos);
  ASSERT_EQ(pedidos.RecordCount(), std::size(casos));
  pedidos.First();
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nro_pedido);
    EXPECT_EQ(pedidos.Value("nro_pedido").ToText(), caso.nro_pedido);
    EXPECT_EQ(pedidos.Value("t_comp").ToText(), caso.t_comp);
    EXPECT_EQ(pedidos.Value("talon_ped").ToInt(), caso.talon_ped);
    EXPECT_EQ(pedidos.Value("remito").ToInt(), caso.remito);
    EXPECT_EQ(pedidos.Value("cotizacion").ToInt(), caso.cotizacion);
    EXPECT_EQ(pedidos.Value("n_comp").ToText(), caso.n_comp);
    pedidos.Next();
  }
  DataSet textos = Leer(partes.textos);
  std::vector<std::string> filas;
  // Each text row is flattened to "t_comp|n_comp|desc|desc_adic". Its n_comp is the header's
  // device identifier. desc is the article code unless the line gives descripcion=, as F1's line
  // does with b.
  for (textos.First(); !textos.Eof(); textos.Next()) {
    filas.push_back(textos.Value("t_comp").ToText() + "|" + textos.Value("n_comp").ToText() + "|" +
                    textos.Value("desc").ToText() + "|" + textos.Value("desc_adic").ToText());
  }
  EXPECT_EQ(filas, (std::vector<std::string>{"PED|P1|800101|a", "FAC|F1|b|b", "REM|R1|800101|c",
                                             "COT|C1|800101|d"}));
}

// An old or faulty device: columns left out of a table are absent from its column list and rows.
TEST(PedidoDescTest, OmittedColumns) {
  const PartesPedido partes = PartesDesdeDescripcion(R"(
    omitir pedidos columnas=remito,leyenda_1
    omitir renglones columnas=unidad_medida_seleccionada
    factura F1 cliente=800102 vendedor=02 n_comp=B0002100000123
    renglon 800101
  )");
  DataSet pedidos = Leer(partes.pedidos);
  // A negative FieldIndex means the column is missing from the column list itself, not merely
  // empty.
  EXPECT_LT(pedidos.FieldIndex("remito"), 0);
  EXPECT_LT(pedidos.FieldIndex("leyenda_1"), 0);
  EXPECT_GE(pedidos.FieldIndex("leyenda_2"), 0);
  pedidos.First();
  // The omitted columns come before cod_client in the list. This checks that the later values did
  // not shift into the wrong columns.
  EXPECT_EQ(pedidos.Value("cod_client").ToText(), "800102") << "values stay in their columns";
  DataSet renglones = Leer(partes.renglones);
  EXPECT_LT(renglones.FieldIndex("unidad_medida_seleccionada"), 0);
  renglones.First();
  // Only unidad_medida_seleccionada is dropped, so rengl_padr is still sent, with 0 when the line
  // gives no padre.
  EXPECT_EQ(renglones.Value("rengl_padr").ToInt(), 0);
}

TEST(PedidoDescTest, RefusesWhatItCannotRead) {
  // The cases, in order: a line before any header, a misspelled key, an unclosed quote, an unknown
  // header word, a header without its identifier, an unknown table, an unknown column, an unknown
  // `omitir` key, and descripcion= on a line under a `pedido` (HeaderKinds accepts it under a
  // `factura`).
  for (const char* mala : {"renglon 800101 cantidad=1", "pedido P1 clienta=1",
                           "pedido P1 razon=\"sin cerrar", "presupuesto F1", "pedido cliente=1",
                           "omitir facturas columnas=remito", "omitir pedidos columnas=remitos",
                           "omitir pedidos todas=1", "pedido P1\nrenglon 800101 descripcion=x"}) {
    SCOPED_TRACE(mala);
    EXPECT_THROW(PartesDesdeDescripcion(mala), DescripcionError);
  }
  // With no `cliente` line the clientes part is an empty string, not an XML table with zero rows.
  EXPECT_TRUE(PartesDesdeDescripcion("pedido P1 cliente=1").clientes.empty());
}

}  // namespace
}  // namespace mg::devicesim
