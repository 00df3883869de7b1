#pragma once

namespace mg {

class TZRComprobante;

// The sales documents of an order intake: invoices, delivery notes and quotations, written by
// the sales engine (sales/) from the headers of Pedidos, with the line amounts, tax table and
// totals computed here. Each returns true when everything it was given was posted, reports
// through Informar and records what it posted with AgregarComprobante (and UltimoComprobante)
// only once it is committed. Never raise.

// The whole intake as invoices (the first header named an editable invoice series): every header
// whose remito is not 1, quotation headers included, in one transaction with the intake's marks,
// so a failing invoice leaves none of them. Then GrabarRemitos posts the delivery notes. True
// when both succeeded. An intake without the remito or legend columns invoices nothing.
bool GrabarComprobantes(TZRComprobante& comprobante);

// The headers whose remito is 1 as delivery notes, each in its own transaction (with its mark)
// on the company database, and copied into each further database of database2 for a customer with
// a CUIT. A header whose customer is unknown is reported and counts as failed; an error ends the
// delivery notes there (the earlier ones stay).
bool GrabarRemitos(TZRComprobante& comprobante);

// The headers whose cotizacion is 1 as quotations, all in one transaction with their marks.
bool GrabarCotizacion(TZRComprobante& comprobante);

}  // namespace mg
