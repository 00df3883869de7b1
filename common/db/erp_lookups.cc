/*
 * Reads ERP data through TZRConn for the rest of the system. It builds and normalises document
 * numbers, finds the ERP version, gets identifiers from stored procedures, splits amounts into
 * instalments, and looks up prices, costs, article flags and decimal settings. VersionModulo
 * caches its result on the connection, keyed by database. LongitudNumero turns that version into
 * 13 or 14, and the number helpers take their length from it. Most reads use the strict readers
 * and let errors through; a few catch them and fall back to defaults.
 */
#include "common/db/erp_lookups.h"

#include <algorithm>
#include <exception>

#include "common/decimal_settings.h"
#include "common/log_sink.h"
#include "common/text.h"
#include "common/utils.h"

namespace mg {
namespace {

std::string Entero(int64_t n) { return std::to_string(n); }

// The whole-number value of a text as the ERP's number fields are read (AEntero).
int64_t EnteroDeTexto(std::string_view texto) { return AEntero(Variant(std::string(texto))); }

// The magnitude is padded and the sign goes before the zeros, so Rellenar(-7, 4) gives "-0007".
// Longer numbers are never cut: Rellenar(123456, 4) gives "123456".
std::string Rellenar(int64_t n, size_t digitos) {
  std::string texto = std::to_string(n < 0 ? -n : n);
  if (texto.size() < digitos)
    texto.insert(0, digitos - texto.size(), '0');
  return n < 0 ? "-" + texto : texto;
}

// Character boundaries of a UTF-8 text: offsets[i] is where character i starts; the last entry
// is the text's size.
std::vector<size_t> Caracteres(std::string_view texto) {
  std::vector<size_t> inicios;
  for (size_t i = 0; i < texto.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character and every other byte starts one. For
    // example, "añ" (a, 0xC3, 0xB1) gives {0, 1, 3}.
    if (i == 0 || (static_cast<unsigned char>(texto[i]) & 0xC0) != 0x80)
      inicios.push_back(i);
  }
  inicios.push_back(texto.size());
  return inicios;
}

std::string Extraer(std::string_view texto, const std::vector<size_t>& c, size_t desde,
                    size_t cuantos) {
  // total is the number of characters. A start past the end or a count of zero gives empty text,
  // and the end is clipped to total.
  size_t total = c.size() - 1;
  if (desde >= total || cuantos == 0)
    return "";
  size_t hasta = std::min(total, desde + cuantos);
  return std::string(texto.substr(c[desde], c[hasta] - c[desde]));
}

}  // namespace

// ---- Document numbers ----

std::string ArmarNumeroTexto(std::string_view letra, int64_t sucursal, int64_t numero,
                             int longitud) {
  // A blank letter becomes one space, so the number keeps its full length.
  std::string l = Trim(letra);
  if (l.empty())
    l = " ";
  // For example, letter "A", branch 1 and number 345 give "A0001" + "00000345" (13 characters)
  // when longitud is 13, and "A00001" + "00000345" when it is 14.
  return l + Rellenar(sucursal, longitud == 14 ? 5 : 4) + Rellenar(numero, 8);
}

std::string NormalizarNumeroTexto(std::string_view texto, int longitud) {
  std::string t(texto);
  // A text shorter than 13 characters has no letter, so a space takes its place.
  if (Utf8Length(t) < 13)
    t.insert(0, " ");
  auto c = Caracteres(t);
  size_t largo = c.size() - 1;
  std::string letra = Extraer(t, c, 0, 1);
  // The first character is the letter, the last eight are the number, and the ones between are the
  // branch. For example, "A000100000345" (13 characters) gives letter "A", number 345 from
  // "00000345", and branch 1 from the four characters "0001".
  size_t desde_numero = largo > 8 ? largo - 8 : 0;
  int64_t numero = EnteroDeTexto(Extraer(t, c, desde_numero, 8));
  // With nine characters or fewer, nothing is left for the branch, which becomes 0.
  int64_t sucursal = largo > 9 ? EnteroDeTexto(Extraer(t, c, 1, largo - 9)) : 0;
  return ArmarNumeroTexto(letra, sucursal, numero, longitud);
}

bool NumeroTipeadoValido(std::string_view texto) {
  std::string t(texto);
  if (Utf8Length(t) < 13)
    t.insert(0, " ");
  // The letter test looks at the first byte, so only an ASCII letter or the space qualifies.
  char primera = t[0];
  bool letra = (primera >= 'A' && primera <= 'Z') || (primera >= 'a' && primera <= 'z');
  if (!letra && primera != ' ')
    return false;
  // Every byte after the first must be an ASCII digit, so any multi-byte character fails.
  return std::all_of(t.begin() + 1, t.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

// ---- ERP version ----

int VersionModulo(TZRConn& conn, std::string_view modulo) {
  // The cached version is reused only when it was read for the same BaseDatos; switching databases
  // reads it again.
  if (conn.VersionERP != 0 && conn.VersionERPBase == conn.BaseDatos)
    return conn.VersionERP;
  int64_t version = conn.LeerEntero(
      "select max(cast(version as int)) as max_version from version where modulo = " +
          QuotedStr(modulo),
      0);
  bool hay_dato_sistema = false;
  try {
    // Asked of the connection's own database, the one the version text is read from below.
    if (conn.BaseDatos.empty()) {
      hay_dato_sistema = conn.LeerEntero(
                             "select count( name ) as Total from sysobjects where lower( name ) "
                             "= 'dato_sistema'",
                             0) > 0;
    } else {
      hay_dato_sistema = TZRConn::ExisteTabla(conn.Conexion(), conn.BaseDatos, "dato_sistema");
    }
  } catch (const std::exception&) {
    hay_dato_sistema = false;  // a failing test counts as no table
  }
  if (hay_dato_sistema) {
    std::string texto = conn.LeerTexto("select top 1 version_sistema from dato_sistema", "");
    // Takes the first nine characters of version_sistema and drops the dots. For example,
    // "19.01.000" becomes 1901000.
    texto = ReplaceAll(Utf8Prefix(texto, 9), ".", "");
    int64_t sistema = EnteroDeTexto(texto);
    // The larger of the two versions, from the module table and from dato_sistema, wins.
    if (sistema > version)
      version = sistema;
  }
  // A zero, negative or oversized result is returned as 0 and not cached.
  if (version <= 0 || version > INT32_MAX)
    return 0;  // not kept: the next call reads again
  conn.VersionERP = static_cast<int>(version);
  conn.VersionERPBase = conn.BaseDatos;
  return conn.VersionERP;
}

// Versions from 1900000 up use 14-character numbers, with a five-digit branch.
int LongitudNumero(TZRConn& conn) { return VersionModulo(conn, "GVA") < 1900000 ? 13 : 14; }

std::string MascaraSucursal(TZRConn& conn) { return LongitudNumero(conn) == 14 ? "00000" : "0000"; }

std::string ArmarNumero(TZRConn& conn, std::string_view letra, int64_t sucursal, int64_t numero) {
  return ArmarNumeroTexto(letra, sucursal, numero, LongitudNumero(conn));
}

std::string NormalizarNumero(TZRConn& conn, std::string_view texto) {
  return NormalizarNumeroTexto(texto, LongitudNumero(conn));
}

// ---- Identifiers ----

int64_t IdProveedor(TZRConn& conn, std::string_view tabla) {
  // Whether the procedure exists is asked on every call; callers that already know use the
  // overload that takes the flag.
  return IdProveedor(conn, tabla, conn.ExisteProcedimiento("P_ProviderId_Serializable"));
}

int64_t IdProveedor(TZRConn& conn, std::string_view tabla, bool procedimiento) {
  // Without the procedure the result is 0.
  if (!procedimiento)
    return 0;
  return conn.LeerEnteroEstricto("exec P_ProviderId_Serializable " + QuotedStr(tabla) + ", 1");
}

int64_t ValorIncremental(TZRConn& conn, std::string_view tabla, std::string_view campo) {
  // The names are tried in this order and the first that exists is run; when neither exists the
  // result is 0.
  for (const char* procedimiento :
       {"p_GetIncrementalValue_Serializable", "sp_ZRGetIncrementalValue_Serializable"}) {
    if (conn.ExisteProcedimiento(procedimiento)) {
      return conn.LeerEnteroEstricto(std::string("exec ") + procedimiento + " " + QuotedStr(tabla) +
                                     ", " + QuotedStr(campo) + ", 1");
    }
  }
  return 0;
}

// ---- Customers and fiscal data ----

std::string CondicionFiscal(TZRConn& conn, std::string_view cliente, int modo) {
  // These defaults stand unless exactly one customer row is found and CondicionFiscalTexto gives a
  // code for it.
  std::string codigo = "CF", descripcion = "Consumidor Final";
  auto datos = conn.AbrirConsulta("select * from gva14 where cod_client=" + QuotedStr(cliente));
  if (datos->RecordCount() == 1) {
    std::string iva_l = Trim(datos->Value("IVA_L").ToText());
    std::string iva_d = Trim(datos->Value("IVA_D").ToText());
    std::string c = CondicionFiscalTexto(iva_l, iva_d, 1);
    if (!c.empty()) {
      codigo = c;
      descripcion = CondicionFiscalTexto(iva_l, iva_d, 0);
    }
  }
  // A modo of 1 returns the code; any other value returns the description.
  return modo == 1 ? codigo : descripcion;
}

std::string CodigoCategoriaIva(std::string_view iva_l, std::string_view iva_d) {
  static constexpr std::string_view kLetras = "SNIEMC";
  static constexpr const char* kCodigos[] = {"", "EXE", "INR", "EX", "RS", "SNC"};
  std::string l = Trim(iva_l);
  // Only a single trimmed character is looked up, and case matters. Its position in kLetras picks
  // the code: "N" gives "EXE", "I" gives "INR", "E" gives "EX", "M" gives "RS" and "C" gives
  // "SNC". Anything else gives "CF".
  size_t pos = l.size() == 1 ? kLetras.find(l[0]) : std::string_view::npos;
  if (pos == std::string_view::npos)
    return "CF";
  // For "S" the result depends on iva_d: "RI" when iva_d is "S", otherwise "CF".
  if (pos == 0)
    return Trim(iva_d) == "S" ? "RI" : "CF";
  return kCodigos[pos];
}

int64_t IdCategoriaIva(TZRConn& conn, std::string_view iva_l, std::string_view iva_d) {
  int64_t id = conn.LeerEnteroEstricto(
      "select ID_CATEGORIA_IVA from CATEGORIA_IVA where COD_CATEGORIA_IVA = " +
      QuotedStr(CodigoCategoriaIva(iva_l, iva_d)));
  // An id of 0 is replaced by 1.
  return id == 0 ? 1 : id;
}

// ---- Sale conditions and instalments ----

bool EsCondicionContado(TZRConn& conn, int64_t cond_vta) {
  // The condition counts as cash when any of its lines pays 100% in one instalment with 0 days and
  // nothing pending; NULLs count as 0.
  return conn.LeerEnteroEstricto(
             " select count(*) as TT from RENGLON_CONDICION_VENTA where IsNull(porc_monto,0) = "
             "100  and IsNull(cant_cuota,0) = 1  and IsNull(cant_dias,0) = 0  and "
             "IsNull(a_vencer,0) = 0  and cond_vta = " +
             Entero(cond_vta)) > 0;
}

std::vector<Cuota> CalcularCuotas(int64_t cond_vta, const std::vector<RenglonCondicion>& renglones,
                                  DateTime hoy, Decimal importe, int decimales) {
  // paso is 10 raised to (kPlaces - d) raw units. When d equals kPlaces, paso stays 1 and nothing
  // is cut.
  const int d = std::clamp(decimales, 0, Decimal::kPlaces);
  __int128 paso = 1;  // raw units of the last kept decimal
  for (int i = d; i < Decimal::kPlaces; ++i)
    paso *= 10;
  std::vector<Cuota> cuotas;
  Decimal total;
  int numero = 1;
  for (const RenglonCondicion& r : renglones) {
    // A missing or zero count raises, and the instalments of earlier lines are dropped with the
    // exception.
    if (!r.cant_cuota || *r.cant_cuota < 1)
      throw ErrorCondicionVenta("Condición de Venta sin cuotas: " + Entero(cond_vta));
    // importe × porc_monto ÷ (cant_cuota × 100) on the raw values, cut toward zero at the
    // decimals kept; the exact quotient is never rounded at the fourth decimal first.
    __int128 numerador = static_cast<__int128>(importe.raw()) * r.porc_monto.raw();
    // Both raw values carry kScale, so dividing their product by cant_cuota × 100 × kScale gives
    // the raw share. Dividing also by paso and then multiplying back cuts it to d decimals. For
    // example, importe 100, porc_monto 100, three instalments and d = 2 give 33.33 each.
    __int128 divisor = static_cast<__int128>(*r.cant_cuota) * 100 * Decimal::kScale * paso;
    __int128 unidades = numerador / divisor;  // C++ division truncates toward zero
    __int128 raw = unidades * paso;
    // __int128 keeps the product from overflowing; only the final share must fit in int64.
    if (raw > INT64_MAX || raw < INT64_MIN)
      throw DecimalError("Desbordamiento de importe en las cuotas");
    const Decimal monto = Decimal::FromRaw(static_cast<int64_t>(raw));
    // The first due date is today's date at midnight plus a_vencer days.
    DateTime fecha = hoy.DateOnly().AddDays(r.a_vencer);
    for (int64_t i = 0; i < *r.cant_cuota; ++i) {
      if (i > 0) {
        // Lines marked "M" step by cant_dias months through SumarMeses, starting from the previous
        // due date's day of the month; all other lines step by cant_dias days.
        if (r.dia_mes == "M")
          fecha = SumarMeses(static_cast<int>(r.cant_dias), 2, fecha.Parts().day, fecha);
        else
          fecha = fecha.AddDays(r.cant_dias);
      }
      cuotas.push_back({numero++, fecha, monto, r.porc_monto});
      total += monto;
    }
  }
  // The last instalment takes what the cutting left over, so the shares add up to importe. In the
  // example above it becomes 33.34.
  if (!cuotas.empty())
    cuotas.back().importe += importe - total;
  return cuotas;
}

std::optional<std::vector<Cuota>> Cuotas(TZRConn& conn, int64_t cond_vta, Decimal importe,
                                         int decimales) {
  // A cash condition gives nullopt, unlike a condition without lines, which gives an empty vector.
  if (EsCondicionContado(conn, cond_vta))
    return std::nullopt;
  auto datos = conn.AbrirConsulta("select *  from RENGLON_CONDICION_VENTA  where cond_vta = " +
                                  Entero(cond_vta) + " order by a_vencer");
  std::vector<RenglonCondicion> renglones;
  for (datos->First(); !datos->Eof(); datos->Next()) {
    RenglonCondicion r;
    r.a_vencer = datos->Value("a_vencer").ToInt(0);
    const Variant& cuotas = datos->Value("cant_cuota");
    // A NULL count is left empty, so CalcularCuotas raises for that line.
    if (!cuotas.IsNull())
      r.cant_cuota = cuotas.ToInt(0);
    r.cant_dias = datos->Value("cant_dias").ToInt(0);
    r.dia_mes = Trim(datos->Value("dia_mes").ToText());
    r.porc_monto = datos->Value("porc_monto").ToDecimal(Decimal());
    renglones.push_back(std::move(r));
  }
  // Now() reads the process clock, which tests can replace to fix the due dates.
  return CalcularCuotas(cond_vta, renglones, Now(), importe, decimales);
}

std::optional<std::vector<Cuota>> Cuotas(TZRConn& conn, int64_t cond_vta, Decimal importe) {
  return Cuotas(conn, cond_vta, importe, CurrentDecimalSettings().decimales_imp);
}

// ---- Exchange rates, prices, costs, articles ----

Decimal CotizacionMaxima(TZRConn& conn) {
  Decimal cotiz = conn.LeerDecimalEstricto("select max(cotiz) as TT from gva16");
  // A highest rate of zero or less gives 1.
  return cotiz > Decimal() ? cotiz : Decimal::FromInt(1);
}

Decimal PrecioArticulo(TZRConn& conn, std::string_view articulo, int tipo, DateTime fecha) {
  const std::string art = QuotedStr(articulo);
  // Type 3 reads the cost for the year and month of fecha; Format("mm") gives two digits, such as
  // "05".
  if (tipo == 3) {
    return conn.LeerDecimalEstricto("select ppp_lo from sta21 where cod_articu = " + art +
                                    "  and anio = " + fecha.Format("yyyy") +
                                    "  and mes = " + fecha.Format("mm"));
  }
  auto datos = conn.AbrirConsulta("SELECT * FROM sta12 WHERE cod_articu = " + art);
  // Every other type needs exactly one sta12 row; otherwise the result is zero.
  if (datos->RecordCount() != 1)
    return Decimal();
  switch (tipo) {
    case 1:
      return datos->Value("precio_u_l").ToDecimal(Decimal());
    case 2: {
      Decimal precio = datos->Value("precio_rep").ToDecimal(Decimal());
      // When mon_cte is set, the price is returned as it stands; otherwise it is multiplied by the
      // rate.
      if (datos->Value("mon_cte").ToBool(false))
        return precio;
      // The rate of trnParam; where that table cannot be read, the highest of GVA16.
      Decimal cotizacion;
      try {
        cotizacion =
            conn.LeerDecimalEstricto("select max(trnParam_cotizacion) as CT from trnParam");
      } catch (const std::exception&) {
        cotizacion = CotizacionMaxima(conn);
      }
      return precio * cotizacion;
    }
    case 5:
      // Type 5 is the cost of the article with an empty lot and an empty deposit.
      return CostoPartida(conn, articulo, "", "");
    case 6:
      return datos->Value("precio_s_l").ToDecimal(Decimal());
    default:
      return Decimal();
  }
}

Decimal CostoPartida(TZRConn& conn, std::string_view articulo, std::string_view partida,
                     std::string_view deposito) {
  const std::string art = QuotedStr(articulo), lote = QuotedStr(partida);
  const std::string sentencias[] = {
      "select Max(costo_lo) as COSTO from sta10 where n_partida = " + lote +
          "  and cod_articu = " + art,
      " select max(cpa46.precio_pan * (case when cpa04.mon_cte = 0 then cpa04.cotizacion else 1 "
      "end ) )  from cpa46   inner join cpa04 on cpa46.tcomp_in_c = cpa04.tcomp_in_c and "
      "cpa46.ncomp_in_c = cpa04.ncomp_in_c   inner join cpa48 on cpa46.tcomp_in_c = "
      "cpa48.tcomp_in_c and cpa46.ncomp_in_c = cpa48.ncomp_in_c   inner join sta20 on "
      "cpa48.tcomp_in_s = sta20.tcomp_in_s and cpa48.ncomp_in_s = sta20.ncomp_in_s   inner join "
      "sta09 on sta09.cod_articu = sta20.cod_articu    and sta09.cod_deposi = sta20.cod_deposi   "
      " and sta09.tcomp_in_s = sta20.tcomp_in_s    and sta09.ncomp_in_s = sta20.ncomp_in_s    "
      "and sta09.n_rengl_s = sta20.n_rengl_s  where sta09.n_partida = " +
          lote + "   and cpa46.cod_articu = " + art + "   and sta20.tipo_mov = 'E' ",
      " select max(sta20.precio * (case when sta14.mon_cte = 0 then sta14.cotiz else 1 end ) ) "
      "from sta09  inner join sta20 on sta09.cod_articu = sta20.cod_articu   and "
      "sta09.cod_deposi = sta20.cod_deposi   and sta09.tcomp_in_s = sta20.tcomp_in_s   and "
      "sta09.ncomp_in_s = sta20.ncomp_in_s   and sta09.n_rengl_s = sta20.n_rengl_s  inner join "
      "sta14 on sta20.tcomp_in_s = sta14.tcomp_in_s   and sta20.ncomp_in_s = sta14.ncomp_in_s "
      "where sta09.n_partida = " +
          lote + "  and sta20.cod_articu = " + art + "  and sta20.tipo_mov = 'E'" +
          "  and sta20.precio <> 0",
      "select costo_lo  from sta10 where cod_articu = " + art +
          "  and cod_deposi = " + QuotedStr(deposito) + "  and n_partida = " + lote,
  };
  Decimal costo;
  // The queries run in order and the first non-zero result wins; if every query gives zero, so
  // does the result. A failing query raises and stops the search.
  for (const std::string& sql : sentencias) {
    costo = conn.LeerDecimalEstricto(sql);
    if (!costo.IsZero())
      break;
  }
  return costo;
}

int64_t IdMedida(TZRConn& conn, std::string_view articulo, bool ventas) {
  return conn.LeerEnteroEstricto(
      std::string(ventas ? "select ID_MEDIDA_VENTAS" : "select ID_MEDIDA_STOCK") + " from sta11" +
      " where cod_articu = " + QuotedStr(articulo));
}

bool UsaStock(TZRConn& conn, std::string_view articulo) {
  // The article must match exactly one row with STOCK = 1.
  return conn.LeerEnteroEstricto("SELECT count(*) FROM STA11 WHERE STOCK = 1 AND COD_ARTICU = " +
                                 QuotedStr(articulo)) == 1;
}

bool UsaPartidas(TZRConn& conn, std::string_view articulo) {
  return conn.LeerEnteroEstricto("SELECT count(*) as TT FROM STA11 WHERE COD_ARTICU = " +
                                 QuotedStr(articulo) + "  AND USA_PARTID = 1 AND STOCK = 1 ") == 1;
}

// ---- Decimal settings ----

bool LeerDecimalesERP(TZRConn& conn) {
  // All three values are read before SetDecimalSettings runs, so a failure in any read leaves
  // every setting as it was.
  try {
    DecimalSettings s;
    s.decimales_tot =
        static_cast<int>(conn.LeerEnteroEstricto("select max(importes) as TT from tganum"));
    s.decimales_imp =
        static_cast<int>(conn.LeerEnteroEstricto("select max(precios) as TT from tganum"));
    s.decimales_cnt =
        static_cast<int>(conn.LeerEnteroEstricto("select max(cantidades) as TT from tganum"));
    SetDecimalSettings(s);
    return true;
  } catch (const std::exception& e) {
    // The values in force stay: rounding to whole units because one read failed would post
    // wrong amounts.
    conn.RegistrarError(e, false, "erp_lookups.LeerDecimalesERP", false);
    LogEvent(std::string("No se pudieron leer los decimales del ERP: ") + e.what(), true);
    return false;
  }
}

}  // namespace mg
