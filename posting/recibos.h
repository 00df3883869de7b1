#pragma once

namespace mg {

class TZRComprobante;

// Posts the receipts of the loaded Recibos and Imputaciones (from a device, a posting log or a
// stored upload) as ERP receipts through the sales engine, all in one transaction: either every
// receipt of the intake is posted or, on the first failure, none. Each receipt's values go on the
// treasury accounts of the parameters (cuenta_efectivo, cuenta_cheque, cuenta_fondo1,
// cuenta_fondo2) and its money pays the pending due dates it names, in order, while it lasts;
// what is left stays on the customer's account ("CTA"). Receipts whose amounts add up to 0 or
// less are passed over; receipts the intake found posted before are skipped.
//
// Before writing anything it refuses the whole intake when a receipt has a negative amount or no
// date. Progress goes to Informar ("Recibo Grabado: " + number, after the commit); a failure is
// rolled back, logged ("ClaseTGComprobante.GrabarRecibos") and told ("Recibos no grabados: " +
// reason), and the result is false. Never raises.
bool GrabarRecibosIngreso(TZRComprobante& comprobante);

}  // namespace mg
