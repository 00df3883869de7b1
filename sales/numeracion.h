#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/datetime.h"
#include "common/db/tzr_conn.h"
#include "sales/errores.h"

namespace mg::sales {

// Numbering of sales documents from the ERP's document series (GVA43): the series row is read
// with update-lock hints inside the posting's transaction, the number decided (the one the caller
// brought, or the series' next number), formatted and checked, numbers already used refused, and
// the series moved past it. Refusals raise ErrorComprobante with the system's texts before
// anything of the document is written. The series' next number (`proximo`) is only ever read and
// written through the series codec (DesencriptarNumero / EncriptarNumero).

// The four kinds of numbered documents.
enum class TipoNumeracion {
  kFactura,     // invoice: any series, number typed when edita_nro
  kRemito,      // delivery note: series of 'REM', number typed whenever given
  kCotizacion,  // quotation: series of 'COT', number typed whenever given
  kRecibo,      // receipt: series of 'REC', number typed when edita_nro
};

// A series row as the numbering reads it (invoice columns are false / empty for other kinds).
struct Talonario {
  int64_t talonario = 0;
  std::string proximo;  // encoded next number
  std::string tipo;     // letter
  int64_t sucursal = 0;
  bool edita_nro = false;
  bool doc_electr = false;
  bool cont_fisca = false;
  std::string destino;
  bool comprobante_credito = false;
  int64_t nro_desde = 0, nro_hasta = 0;  // allowed range (read as text, whole values)
};

// The series read of a kind, with the expiry condition for a document dated `fecha`.
std::string SentenciaTalonario(TipoNumeracion tipo, int64_t talonario, DateTime fecha);

// Reads the series row with its lock; the lock lasts until the transaction ends. Raises
// std::logic_error when `conn` has no open transaction (the lock would end with the statement and
// two postings could take one number); ErrorComprobante "Error al leer Talonario TANGO: " + series
// when no row comes back (missing, of another kind, expired before `fecha`); db::DbError when the
// statement fails.
Talonario LeerTalonario(TZRConn& conn, TipoNumeracion tipo, int64_t talonario, DateTime fecha);

// Whether the number the caller brought in its field is used (typed) instead of the series'.
bool EsNumeroManual(TipoNumeracion tipo, const Talonario& serie, std::string_view campo);

// A decided number: the whole number and its text of `longitud` characters.
struct NumeroDecidido {
  int64_t numero = 0;
  std::string texto;
  bool manual = false;
};

// Decides the number, pure. Typed: the text must read as a number ("Número de comprobante
// Inválido"), its last 8 characters are the number and must be above 0 ("Error al leer número
// de comprobante TANGO"). Otherwise the decoded `proximo`, which must be above 0 ("Error al leer
// próximo número de Talonario TANGO"), built with the series' letter and branch. Either text is
// then normalised to `longitud`.
NumeroDecidido DecidirNumero(TipoNumeracion tipo, const Talonario& serie, std::string_view campo,
                             int longitud);

// Range: nro_desde <= numero <= nro_hasta, else "Error al leer próximo número de Talonario TANGO.
// Numeración vencida". Pure.
void ControlarRango(const Talonario& serie, int64_t numero);
// Form: the text, trimmed, is not empty and has `longitud` characters, else "Número de
// comprobante Inválido". Pure.
void ControlarForma(std::string_view texto, int longitud);
// Refuses a number already used (counts read without locks, raising when they fail):
// invoices in GVA12 in the series and then in any series ("Comprobante existente: " + T + " " +
// N); delivery notes in STA14 of the series with `tipo_comprobante`, then as 'REM' in any series
// ("Comprobante existente: REM " + N); quotations in GVA08 ("Comprobante existente: " + N);
// receipts in GVA12 as 'REC' ("Ya existe el comprobante REC " + N + CR LF + "Revise el próximo
// número en el Talonario de Tango").
void ControlarDuplicados(TZRConn& conn, TipoNumeracion tipo, int64_t talonario,
                         std::string_view numero, std::string_view tipo_comprobante);

// The whole numbering step of a posting.
struct Numeracion {
  Talonario serie;
  int64_t numero = 0;  // the base AvanzarTalonario moves the series past
  std::string texto;   // the number field's new value
  bool manual = false;
};

// Reads the series (LeerTalonario, inside the caller's open transaction), decides the number from
// `campo` (the kind's number field) and runs the kind's checks in order: invoice range, form,
// duplicates; delivery note and quotation form, range, duplicates; receipt range, duplicates.
// The number's length is LongitudNumero of `conn`. Raises as the steps do; writes nothing.
Numeracion NumerarComprobante(TZRConn& conn, TipoNumeracion tipo, int64_t talonario, DateTime fecha,
                              std::string_view campo, std::string_view tipo_comprobante);

// Moves series `talonario` past `numero`: proximo := the encoded numero + 1 (also backwards,
// after a typed number). Raises ErrorComprobante "Error al grabar próximo número de Talonario
// TANGO: " + series when the number cannot be encoded or the series row is gone (`proximo` is
// never written empty), db::DbError when the statement fails. Orders use it too.
void AvanzarTalonario(TZRConn& conn, int64_t talonario, int64_t numero);

}  // namespace mg::sales
