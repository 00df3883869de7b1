/*
 * Posts a sales record as an ERP receipt. Checks that write nothing run first, in this order:
 * connection, date, treasury accounts and values, voucher type, main account, and pending due
 * dates. Then one guarded transaction numbers the receipt and advances its series, applies each
 * due date with a positive collection, inserts the header, links the applications to it, lowers
 * the customer's balance and, with treasury on, writes the treasury voucher. Every helper works on
 * the record's connection and reads NroRecibo only after numbering has replaced it. Errors raised
 * inside the try return false with MensajeError set and the error logged; errors raised before it
 * propagate.
 */
#include "sales/recibo.h"

#include <memory>
#include <vector>

#include "common/db/campos.h"
#include "common/db/erp_lookups.h"
#include "common/db/sql_builder.h"
#include "common/host.h"
#include "common/text.h"
#include "common/utils.h"
#include "sales/errores.h"
#include "sales/numeracion.h"
#include "sales/valores_tesoreria.h"

namespace mg::sales {

namespace {

// Origin label given to both the warning log and the error log of this routine.
constexpr std::string_view kOrigen = "ClaseTGVentas.GrabarCobroComprobante";
// From this ERP version receipts keep their observation and the applications their receipt's id.
constexpr int kVersionIdRecibo = 1900000;

// Truncates the double account code toward zero, so 1105.0 gives "1105" and 12.9 gives "12".
std::string Cuenta(double cuenta) { return std::to_string(static_cast<int64_t>(cuenta)); }

// A date as a short SQL literal, ready to concatenate into a where clause.
std::string Fecha(DateTime fecha) { return FechaSQLCorta(Variant(fecha)); }

// A warning of the two early refusals: the reason for the caller, shown when asked.
bool Rehusar(TComprobanteVentas& v, const std::string& texto, bool mostrar) {
  // Set even when nothing is shown, so the caller always gets the reason; returning false lets
  // callers write `return Rehusar(...)`.
  v.MensajeError = texto;
  if (mostrar)
    v.Conn.RegistrarMensaje(texto, kOrigen, true);
  return false;
}

// Texts the device sends cut to their gva12 columns, the cut logged as the engine's tables do.
void CortarCabecera(TComprobanteVentas& v) {
  // Each cut is logged with its new length, the column and the full original text.
  AvisoCorte aviso = [&v](std::string_view campo, std::string_view original, size_t largo) {
    v.Log("Texto recortado a " + std::to_string(largo) + " caracteres en " + std::string(campo) +
              ": " + std::string(original),
          true);
  };
  // Must run before InsertarCabecera, which copies these fields as they are. Limits are 10 for the
  // seller, 1000 for the observation and 60 for each legend; legend index 0 goes to LEYENDA_1.
  CortarTexto(v.CodVendedor, 10, "gva12.COD_VENDED", aviso);
  CortarTexto(v.Observacion, 1000, "gva12.OBSERVAC", aviso);
  for (size_t i = 0; i < v.Leyendas.size(); ++i)
    CortarTexto(v.Leyendas[i], 60, "gva12.LEYENDA_" + std::to_string(i + 1), aviso);
}

// The receipt's application of one due date; refuses paying more than is open, read with the
// due date locked so a concurrent receipt waits and then sees this one's application.
void Imputar(TComprobanteVentas& v, const Vencimiento& vto) {
  // The locked read holds the due date's row until the transaction ends, so this must run inside
  // the transaction begun by GrabarCobroComprobante. Example: open 100 and cobro 100.01 throws,
  // while cobro 100 passes.
  TZRConn& conn = v.Conn;
  const Decimal abierto = conn.LeerDecimalEstricto(
      SentenciaSaldoVencimiento(vto.t_comp, vto.n_comp, vto.fecha_vto, true));
  if (vto.cobro > abierto) {
    throw ErrorComprobante("Importe imputado mayor al saldo pendiente: " + vto.t_comp + " " +
                           vto.n_comp);
  }
  // The application row pairs the paid due date (T_COMP, N_COMP, FECHA_VTO) with this receipt
  // (T_COMP_CAN "REC", N_COMP_CAN the numbered receipt). Foreign-currency columns are 0.
  TCampos c;
  c.Agregar("FILLER", "");
  c.Agregar("FECHA_VTO", vto.fecha_vto);
  c.Agregar("F_COMP_CAN", v.FechaComprobante);
  c.Agregar("IMPORTE_VT", vto.importe_vt);
  c.Agregar("IMPORT_CAN", vto.cobro);
  c.Agregar("MISMO_CLIE", 1);
  c.Agregar("N_COMP", vto.n_comp);
  c.Agregar("N_COMP_CAN", v.NroRecibo);
  c.Agregar("T_COMP", vto.t_comp);
  c.Agregar("T_COMP_CAN", "REC");
  c.Agregar("IMP_CAN_UN", vto.cobro);
  c.Agregar("IMP_VT_UNI", vto.importe_vt);
  c.Agregar("IMP_VT_EXT", 0);
  c.Agregar("IM_CAN_EXT", 0);
  c.Agregar("IM_CA_UN_E", 0);
  c.Agregar("IM_VT_UN_E", 0);
  conn.Insertar(c, "GVA07");

  // One where clause for the document, reused by both updates below.
  const std::string comprobante =
      " where t_comp = " + QuotedStr(vto.t_comp) + "  and n_comp = " + QuotedStr(vto.n_comp);
  // A balance read back as a float remainder (1e-14 on the stand-in) is a Decimal 0.
  if (conn.LeerDecimalEstricto(
          SentenciaSaldoVencimiento(vto.t_comp, vto.n_comp, vto.fecha_vto, false)) <= Decimal()) {
    // The unlocked re-read already counts the row just inserted. Open 100 and cobro 100 leave 0,
    // so only this due date, matched by fecha_vto, becomes PAG; a partial payment of 60 leaves 40
    // and stays PEN.
    conn.Ejecutar("update GVA46 set estado_vto = 'PAG', estado_uni = 'PAG' " + comprobante +
                  "  and fecha_vto = " + Fecha(vto.fecha_vto));
  }
  // The whole document becomes CAN only when none of its due dates is still PEN; one pending due
  // date keeps it open.
  if (conn.LeerEnteroEstricto("select count(*) as TT from gva46" + comprobante +
                              "  and estado_vto = 'PEN' ") == 0) {
    conn.Ejecutar("update GVA12 set ESTADO = 'CAN', ESTADO_UNI = 'CAN' " + comprobante);
  }
}

// Writes the GVA12 header. `con_observacion` adds OBSERVAC only for ERP versions whose header has
// that column.
void InsertarCabecera(TComprobanteVentas& v, int64_t talonario, std::string_view estado,
                      bool con_observacion) {
  // Also the divisor of UNIDADES, so IMPORTE 1000 at cotización 200 gives 5 units.
  const Decimal cotizacion = CotizacionMaxima(v.Conn);
  // One time value for HORA_COMP and HORA_INGRESO, so both columns match.
  const std::string hora = HoraComprobante(Now());
  TCampos c;
  c.Agregar("FILLER", "");
  c.Agregar("AFEC_STK", 0);
  c.Agregar("CANC_COMP", "");
  c.Agregar("CANT_HOJAS", 1);
  c.Agregar("CAT_IVA", "");
  c.Agregar("CENT_STK", "N");
  c.Agregar("CENT_COB", "N");
  c.Agregar("CITI_OPERA", "");
  c.Agregar("CITI_TIPO", "");
  c.Agregar("COD_CAJA", 0);
  c.Agregar("COD_CLIENT", v.CodCliente);
  c.Agregar("COD_SUCURS", "");
  c.Agregar("COD_TRANSP", "");
  c.Agregar("COD_VENDED", v.CodVendedor);
  c.Agregar("COND_VTA", 0);
  c.Agregar("CONTABILIZ", 0);
  c.Agregar("CONTFISCAL", 0);
  c.Agregar("COTIZ", cotizacion);
  c.Agregar("DESC_PANT", 0);
  c.Agregar("ESTADO", std::string(estado));
  c.Agregar("ESTADO_STK", "");
  c.Agregar("EXPORTADO", 0);
  c.Agregar("FECHA_ANU", FechaVacia());
  c.Agregar("FECHA_EMIS", v.FechaComprobante);
  c.Agregar("HORA_COMP", hora);
  c.Agregar("ID_CIERRE", 0);
  c.Agregar("IMPORTE", v.IMPORTE);
  for (const char* cero : {"IMPORTE_BO", "IMPORTE_EX", "IMPORTE_FL", "IMPORTE_GR", "IMPORTE_IN",
                           "IMPORTE_IV", "IMP_TICK_N", "IMP_TICK_P"})
    c.Agregar(cero, 0);
  c.Agregar("LEYENDA", "");
  c.Agregar("LOTE", 0);
  c.Agregar("MON_CTE", 1);
  c.Agregar("MOTI_ANU", "");
  c.Agregar("NRO_DE_LIS", 0);
  c.Agregar("NRO_SUCURS", 0);
  c.Agregar("N_COMP", v.NroRecibo);
  c.Agregar("ORIGEN", "");
  for (const char* cero : {"PORC_BONIF", "PORC_INT", "PORC_FLE", "PORC_PRO", "PORC_REC",
                           "PORC_TICK", "PROPINA", "PROPINA_EX", "PTO_VTA", "REC_PANT"})
    c.Agregar(cero, 0);
  c.Agregar("TALONARIO", talonario);
  c.Agregar("TICKET", "N");
  c.Agregar("TIPO_ASIEN", "");
  c.Agregar("TIPO_EXPOR", "");
  c.Agregar("TIPO_VEND", "V");
  c.Agregar("T_COMP", "REC");
  c.Agregar("T_FORM", "");
  c.Agregar("TCOMP_IN_V", "RC");
  // Written as a server-side expression: the identity value current for gva12 when the insert
  // runs, not a value computed here.
  c.AgregarExpresion("NCOMP_IN_V", "IDENT_CURRENT('gva12')");
  c.Agregar("UNIDADES", v.IMPORTE / cotizacion);
  for (size_t i = 0; i < v.Leyendas.size(); ++i)
    c.Agregar("LEYENDA_" + std::to_string(i + 1), v.Leyendas[i]);
  c.Agregar("ESTADO_UNI", std::string(estado));
  c.Agregar("FECHA_INGRESO", v.FechaComprobante);
  c.Agregar("HORA_INGRESO", hora);
  c.Agregar("USUARIO_INGRESO", v.UsuarioERP);
  c.Agregar("TERMINAL_INGRESO", NombreEquipo());
  if (con_observacion)
    c.Agregar("OBSERVAC", v.Observacion);
  v.Conn.Insertar(c, "gva12");
}

// Ids of the treasury voucher's header (N_INTERNO), accounting row and currency row. Each defaults
// to 0.
struct Ids {
  int64_t n_interno = 0, asiento = 0, cotizacion = 0;
};

// Step of the treasury voucher: header, accounting and currency rows, the counterpart line on
// the main account, one line per value with an amount, and the accounts' balances.
void InsertarTesoreria(TComprobanteVentas& v, const DataSet& tipo, int64_t cuenta, const Ids& ids) {
  TZRConn& conn = v.Conn;
  const Variant clase = tipo.Value("CLASE");
  const Variant id_sba02 = tipo.Value("ID_SBA02");
  TCampos c;
  c.Agregar("FILLER", "");
  c.Agregar("BARRA", 0);
  c.Agregar("CERRADO", 0);
  c.Agregar("CLASE", clase);
  c.Agregar("COD_COMP", "REC");
  c.Agregar("CONCEPTO", tipo.Value("CONCEP_ASI"));
  // The current currency at rate 1, which is why the external and local totals below are both
  // IMPORTE.
  c.Agregar("COTIZACION", 1);
  c.Agregar("EXPORTADO", 0);
  c.Agregar("EXTERNO", 1);
  c.Agregar("FECHA", v.FechaComprobante);
  c.Agregar("FECHA_ING", v.FechaComprobante);
  c.Agregar("HORA_ING", HoraTesoreria(Now()));
  c.Agregar("N_COMP", v.NroRecibo);
  c.Agregar("N_INTERNO", ids.n_interno);
  c.Agregar("PASE", 0);
  c.Agregar("SITUACION", "N");
  c.Agregar("TERMINAL", NombreEquipo());
  c.Agregar("USUARIO", v.UsuarioERP);
  c.Agregar("ID_SBA02", id_sba02);
  c.Agregar("TOTAL_IMPORTE_CTE", v.IMPORTE);
  c.Agregar("TOTAL_IMPORTE_EXT", v.IMPORTE);
  c.Agregar("FECHA_EMIS", v.FechaComprobante);
  c.Agregar("COD_GVA14", v.CodCliente);
  c.Agregar("TIPO_COD_RELACIONADO", "C");
  c.Agregar("CN_ASTOR", "S");
  conn.Insertar(c, "sba04");

  c.Clear();
  c.Agregar("ID_ASIENTO_COMPROBANTE_SB", ids.asiento);
  c.Agregar("N_INTERNO", ids.n_interno);
  c.Agregar("ASIENTO_ANULACION", "N");
  c.Agregar("CONTABILIZADO", "N");
  c.Agregar("TRANSFERIDO_CN", "N");
  conn.Insertar(c, "ASIENTO_COMPROBANTE_SB");

  c.Clear();
  c.Agregar("ID_COMPROBANTE_COTIZACION_SB", ids.cotizacion);
  // Needs exactly the currency marked 'Corriente'; the strict read raises otherwise, rolling
  // everything back.
  c.Agregar("ID_MONEDA", conn.LeerEnteroEstricto(
                             "select ID_MONEDA from MONEDA where TIPO_MONEDA = 'Corriente' "));
  c.Agregar("ID_TIPO_COTIZACION", 1);
  c.Agregar("COTIZACION", 1);
  c.Agregar("ID_SBA02", id_sba02);
  c.Agregar("N_COMP", v.NroRecibo);
  c.Agregar("BARRA", "0");
  conn.Insertar(c, "COMPROBANTE_COTIZACION_SB");

  // Counterpart line: a credit ("H") of the full IMPORTE on the main account at RENGLON 0, with
  // the account's description as its legend.
  c.Clear();
  c.Agregar("FILLER", "");
  c.Agregar("BARRA", 0);
  c.Agregar("CANT_MONE", v.IMPORTE);
  c.Agregar("CHEQUES", 0);
  c.Agregar("CLASE", clase);
  c.Agregar("COD_COMP", "REC");
  c.Agregar("COD_CTA", cuenta);
  c.Agregar("COD_OPERAC", "1");
  c.Agregar("CONCILIADO", 0);
  c.Agregar("COTIZ_MONE", 1);
  c.Agregar("D_H", "H");
  c.Agregar("EFECTIVO", 0);
  c.Agregar("FECHA", v.FechaComprobante);
  c.Agregar("FECHA_CONC", FechaVacia());
  c.Agregar("LEYENDA", conn.LeerTextoEstricto("select descripcio from sba01 where cod_cta = " +
                                              std::to_string(cuenta)));
  c.Agregar("MONTO", v.IMPORTE);
  c.Agregar("N_COMP", v.NroRecibo);
  c.Agregar("RENGLON", 0);
  c.Agregar("UNIDADES", v.IMPORTE);
  c.Agregar("VA_DIRECTO", "N");
  c.Agregar("ID_SBA02", id_sba02);
  c.Agregar("COD_GVA14", v.CodCliente);
  c.Agregar("TIPO_COD_RELACIONADO", "C");
  conn.Insertar(c, "sba05");

  int64_t renglon = 1;
  for (const ValorTesoreria& valor : v.ValoresTesoreria) {
    if (valor.fon_import.IsZero())
      continue;
    c.Clear();
    c.Agregar("BARRA", 0);
    c.Agregar("CANT_MONE", valor.fon_import);
    c.Agregar("CHEQUES", 0);
    c.Agregar("CLASE", clase);
    c.Agregar("COD_COMP", "REC");
    // Truncates the double account code, as Cuenta does.
    c.Agregar("COD_CTA", static_cast<int64_t>(valor.fon_ctafon));
    c.Agregar("CONCILIADO", 0);
    c.Agregar("COTIZ_MONE", 1);
    c.Agregar("D_H", "D");
    c.Agregar("EFECTIVO", 0);
    c.Agregar("FECHA", v.FechaComprobante);
    c.Agregar("FECHA_CONC", FechaVacia());
    c.Agregar("LEYENDA", valor.fon_leyend);
    c.Agregar("MONTO", valor.fon_import);
    c.Agregar("N_COMP", v.NroRecibo);
    c.Agregar("RENGLON", renglon++);
    c.Agregar("UNIDADES", valor.fon_import);
    c.Agregar("VA_DIRECTO", "S");
    c.Agregar("ID_SBA02", id_sba02);
    c.Agregar("COD_GVA14", v.CodCliente);
    c.Agregar("TIPO_COD_RELACIONADO", "C");
    conn.Insertar(c, "SBA05");
  }

  // One statement moves every account of the voucher, so concurrent receipts add up.
  conn.Ejecutar(
      " update sba01 set sba01.saldo_a_mo = sba01.saldo_a_mo + sba05.total_monto,  "
      "sba01.saldo_a_un = sba01.saldo_a_un + sba05.total_unidades,  sba01.saldo_act = "
      "sba01.saldo_act +  sba05.total_monto from sba01  inner join (   select cod_comp, n_comp, "
      "cod_cta,     total_monto = sum(monto * case when d_h = 'H' then -1 else 1 end),    "
      "total_unidades = sum(unidades * case when d_h = 'H' then -1 else 1 end)   from sba05 group "
      "by cod_comp, n_comp, cod_cta) as sba05 on sba05.cod_cta = sba01.cod_cta where "
      "sba05.cod_comp = " +
      QuotedStr("REC") + "  and sba05.n_comp = " + QuotedStr(v.NroRecibo));
}

// Ids of the treasury voucher, taken before the transaction (they stay used when it fails).
Ids ReservarIds(TZRConn& conn, bool tesoreria) {
  // All three ids are drawn whatever `tesoreria` is; only with treasury on are they checked and
  // used.
  Ids ids{ValorIncremental(conn, "SBA04", "N_INTERNO"), IdProveedor(conn, "ASIENTO_COMPROBANTE_SB"),
          IdProveedor(conn, "COMPROBANTE_COTIZACION_SB")};
  if (!tesoreria)
    return ids;
  // A zero from any provider is refused before anything is written.
  if (ids.n_interno == 0 || ids.asiento == 0 || ids.cotizacion == 0)
    throw ErrorComprobante("ID Cero");
  // An id already present in its own table is refused as "ID Existente", so the voucher never
  // collides with an existing row.
  if (conn.LeerEnteroEstricto("select count(*) as TT from SBA04 where N_INTERNO = " +
                              std::to_string(ids.n_interno)) > 0 ||
      conn.LeerEnteroEstricto(
          "select count(*) as TT from ASIENTO_COMPROBANTE_SB where ID_ASIENTO_COMPROBANTE_SB = " +
          std::to_string(ids.asiento)) > 0 ||
      conn.LeerEnteroEstricto("select count(*) as TT from COMPROBANTE_COTIZACION_SB where "
                              "ID_COMPROBANTE_COTIZACION_SB = " +
                              std::to_string(ids.cotizacion)) > 0)
    throw ErrorComprobante("ID Existente");
  return ids;
}

}  // namespace

std::string SentenciaSaldoVencimiento(std::string_view t_comp, std::string_view n_comp,
                                      DateTime fecha_vto, bool bloquear) {
  // Balance = importe_vt minus the net of the applications. Types that are 'C' in gva15, or
  // unknown there, subtract; other types add back. Example: 100 with a 60 receipt and a 10
  // debit-type cancellation gives 100 − (60 − 10) = 50. The left join gives a due date with no
  // applications its full amount. The lock hint sits right after gva46 in the FROM clause.
  return std::string(" select SALDO = gva46.importe_vt - IsNull(IMP.imputacion,0) from gva46 ") +
         (bloquear ? "WITH (UPDLOCK, ROWLOCK, HOLDLOCK) " : "") +
         " left join (   select t_comp, n_comp, fecha_vto, sum( case when "
         "IsNull(gva15.tipo_comp,'C') = 'C' then import_can else import_can * (-1) end ) as "
         "imputacion   from gva07    left join gva15 on gva15.ident_comp = gva07.t_comp_can   "
         "group by t_comp, n_comp, fecha_vto ) as IMP on IMP.t_comp = gva46.t_comp and "
         "IMP.n_comp = gva46.n_comp and IMP.fecha_vto = gva46.fecha_vto where gva46.t_comp = " +
         QuotedStr(t_comp) + "  and gva46.n_comp = " + QuotedStr(n_comp) +
         "  and gva46.fecha_vto = " + Fecha(fecha_vto);
}

// Stops at the first account missing from sba01, so MensajeError names only that one.
bool ControlarCuentas(TComprobanteVentas& v) {
  for (const ValorTesoreria& valor : v.ValoresTesoreria) {
    if (v.Conn.LeerEnteroEstricto("select count(*) as TT from sba01 where cod_cta = " +
                                  Cuenta(valor.fon_ctafon)) == 0) {
      v.MensajeError =
          "Cuenta Fondos Inválida: " + Cuenta(valor.fon_ctafon) + " - " + valor.fon_ctades;
      return false;
    }
  }
  return true;
}

// Copies the amounts for DiferenciaValores, which returns a message only when they differ from
// IMPORTE.
bool ControlarValores(TComprobanteVentas& v, bool vacio_coincide) {
  std::vector<Decimal> importes;
  for (const ValorTesoreria& valor : v.ValoresTesoreria)
    importes.push_back(valor.fon_import);
  if (auto diferencia = DiferenciaValores(importes, v.IMPORTE, vacio_coincide)) {
    v.MensajeError = *diferencia;
    return false;
  }
  return true;
}

bool GrabarCobroComprobante(TComprobanteVentas& v, int64_t talonario, int64_t cuenta_principal,
                            bool tesoreria, bool mostrar_mensajes, std::string_view estado) {
  TZRConn& conn = v.Conn;
  // Checked before anything is read or written.
  if (!conn.Conectado())
    throw ErrorComprobante("Conexión Base Incorrecta");
  // A date at or before the clock's zero counts as no date.
  if (v.FechaComprobante.ms() <= 0)
    throw ErrorComprobante("Fecha inválida");
  if (tesoreria) {
    if (!ControlarCuentas(v))
      throw ErrorComprobante("Error Control Cuentas Tesoreria - " + v.MensajeError);
    // Money that reaches no treasury account would vanish from the voucher: a receipt's values
    // must add up to its total even when there are none.
    if (!ControlarValores(v, false))
      throw ErrorComprobante("Error Control Valores - " + v.MensajeError);
  }
  // Read even without treasury, but only used, and only required to exist, when treasury is on.
  std::unique_ptr<DataSet> tipo = conn.AbrirConsulta("select * from sba02 where cod_comp = 'REC' ");
  if (tesoreria && tipo->IsEmpty())
    return Rehusar(v, "Error al leer datos de fondos para RECibos", mostrar_mensajes);
  // Traces: treasury off with 0 skips the check; treasury off with 7 needs account 7 in sba01;
  // treasury on with 0 and no usual account in the voucher type throws "Error Cuenta Principal 0
  // no existe".
  int64_t cuenta = cuenta_principal;
  if (cuenta == 0 && tesoreria)
    cuenta = tipo->Value("CTA_HABITU").ToInt();
  // With treasury on the voucher needs a main account; 0 is none.
  if ((cuenta > 0 || tesoreria) &&
      (cuenta <= 0 || conn.LeerEnteroEstricto("select count(*) as TT from sba01 where cod_cta = " +
                                              std::to_string(cuenta)) == 0))
    throw ErrorComprobante("Error Cuenta Principal " + std::to_string(cuenta) + " no existe");
  // Pre-check outside the transaction, so a cancelled document is refused without writing. Imputar
  // repeats the balance check under lock. Due dates with cobro 0 or below are ignored here and
  // below.
  for (const Vencimiento& vto : v.Vencimientos) {
    if (vto.cobro > Decimal() &&
        conn.LeerEnteroEstricto(
            "select count(*) as TT  from GVA46  where t_comp = " + QuotedStr(vto.t_comp) +
            "  and n_comp = " + QuotedStr(vto.n_comp) +
            "  and fecha_vto = " + Fecha(vto.fecha_vto) + "  and estado_vto = 'PEN' ") == 0)
      return Rehusar(v, "El comprobante a cobrar está cancelado", mostrar_mensajes);
  }
  // Runs before the try, so the trimmed texts stay on the record even when posting fails.
  CortarCabecera(v);

  try {
    // Taken before the guard, so these ids stay used even when the transaction is undone. Its
    // errors still land in the catch below.
    const Ids ids = ReservarIds(conn, tesoreria);
    // Leaving the try without Confirmar lets the guard undo the transaction it began.
    GuardaTransaccion transaccion(conn);
    const Numeracion numeracion = NumerarComprobante(conn, TipoNumeracion::kRecibo, talonario,
                                                     v.FechaComprobante, v.NroRecibo, "REC");
    // Replaced before any row is written, because every table below stores the numbered text.
    v.NroRecibo = numeracion.texto;
    AvanzarTalonario(conn, talonario, numeracion.numero);

    bool imputado = false;
    for (const Vencimiento& vto : v.Vencimientos) {
      if (vto.cobro > Decimal()) {
        Imputar(v, vto);
        imputado = true;
      }
    }
    // Only "CTA" with no due dates at all counts as on account. "CTA" with due dates that are all
    // 0 still throws below.
    if (v.Vencimientos.empty() && estado == "CTA")
      imputado = true;  // a payment on account
    if (!imputado)
      throw ErrorComprobante("No existen comprobantes para imputar recibo");

    // One version check decides both OBSERVAC and the ID_GVA12_CAN link.
    const bool version_id = VersionModulo(conn, "GVA") >= kVersionIdRecibo;
    InsertarCabecera(v, talonario, estado, version_id);
    if (version_id) {
      // Needs the header already inserted, since it copies gva12's id into every application row
      // of this receipt.
      conn.Ejecutar(
          " update gva07 set ID_GVA12_CAN = gva12.ID_GVA12 from gva07  inner join gva12 on "
          "gva07.t_comp_can = gva12.t_comp and gva07.n_comp_can = gva12.n_comp where gva12.t_comp "
          "= 'REC'   and gva12.n_comp = " +
          QuotedStr(v.NroRecibo));
    }
    // Exactly one customer row must change. Zero rows throw and undo the transaction, the header
    // and the applications included.
    if (conn.EjecutarFilas("update gva14 set saldo_cc = saldo_cc - " + NumeroSQL(v.IMPORTE) +
                           " where cod_client = " + QuotedStr(v.CodCliente)) != 1)
      throw ErrorComprobante("Cliente inexistente: " + v.CodCliente);
    // Last step, after the customer's balance, using the ids reserved above.
    if (tesoreria)
      InsertarTesoreria(v, *tipo, cuenta, ids);
    transaccion.Confirmar();
    return true;
  } catch (const std::exception& error) {
    // Any failure in the try ends here: its text goes to the caller and into the error log.
    v.MensajeError = error.what();
    conn.RegistrarError(error, false, kOrigen, false);
    return false;
  }
}

}  // namespace mg::sales
