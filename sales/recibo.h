#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/datetime.h"
#include "sales/comprobante_ventas.h"

namespace mg::sales {

// Receipts: the engine's record posted as an ERP receipt ("REC"). The caller fills CodCliente,
// CodVendedor, FechaComprobante, IMPORTE, NroRecibo (a typed number or empty), Observacion,
// Leyendas, ValoresTesoreria (one row per treasury account with its amount) and Vencimientos (the
// due dates it pays, `cobro` above 0). One request thread; the record's connection.

// Every treasury account of ValoresTesoreria (also those with amount 0) exists in SBA01. On false
// MensajeError is "Cuenta Fondos Inválida: " + account + " - " + description. Raises when a count
// fails.
bool ControlarCuentas(TComprobanteVentas& v);

// The values add up to IMPORTE (below 0.01 apart). An empty table agrees with any total when
// `vacio_coincide` (invoices post no values); receipts pass false. On false MensajeError is the
// "Total Informado: ..." text.
bool ControlarValores(TComprobanteVentas& v, bool vacio_coincide = true);

// Posts the record as a receipt in series `talonario`, numbered from it (a typed NroRecibo only
// when the series allows typed numbers; NroRecibo holds the number used afterwards): applications
// (GVA07) with their due dates and documents marked paid when nothing is left of them, the header
// (GVA12) in state `estado` ("IMP" all applied, "CTA" part on account), the customer's balance
// and, with `tesoreria`, the treasury voucher (SBA04, its accounting and currency rows, SBA05
// lines, SBA01 balances) against `cuenta_principal` (0: the voucher type's usual account).
//
// Raises ErrorComprobante before anything is written for a closed connection ("Conexión Base
// Incorrecta"), no date ("Fecha inválida"), failed checks of the values ("Error Control Cuentas
// Tesoreria - ..." / "Error Control Valores - ...") or an unknown main account ("Error Cuenta
// Principal N no existe"). Returns false, with the reason in MensajeError, when the voucher type
// is missing (treasury on) or a due date is no longer pending, and when anything fails while
// writing: then a transaction it began is rolled back and the error is logged; rows written in
// the caller's transaction stay until the caller rolls back. A due date is never paid beyond its
// open balance (read under lock): "Importe imputado mayor al saldo pendiente: " + type + number.
// True: everything written (committed when it began the transaction). `mostrar_mensajes` shows
// the two warnings to the operator.
bool GrabarCobroComprobante(TComprobanteVentas& v, int64_t talonario, int64_t cuenta_principal,
                            bool tesoreria, bool mostrar_mensajes, std::string_view estado);

// The statements receipts read balances with.
// The open balance of a due date, credits lowering it and debit-type cancellations raising it;
// `bloquear` reads the due date's row under an update lock (held to the end of the transaction).
std::string SentenciaSaldoVencimiento(std::string_view t_comp, std::string_view n_comp,
                                      DateTime fecha_vto, bool bloquear);

}  // namespace mg::sales
