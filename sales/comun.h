#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/datetime.h"
#include "common/db/tzr_conn.h"
#include "common/decimal.h"

namespace mg {
class TComprobanteVentas;
struct TRegClienteOCA;
}  // namespace mg

namespace mg::sales {

// Pieces the invoice, delivery-note and quotation postings share. Every read raises when its
// statement fails: a posting never writes a row built from a failed read.

// The article's second stock unit (ID_MEDIDA_STOCK_2 of STA11); 0 when it has none.
int64_t IdMedidaStock2(TZRConn& conn, std::string_view articulo);
// The article's price in list `lista` (GVA17); 0 when it has none.
Decimal PrecioLista(TZRConn& conn, int64_t lista, std::string_view articulo);
// The customer's delivery address id (DIRECCION_ENTREGA); 0 when it has none.
int64_t IdDireccionEntrega(TZRConn& conn, std::string_view cliente);
// A legend as the documents keep it: its first 60 characters, trimmed.
std::string Leyenda60(std::string_view leyenda);
// "Fecha Inválida" followed directly by the date "dd/mm/yyyy".
std::string TextoFechaInvalida(DateTime fecha);

// Inserts the occasional customer into GVA38 for document t_comp / n_comp / talonario; the
// delivery note's and the quotation's carry the two telephones (`telefonos`), the invoice's not.
void InsertarClienteOcasional(TZRConn& conn, const TRegClienteOCA& cliente, std::string_view t_comp,
                              std::string_view n_comp, int64_t talonario, bool telefonos);

}  // namespace mg::sales
