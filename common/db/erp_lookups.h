#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/datetime.h"
#include "common/db/tzr_conn.h"
#include "common/decimal.h"

namespace mg {

// Recurring questions about the ERP company database, asked on the connection they are given
// (normally the company database): document number layout, ERP version, identifiers from the
// ERP's procedures, fiscal condition, instalment schedules, article prices, costs and flags.
//
// Reads whose failure must not pass for "none" (identifiers, counts, prices, flags) raise: a
// failing statement raises db::DbError with the text AbrirConsulta reports ("Error al ejecutar
// sentencia sql: ..."). Codes and numbers go into the statements quoted, quotes doubled.
// Like TZRConn itself, none of these is locked: one thread per connection.

// ---- Document numbers (pure) ----

// The ERP's document number: one letter (or a blank), the point of sale with 4 digits (5 when
// `longitud` is 14) and the number with 8 digits; `longitud` is 13 or 14 characters.
// The letter is trimmed; nothing left gives a single blank. Branches or numbers too large for
// their digits are written whole (the form check then refuses the longer text).
std::string ArmarNumeroTexto(std::string_view letra, int64_t sucursal, int64_t numero,
                             int longitud);
// A number text re-read and rebuilt for `longitud`: a text shorter than 13 characters gets one
// blank in front; the letter is its first character, the number the whole value of its last 8
// characters, the branch that of the characters between them. 13-character numbers come back
// with 14 characters when `longitud` is 14, and the reverse. Lengths count characters.
std::string NormalizarNumeroTexto(std::string_view texto, int longitud);
// Whether a number typed by a user can be read as a document number: after the blank that
// NormalizarNumeroTexto puts in front of a short text, the first character is an ASCII letter
// or a blank and every other character is a digit. "0003-00000045" and texts with quotes are not.
bool NumeroTipeadoValido(std::string_view texto);

// ---- ERP version and number layout ----

// The ERP version of module `modulo` ("GVA"): the highest `version` row of the module, raised to
// the version of dato_sistema ("25.01.000.1450" -> 2501000: its first 9 characters without points)
// when that table exists in the connection's database and its version is higher. Kept in
// conn.VersionERP with the database it was read in (conn.VersionERPBase) and read again when
// conn.BaseDatos differs; a result of 0 (no row, failed read) is not kept. A failing read counts
// as absent; never raises.
int VersionModulo(TZRConn& conn, std::string_view modulo);
// 13 while the GVA version is below 1900000, else 14.
int LongitudNumero(TZRConn& conn);
// "0000", or "00000" when LongitudNumero is 14.
std::string MascaraSucursal(TZRConn& conn);
// ArmarNumeroTexto / NormalizarNumeroTexto for the connection's LongitudNumero.
std::string ArmarNumero(TZRConn& conn, std::string_view letra, int64_t sucursal, int64_t numero);
std::string NormalizarNumero(TZRConn& conn, std::string_view texto);

// ---- Identifiers ----

// The next id of an ERP table from the ERP's procedure P_ProviderId_Serializable; 0 when the
// procedure does not exist. Each call takes a new id, also across connections and threads.
// Raises when a statement fails (an id is never made up from a failed read).
int64_t IdProveedor(TZRConn& conn, std::string_view tabla);
// The same with the procedure's presence read by the caller (ExisteProcedimiento), for example
// before a transaction, so that the catalogue is not read under its write lock.
int64_t IdProveedor(TZRConn& conn, std::string_view tabla, bool procedimiento);
// The next value of a numeric column (table "SBA04", column "N_INTERNO") from
// p_GetIncrementalValue_Serializable, else from the installation's
// sp_ZRGetIncrementalValue_Serializable; 0 when neither exists. Raises when a statement fails.
int64_t ValorIncremental(TZRConn& conn, std::string_view tabla, std::string_view campo);

// ---- Customers and fiscal data ----

// The fiscal condition of customer `cliente` from its IVA_L and IVA_D: the code (`modo` 1) or
// the description (any other mode). Starts as "CF" / "Consumidor Final", kept when the customer
// is not found exactly once or its letter is outside the table. Raises when the query fails.
std::string CondicionFiscal(TZRConn& conn, std::string_view cliente, int modo);
// The category code of IdCategoriaIva for IVA_L and IVA_D ("RI", "CF", "EXE", "INR", "EX", "RS",
// "SNC"). Pure.
std::string CodigoCategoriaIva(std::string_view iva_l, std::string_view iva_d);
// The CATEGORIA_IVA id of that code; 1 when the code is missing there. Raises when the read fails.
int64_t IdCategoriaIva(TZRConn& conn, std::string_view iva_l, std::string_view iva_d);

// ---- Sale conditions and instalments ----

// Whether sale condition `cond_vta` is cash: one row of 100 % in one instalment due today.
// Raises when the count fails.
bool EsCondicionContado(TZRConn& conn, int64_t cond_vta);

// One row of a sale condition (RENGLON_CONDICION_VENTA) as the schedule needs it.
struct RenglonCondicion {
  int64_t a_vencer = 0;               // days from today to the first instalment
  std::optional<int64_t> cant_cuota;  // instalments of the row; nullopt when NULL
  int64_t cant_dias = 0;              // days between instalments, or months when dia_mes "M"
  std::string dia_mes;                // "M": monthly steps
  Decimal porc_monto;                 // share of the amount, in percent
};

// One instalment of a schedule.
struct Cuota {
  int cuota = 0;       // 1, 2, ...
  DateTime fecha;      // due date (no time of day)
  Decimal importe;     // amount
  Decimal porcentaje;  // porc_monto of its condition row
};

// The instalment schedule of `importe` over the condition rows, in their order. Each instalment
// of a row is importe × porc_monto ÷ (cant_cuota × 100), computed exactly and cut toward zero at
// `decimales` (0..4); what the cuts leave over goes to the last instalment, so the schedule adds
// up to `importe`. The first date of a row is `hoy` + a_vencer days; each further one cant_dias
// days later, or for dia_mes "M" cant_dias months later on the previous date's day (clamped to
// the month). No rows give an empty schedule. Raises ErrorCondicionVenta "Condición de Venta sin
// cuotas: " + cond_vta for a row with cant_cuota NULL or below 1, and DecimalError on overflow.
std::vector<Cuota> CalcularCuotas(int64_t cond_vta, const std::vector<RenglonCondicion>& renglones,
                                  DateTime hoy, Decimal importe, int decimales);

class ErrorCondicionVenta : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The schedule of sale condition `cond_vta` for `importe`: nullopt for a cash condition;
// otherwise CalcularCuotas over its rows (ordered by a_vencer) with today from the process clock
// and `decimales` (the ERP's price decimals, decimales_imp). Raises when a read fails and as
// CalcularCuotas does.
std::optional<std::vector<Cuota>> Cuotas(TZRConn& conn, int64_t cond_vta, Decimal importe,
                                         int decimales);
// The same with the process-wide decimales_imp (CurrentDecimalSettings()).
std::optional<std::vector<Cuota>> Cuotas(TZRConn& conn, int64_t cond_vta, Decimal importe);

// ---- Exchange rates, prices, costs, articles ----

// The highest exchange rate of GVA16; 1 when it is 0 or there is none. Raises when the read fails.
Decimal CotizacionMaxima(TZRConn& conn);
// The price of an article by kind: 1 list price (precio_u_l of STA12), 2 replacement price (in
// local currency, times trnParam's rate when mon_cte is false; the rate falls back to
// CotizacionMaxima when trnParam cannot be read), 3 the month's weighted average cost of STA21,
// 5 CostoPartida with no lot and no warehouse, 6 precio_s_l; any other kind, or an article not
// found exactly once, 0. Raises when a read other than the rate's fails.
Decimal PrecioArticulo(TZRConn& conn, std::string_view articulo, int tipo, DateTime fecha);
// The cost of a lot: the first of four reads (lot cost, highest purchase price of the lot,
// highest stock-entry price, the lot in the warehouse) that is not 0; 0 when all are. Raises when
// a read fails.
Decimal CostoPartida(TZRConn& conn, std::string_view articulo, std::string_view partida,
                     std::string_view deposito);
// ID_MEDIDA_VENTAS (`ventas`) or ID_MEDIDA_STOCK of the article; 0 when not found.
// Raises when the read fails.
int64_t IdMedida(TZRConn& conn, std::string_view articulo, bool ventas);
// Whether the article keeps stock / keeps stock by lot. Raise when the count fails.
bool UsaStock(TZRConn& conn, std::string_view articulo);
bool UsaPartidas(TZRConn& conn, std::string_view articulo);

// ---- Decimal settings ----

// Reads the ERP's decimal settings (highest importes, precios and cantidades of tganum) and
// stores them process-wide (SetDecimalSettings). When a read fails nothing is stored, the values
// in force stay, the failure goes to errores.log and the log, and the result is false.
bool LeerDecimalesERP(TZRConn& conn);

}  // namespace mg
