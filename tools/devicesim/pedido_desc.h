#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace mg::devicesim {

// Builds the parts of an order upload (GRABAR_PEDIDO) from a short description, so a test or an
// administrator can write an order in a few lines instead of four XML tables:
//
//   # comment
//   pedido P1 cliente=800101 vendedor=01 fecha=15/05/2024 lista=2 descuento=5
//   renglon 800101 cantidad=2 precio=1210 descuento=10 texto="Entregar frío"
//   renglon 800103 cantidad=1 precio=300
//   factura F1 cliente=800102 vendedor=02 n_comp=B0002100000123 leyenda1="Contado"
//   remito R1 cliente=800102 vendedor=01
//   cotizacion C1 cliente=800103 vendedor=01
//   cliente U1 estado=N cuit=30-71234567-1 razon="Kiosco Nuevo" domicilio="Calle 1"
//   omitir pedidos columnas=remito,leyenda_1
//
// Each header line (`pedido`, `factura`, `remito`, `cotizacion`; its device identifier first)
// starts a document; the `renglon` lines after it are its lines (the article first), numbered
// 1, 2, 3..., and their texts are filed under the header's document type (PED, FAC, REM, COT).
// `cliente` lines are new or changed customers; `omitir` leaves columns out of a table, as an old
// or faulty device would. Values with blanks go between double quotes ("" inside for a quote).
// The keys and their defaults are in tools/devicesim/README.md.

class DescripcionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The four parts as a device sends them: one-line XML tables in Windows-1252.
struct PartesPedido {
  std::string pedidos, renglones, textos, clientes;  // clientes empty when no `cliente` line
};

// Raises DescripcionError naming the line and the fault (an unknown word, key, table or column,
// a line before its header, an unclosed quote).
PartesPedido PartesDesdeDescripcion(std::string_view descripcion);

}  // namespace mg::devicesim
