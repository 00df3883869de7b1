/*
 * Checks both line-amount functions against a table of cases, each holding its conditions,
 * article, inputs and expected outputs as decimal strings. The case's descuento picks the
 * function, and every case checks all four results under its own name.
 */
#include "posting/importes_documento.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mg {
namespace {

// The table's strings must all parse, since the result of Parse is dereferenced without a check.
Decimal D(const char* texto) { return *Decimal::Parse(texto); }

// Only the VAT rate, the internal rate and the fixed internal tax vary between cases; the last two
// default to zero.
ArticuloImpuestos Articulo(const char* iva, const char* ii = "0", const char* fijo = "0") {
  return ArticuloImpuestos{1, D(iva), 10, D(ii), D(fijo), "", ""};
}

struct Caso {
  const char* nombre;
  CondicionesLinea condiciones;
  ArticuloImpuestos articulo;
  const char* cantidad;
  const char* precio;
  const char* descuento;  // nullptr: an invoice line; else a quotation line with this discount
  const char* neto_unitario;
  const char* importe;
  const char* iva;
  const char* interno;
};

TEST(ImportesDocumentoTest, Lineas) {
  // Each brace list follows the field order: incluye_iva, incluye_internos, cobra_internos,
  // decimales.
  const CondicionesLinea sin_impuestos{};
  const CondicionesLinea con_iva{true, false, false, 2};
  // Charges internal taxes without the list's prices including them, so the internal tax is added
  // on top of the net.
  const CondicionesLinea con_internos{false, false, true, 2};
  // Traced in its case: 129 ÷ 1.29 = 100 net unit, 2 × 100 = 200, 21 % VAT 42, 8 % internal tax
  // 16.
  const CondicionesLinea todo_incluido{true, true, true, 2};
  const std::vector<Caso> casos = {
      // Rounded per line: 3 × 82.6446 = 247.9338 -> 247.93, VAT 52.07: 300.00 in all.
      {"VAT included", con_iva, Articulo("21"), "3", "100", nullptr, "82.6446", "247.93", "52.07",
       "0"},
      {"VAT added", sin_impuestos, Articulo("21"), "3", "100", nullptr, "100", "300", "63", "0"},
      {"internal tax charged", con_internos, Articulo("21", "8"), "10", "100", nullptr, "100",
       "1000", "210", "80"},
      {"internal tax not charged (II_L N)", sin_impuestos, Articulo("21", "8"), "10", "100",
       nullptr, "100", "1000", "210", "0"},
      {"list with VAT and internal taxes included", todo_incluido, Articulo("21", "8"), "2", "129",
       nullptr, "100", "200", "42", "16"},
      {"fixed internal tax, whatever the quantity", con_internos, Articulo("21", "0", "5"), "10",
       "50", nullptr, "50", "500", "105", "5"},
      {"line discount travels undeducted", sin_impuestos, Articulo("21"), "1", "100", nullptr,
       "100", "100", "21", "0"},
      {"ties to even, down", sin_impuestos, Articulo("0"), "1", "0.125", nullptr, "0.125", "0.12",
       "0", "0"},
      {"ties to even, up", sin_impuestos, Articulo("0"), "1", "0.135", nullptr, "0.135", "0.14",
       "0", "0"},
      {"quotation, 10 % discount", sin_impuestos, Articulo("21"), "3", "10", "10", "10", "27",
       "5.67", "0"},
      {"quotation, internal tax charged", con_internos, Articulo("21", "8"), "3", "10", "10", "10",
       "27", "5.67", "2.16"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    // A null descuento selects the invoice function, which takes no discount, so the
    // undeducted-discount case expects the full 100.
    const ImportesLineaDocumento l =
        c.descuento ? ImportesLineaCotizacion(c.condiciones, c.articulo, D(c.cantidad), D(c.precio),
                                              D(c.descuento))
                    : ImportesLineaFactura(c.condiciones, c.articulo, D(c.cantidad), D(c.precio));
    // SCOPED_TRACE names the failing case, so a mismatch in any of the four fields points to its
    // row.
    EXPECT_EQ(l.neto_unitario, D(c.neto_unitario));
    EXPECT_EQ(l.importe, D(c.importe));
    EXPECT_EQ(l.iva, D(c.iva));
    EXPECT_EQ(l.interno, D(c.interno));
  }
}

}  // namespace
}  // namespace mg
