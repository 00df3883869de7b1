/*
 * Checks the row builders against fixed header and line values, reading each column back as text
 * so that an absent column, a NULL and a real value can be told apart. The version threshold, the
 * optional ids, the foreign totals, the net line price and the tax type table are each traced with
 * concrete numbers. The last test checks CortarCaracteres, which cuts text by characters and not
 * by bytes.
 */
#include "posting/pedido_filas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "posting/columnas_tabla.h"

namespace mg {
namespace {

Decimal D(const char* text) { return *Decimal::Parse(text); }

// The value of a column as the statement would render it; "(ausente)" when not written.
std::string Valor(const TCampos& campos, const char* nombre) {
  const TCampo* campo = campos.Buscar(nombre);
  if (!campo)
    return "(ausente)";
  // NULL is tested before ToText, so a null value and an empty text value give different results.
  return campo->Value.IsNull() ? "NULL" : campo->Value.ToText();
}

CabeceraPedido Cabecera() {
  CabeceraPedido c;
  c.nro_pedido = "dev-17";
  c.cod_client = "800101";
  c.vendedor = "01";
  c.transporte = "01";
  c.deposito = "01";
  c.cond_vta = 2;
  c.lista = 2;
  // An exchange rate of 3 makes the expected foreign totals in HeaderColumnsByVersion 100 / 3 and
  // 131.01 / 3.
  c.cotizacion = D("3");
  c.fecha = *DateTime::FromDate(2024, 5, 15);
  c.hora = "9:05";
  c.serie_pedido = 10;
  c.serie_factura = 20;
  return c;
}

DatosCabecera Datos(int64_t version) {
  DatosCabecera d;
  d.numero = "X0000100000057";
  d.version = version;
  d.total_gravado = D("100");
  d.total_exento = D("10");
  d.total_con_impuestos = D("131.01");
  d.tipo_asiento = "01";
  return d;
}

TEST(FilasPedidoTest, SecondLegend) {
  struct Caso {
    const char* nombre;
    bool con_leyendas;
    const char* leyenda_2;
    const char* esperada;
  };
  for (const Caso& caso : std::vector<Caso>{
           {"no legends", false, "", "PEDIDO PDA Nº dev-17"},
           {"empty second legend", true, "", "PEDIDO PDA Nº dev-17"},
           {"the device's own", true, "Entregar por la tarde", "Entregar por la tarde"},
       }) {
    SCOPED_TRACE(caso.nombre);
    CabeceraPedido c = Cabecera();
    c.con_leyendas = caso.con_leyendas;
    c.leyendas[1] = caso.leyenda_2;
    EXPECT_EQ(LeyendaDos(c), caso.esperada);
    // The legend must reach the header row's LEYENDA_2 column, not only the helper's result.
    EXPECT_EQ(Valor(FilaCabecera(c, Datos(2501000)), "LEYENDA_2"), caso.esperada);
  }
  EXPECT_EQ(HoraPedido("9:05"), "90500") << "a one-digit hour gets no leading zero";
  EXPECT_EQ(HoraPedido("14:30"), "143000");
}

// Columns of the newer ERP versions appear only above 2400999; foreign totals are rounded.
TEST(FilasPedidoTest, HeaderColumnsByVersion) {
  const TCampos nueva = FilaCabecera(Cabecera(), Datos(2401000));
  EXPECT_EQ(Valor(nueva, "total_pedi"), "100");
  EXPECT_EQ(Valor(nueva, "TOTAL_EXENTO"), "10");
  EXPECT_EQ(Valor(nueva, "TOTAL_PEDI_CON_IMPUESTOS"), "131.01");
  EXPECT_EQ(Valor(nueva, "TOTAL_PEDI_EXTRANJERA"), "33.33");
  EXPECT_EQ(Valor(nueva, "TOTAL_PEDI_EXTRANJERA_CON_IMPUESTOS"), "43.67");
  EXPECT_EQ(Valor(nueva, "ES_CLOUD"), "1");
  EXPECT_EQ(Valor(nueva, "hora"), "90500");
  EXPECT_EQ(Valor(nueva, "tipo_asien"), "01");
  EXPECT_EQ(Valor(nueva, "ID_ASIENTO_MODELO_GV"), "(ausente)");
  // 2400999 is exactly the threshold, so it still counts as old: none of the newer columns appear,
  // not even ID_STA22, although a deposit is set.
  const TCampos vieja = FilaCabecera(Cabecera(), Datos(2400999));
  for (const char* columna : {"ID_MONEDA", "ES_CLOUD", "TOTAL_EXENTO", "ID_STA22",
                              "TOTAL_PEDI_CON_IMPUESTOS", "ID_GVA43_TALONARIO_FACTURA"}) {
    EXPECT_EQ(Valor(vieja, columna), "(ausente)") << columna;
  }

  // Customer "000000", an empty transport and invoice series 0 drop their ids, and a model id of 2
  // empties tipo_asien.
  CabeceraPedido ocasional = Cabecera();
  ocasional.cod_client = "000000";
  ocasional.transporte = "";
  ocasional.serie_factura = 0;
  DatosCabecera con_modelo = Datos(2501000);
  con_modelo.id_asiento_modelo = 2;
  const TCampos fila = FilaCabecera(ocasional, con_modelo);
  EXPECT_EQ(Valor(fila, "ID_GVA14"), "(ausente)");
  EXPECT_EQ(Valor(fila, "ID_GVA24"), "(ausente)");
  EXPECT_EQ(Valor(fila, "ID_GVA43_TALONARIO_FACTURA"), "(ausente)");
  EXPECT_EQ(Valor(fila, "tipo_asien"), "");
  EXPECT_EQ(Valor(fila, "ID_ASIENTO_MODELO_GV"), "2");
}

TEST(FilasPedidoTest, LineColumns) {
  RenglonGrabar r;
  r.n_renglon = 3;
  r.cod_articu = "800106";
  r.cant_pedid = D("10");
  r.precio = D("200");
  r.descuento = D("12.5");
  r.id_medida_stock_2 = 1;
  r.cantidad_2 = D("4");
  r.cod_articu_kit = "800109";
  r.rengl_padr = 0;
  const TCampos fila = FilaRenglon(r, Cabecera(), Datos(2501000), 77);
  // 200 less 12.5% is 175; id_medida_stock is 0, so that column is absent, and the blank unit
  // reads "V".
  EXPECT_EQ(Valor(fila, "PRECIO_BONIF"), "175");
  EXPECT_EQ(Valor(fila, "cant_a_fac_2"), "4");
  EXPECT_EQ(Valor(fila, "ID_MEDIDA_STOCK"), "(ausente)");
  EXPECT_EQ(Valor(fila, "UNIDAD_MEDIDA_SELECCIONADA"), "V");
  EXPECT_EQ(Valor(fila, "IMPORTE_CON_IMPUESTOS"), "NULL") << "article not known";
  // A kit line whose rengl_padr is 0 is marked promocion 1.
  EXPECT_EQ(Valor(fila, "promocion"), "1");
  EXPECT_EQ(Valor(fila, "ID_GVA21"), "77");
  EXPECT_EQ(Valor(fila, "NRO_ORDEN"), "3");

  // With the second-unit id back at 0, the second quantities disappear even though cantidad_2 is
  // still set, and without a kit code the kit columns disappear too.
  r.id_medida_stock_2 = 0;
  r.cod_articu_kit = "";
  r.importes = ImportesRenglon{D("1"), D("2"), D("3")};
  const TCampos simple = FilaRenglon(r, Cabecera(), Datos(2501000), 77);
  EXPECT_EQ(Valor(simple, "cant_pedid_2"), "(ausente)");
  EXPECT_EQ(Valor(simple, "promocion"), "(ausente)");
  // These expectations fix which ImportesRenglon value lands in which amount column.
  EXPECT_EQ(Valor(simple, "IMPORTE_SIN_IMPUESTOS"), "1");
  EXPECT_EQ(Valor(simple, "IMPORTE_PROPORCIONADO"), "3");
}

TEST(FilasPedidoTest, TaxTypes) {
  struct Caso {
    const char* tipo;
    const char* codigo;
    const char* descripcion;
  };
  for (const Caso& caso : std::vector<Caso>{{"IV", "5", "I.V.A."},
                                            {"II", "4", "Impuesto Interno"},
                                            {"IB", "0", "Percepción de IIBB"},
                                            {"OT", "3", "Percepción de otros impuestos"},
                                            {"GA", "(ausente)", "(ausente)"}}) {
    SCOPED_TRACE(caso.tipo);
    sales::RenglonImpuesto impuesto;
    impuesto.TIP_IMPUES = caso.tipo;
    const TCampos fila = FilaImpuesto(impuesto, 5, 9);
    EXPECT_EQ(Valor(fila, "TIPO_IMPUESTO"), caso.codigo);
    EXPECT_EQ(Valor(fila, "TIPO_IMPUESTO_DESCRIPCION"), caso.descripcion);
  }
}

TEST(CortarTextosTest, CutsCharactersNotBytes) {
  // A length of 9 keeps "Almacén Ñ" whole even though é and Ñ take more than one byte each; a
  // length of 0 or below, or one no shorter than the text, leaves the text unchanged.
  EXPECT_EQ(CortarCaracteres("Almacén Ñandú", 9), "Almacén Ñ");
  EXPECT_EQ(CortarCaracteres("abc", 0), "abc") << "no length, no cut";
  EXPECT_EQ(CortarCaracteres("abc", -1), "abc");
  EXPECT_EQ(CortarCaracteres("abc", 3), "abc");
}

}  // namespace
}  // namespace mg
