/*
 * Numbers a sales document against its GVA43 series row. SentenciaTalonario builds the locking
 * read and LeerTalonario runs it inside the caller's transaction. DecidirNumero picks either the
 * typed number or the series' next one. ControlarRango, ControlarForma and ControlarDuplicados
 * refuse bad or used numbers, and NumerarComprobante chains these steps in each kind's order.
 * AvanzarTalonario must then run in the same transaction, so the row lock taken by the read still
 * covers the update. Every refusal is an ErrorComprobante raised before anything of the document
 * is written.
 */
#include "sales/numeracion.h"

#include <stdexcept>

#include "common/db/erp_lookups.h"
#include "common/series_codec.h"
#include "common/text.h"
#include "common/utils.h"

namespace mg::sales {
namespace {

constexpr const char* kNumeroInvalido = "Número de comprobante Inválido";

std::string Entero(int64_t n) { return std::to_string(n); }

int64_t EnteroDeTexto(std::string_view texto) { return AEntero(Variant(std::string(texto))); }

// The last 8 characters of a number text.
std::string Ultimos8(std::string_view texto) {
  const size_t largo = Utf8Length(texto);
  // Counts characters, not bytes, so a multibyte character is never split. For example,
  // "A000100000123" (13 characters) skips 5 and keeps "00000123", which EnteroDeTexto reads as
  // 123.
  if (largo <= 8)
    return std::string(texto);
  // Skip the first (largo - 8) characters.
  const std::string inicio = Utf8Prefix(texto, largo - 8);
  // Utf8Prefix returns the skipped characters as text; its byte size is the offset where the last
  // 8 characters start.
  return std::string(texto.substr(inicio.size()));
}

}  // namespace

std::string SentenciaTalonario(TipoNumeracion tipo, int64_t talonario, DateTime fecha) {
  std::string sql;
  switch (tipo) {
    // Invoices read any series whatever its comprob, and also select the four invoice-only
    // columns. The other kinds must match their comprob, so a series of another kind returns no
    // row.
    case TipoNumeracion::kFactura:
      sql =
          "select proximo, tipo, sucursal, edita_nro, doc_electr, cont_fisca, destino, "
          "nro_desde, nro_hasta, comprobante_credito from gva43 WITH (UPDLOCK, ROWLOCK, "
          "HOLDLOCK, INDEX(IX_0)) where talonario=";
      break;
    case TipoNumeracion::kRemito:
    case TipoNumeracion::kCotizacion:
    case TipoNumeracion::kRecibo: {
      const char* comprob = tipo == TipoNumeracion::kRemito       ? "REM"
                            : tipo == TipoNumeracion::kCotizacion ? "COT"
                                                                  : "REC";
      sql = std::string(
                "select proximo, tipo, sucursal, edita_nro, nro_desde, nro_hasta from gva43 WITH "
                "(UPDLOCK, ROWLOCK, HOLDLOCK, INDEX(IX_0)) where comprob = '") +
            comprob + "' and talonario=";
      break;
    }
  }
  // A series whose fecha_vto falls before `fecha` is excluded. A fecha_vto equal to `fecha` still
  // passes. A fecha_vto that is null, or on or before 1900-01-01, counts as no expiry.
  return sql + Entero(talonario) + "  and ( fecha_vto >= " + FechaSQLCorta(Variant(fecha)) +
         " or fecha_vto is null or fecha_vto <= '19000101' )";
}

Talonario LeerTalonario(TZRConn& conn, TipoNumeracion tipo, int64_t talonario, DateTime fecha) {
  if (!conn.TransaccionAbierta())
    throw std::logic_error("La serie se lee sólo dentro de una transacción");
  auto datos = conn.AbrirConsulta(SentenciaTalonario(tipo, talonario, fecha));
  if (datos->Eof())
    throw ErrorComprobante("Error al leer Talonario TANGO: " + Entero(talonario));
  Talonario serie;
  serie.talonario = talonario;
  serie.proximo = datos->Value("proximo").ToText();
  serie.tipo = datos->Value("tipo").ToText();
  serie.sucursal = datos->Value("sucursal").ToInt(0);
  serie.edita_nro = datos->Value("edita_nro").ToBool(false);
  // The range bounds are read as text and converted with AEntero into whole numbers.
  serie.nro_desde = AEntero(Variant(datos->Value("nro_desde").ToText()));
  serie.nro_hasta = AEntero(Variant(datos->Value("nro_hasta").ToText()));
  // Only the invoice query selects these columns; for the other kinds they stay at their defaults
  // of false and empty.
  if (tipo == TipoNumeracion::kFactura) {
    serie.doc_electr = datos->Value("doc_electr").ToBool(false);
    serie.cont_fisca = datos->Value("cont_fisca").ToBool(false);
    serie.destino = datos->Value("destino").ToText();
    serie.comprobante_credito = datos->Value("comprobante_credito").ToBool(false);
  }
  return serie;
}

bool EsNumeroManual(TipoNumeracion tipo, const Talonario& serie, std::string_view campo) {
  // An empty field is never manual, whatever the kind. A field of blanks is not empty, so it goes
  // on to the validity check and is refused there.
  if (campo.empty())
    return false;
  switch (tipo) {
    case TipoNumeracion::kFactura:
    case TipoNumeracion::kRecibo:
      return serie.edita_nro;
    case TipoNumeracion::kRemito:
    case TipoNumeracion::kCotizacion:
      return true;
  }
  return false;
}

NumeroDecidido DecidirNumero(TipoNumeracion tipo, const Talonario& serie, std::string_view campo,
                             int longitud) {
  NumeroDecidido d;
  d.manual = EsNumeroManual(tipo, serie, campo);
  if (d.manual) {
    // Normalising a text that is not a number would turn it into another number (the branch of
    // "0003-00000045" would read as 0): such a text is refused as it stands.
    if (!NumeroTipeadoValido(campo))
      throw ErrorComprobante(kNumeroInvalido);
    // Only the last 8 characters make the number: letter and branch are ignored, so
    // "A000300000000" reads as 0 and is refused below.
    d.numero = EnteroDeTexto(Ultimos8(campo));
    if (d.numero <= 0)
      throw ErrorComprobante("Error al leer número de comprobante TANGO");
    d.texto = std::string(campo);
  } else {
    d.numero = DesencriptarNumero(serie.proximo);
    // -1 is the codec's failure; 0 or less is no number a series can hand out either.
    if (d.numero <= 0)
      throw ErrorComprobante("Error al leer próximo número de Talonario TANGO");
    // For example, letter "B", branch 3 and number 45 at length 13 give "B000300000045".
    d.texto = ArmarNumeroTexto(serie.tipo, serie.sucursal, d.numero, longitud);
  }
  // Both paths are normalised. A typed 13-character "R000300000009" at length 14 becomes
  // "R0000300000009", and a number typed without a letter gets a leading blank.
  d.texto = NormalizarNumeroTexto(d.texto, longitud);
  return d;
}

void ControlarRango(const Talonario& serie, int64_t numero) {
  // Both bounds are inclusive: with a range of 5..6, the number 6 passes and 7 fails.
  if (numero < serie.nro_desde || numero > serie.nro_hasta)
    throw ErrorComprobante("Error al leer próximo número de Talonario TANGO. Numeración vencida");
}

void ControlarForma(std::string_view texto, int longitud) {
  // Utf8Length counts characters, so a non-ASCII letter counts once. A text of only blanks is
  // refused even at the right length.
  if (Trim(texto).empty() || Utf8Length(texto) != static_cast<size_t>(longitud))
    throw ErrorComprobante(kNumeroInvalido);
}

// Counts use the raising read, so a failed count never lets a duplicate through.
void ControlarDuplicados(TZRConn& conn, TipoNumeracion tipo, int64_t talonario,
                         std::string_view numero, std::string_view tipo_comprobante) {
  // The number and type enter the SQL through QuotedStr; the series enters as a whole number.
  const std::string n = QuotedStr(numero), t = QuotedStr(tipo_comprobante), s = Entero(talonario);
  const std::string texto(numero), comprobante(tipo_comprobante);
  switch (tipo) {
    case TipoNumeracion::kFactura: {
      const std::string sql =
          "select count(*) as TT  from gva12 with (nolock) where t_comp = " + t +
          "  and n_comp = " + n;
      // The second count finds the number under any other series too.
      if (conn.LeerEnteroEstricto(sql + "  and talonario = " + s) > 0 ||
          conn.LeerEnteroEstricto(sql) > 0)
        throw ErrorComprobante("Comprobante existente: " + comprobante + " " + texto);
      break;
    }
    case TipoNumeracion::kRemito:
      // This first count looks at the series' own rows of `tipo_comprobante`, and its message
      // names that type. The second count then finds 'REM' rows in any series.
      if (conn.LeerEnteroEstricto(
              "select count(*) as TT  from sta14 with (nolock) where t_comp = " + t +
              "  and n_comp = " + n + "  and talonario = " + s) > 0)
        throw ErrorComprobante("Comprobante existente: " + comprobante + " " + texto);
      if (conn.LeerEnteroEstricto(
              "select count(*) as TT  from sta14 with (nolock) where t_comp = 'REM'  "
              "and n_comp = " +
              n) > 0)
        throw ErrorComprobante("Comprobante existente: REM " + texto);
      break;
    case TipoNumeracion::kCotizacion:
      // Quotations are matched in GVA08 by series and n_cotiz only; no document type takes part.
      if (conn.LeerEnteroEstricto(
              "select count(*) as TT  from GVA08 with (nolock) where talonario = " + s +
              "  and n_cotiz = " + n) > 0)
        throw ErrorComprobante("Comprobante existente: " + texto);
      break;
    case TipoNumeracion::kRecibo:
      if (conn.LeerEnteroEstricto(
              "select count(*) as TT  from gva12 with (nolock) where t_comp = 'REC'   "
              "and n_comp = " +
              n) >= 1)
        throw ErrorComprobante("Ya existe el comprobante REC " + texto + "\r\n" +
                               "Revise el próximo número en el Talonario de Tango");
      break;
  }
}

Numeracion NumerarComprobante(TZRConn& conn, TipoNumeracion tipo, int64_t talonario, DateTime fecha,
                              std::string_view campo, std::string_view tipo_comprobante) {
  const int longitud = LongitudNumero(conn);
  Numeracion r;
  r.serie = LeerTalonario(conn, tipo, talonario, fecha);
  NumeroDecidido d = DecidirNumero(tipo, r.serie, campo, longitud);
  r.numero = d.numero;
  r.texto = std::move(d.texto);
  r.manual = d.manual;
  // The order decides which message a number gets when it is both malformed and out of range: a
  // delivery note reports the form, an invoice the range. Receipts have no form check.
  switch (tipo) {
    case TipoNumeracion::kFactura:
      ControlarRango(r.serie, r.numero);
      ControlarForma(r.texto, longitud);
      break;
    case TipoNumeracion::kRemito:
    case TipoNumeracion::kCotizacion:
      ControlarForma(r.texto, longitud);
      ControlarRango(r.serie, r.numero);
      break;
    case TipoNumeracion::kRecibo:
      ControlarRango(r.serie, r.numero);
      break;
  }
  // Duplicates are checked last and against the normalised text, the same text the number field
  // receives.
  ControlarDuplicados(conn, tipo, talonario, r.texto, tipo_comprobante);
  return r;
}

void AvanzarTalonario(TZRConn& conn, int64_t talonario, int64_t numero) {
  // Always `numero` + 1, even when that is below the current proximo, so a typed lower number
  // moves the series backwards.
  const std::string proximo = EncriptarNumero(numero + 1);
  const std::string error =
      "Error al grabar próximo número de Talonario TANGO: " + Entero(talonario);
  // An empty encoding means the codec failed, either with no codec or with a number past what it
  // can hold. Checking before the update means proximo is never written empty.
  if (Trim(proximo).empty())
    throw ErrorComprobante(error);
  const int64_t filas = conn.EjecutarFilas("update gva43 set proximo=" + QuotedStr(proximo) +
                                           " where talonario=" + Entero(talonario));
  // Zero rows means no series row has that number. Without this check the update would succeed
  // with nothing advanced.
  if (filas == 0)
    throw ErrorComprobante(error);
}

}  // namespace mg::sales
