#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mg {

class TZRComprobante;

// Posts the order headers of an intake (Pedidos, with their Renglones and Textos, sorted as the
// intake leaves them) as ERP sales orders: gva21, its tax rows PEDIDO_IMPUESTO, the occasional
// customer gva38, the lines gva03 with their texts gva45 and the committed stock sta19, numbered
// from the ERP's order series gva43 under its row lock. A customer with a CUIT (or an occasional
// one with n_cuit) gets a copy of the order in each further company database of the parameter
// database2.
//
// Each order is written into each database in its own transaction, with the intake's mark on the
// company database, so a failing order leaves nothing of itself and the others post. An order
// already stored (same customer, seller, date, series, total and second legend) is not posted
// again; the test runs before and, under the series lock, inside the transaction.
//
// An intake whose first header names an editable invoice series is posted as invoices instead
// (GrabarComprobantes). After the orders, the headers marked remito or cotizacion are posted as
// delivery notes and quotations (GrabarRemitos, GrabarCotizacion).
//
// Returns false when the parameters or the ERP's decimal places cannot be read, or when some
// order failed in some database, or a delivery note, quotation or invoice failed; orders skipped
// as already posted or for an unknown customer leave it true. Never raises.
bool GrabarDatosPedidos(TZRComprobante& comprobante);

// The further company databases of the parameter database2: the comma-separated names, trimmed,
// without empty ones and without the company database itself (compared ignoring case), in order.
std::vector<std::string> BasesAdicionales(std::string_view database2, std::string_view empresa);

}  // namespace mg
