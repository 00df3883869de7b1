/*
 * Posts a device intake's receipts through the sales engine in one transaction. The receipts are
 * validated before anything is written, and the treasury accounts are read and their rows loaded
 * once into a single TComprobanteVentas that each receipt then refills. For each receipt, its
 * amounts are spread over those rows, the pending due dates it names are looked up and split by
 * RepartirCobro, and the engine posts it. Any exception ends the loop before the commit, is logged
 * and told, and the result is false.
 */
#include "posting/recibos.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/config.h"
#include "common/db/erp_lookups.h"
#include "common/text.h"
#include "common/utils.h"
#include "posting/receipt_allocation.h"
#include "posting/tzr_comprobante.h"
#include "sales/comprobante_ventas.h"
#include "sales/recibo.h"

namespace mg {

namespace {

constexpr std::string_view kOrigen = "ClaseTGComprobante.GrabarRecibos";

// A refusal of the intake's data, told to the device's operator as it stands.
class ReciboInvalido : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The readers below turn a missing column into empty text, a zero amount or 0, so absent amount
// columns count as nothing sent.
bool Tiene(const DataSet& datos, std::string_view columna) {
  return datos.FieldIndex(columna) >= 0;
}

std::string Texto(const DataSet& datos, std::string_view columna) {
  return Tiene(datos, columna) ? datos.Value(columna).ToText() : std::string();
}

Decimal Importe(const DataSet& datos, std::string_view columna) {
  return Tiene(datos, columna) ? datos.Value(columna).ToDecimal() : Decimal();
}

int64_t Entero(const DataSet& datos, std::string_view columna) {
  return Tiene(datos, columna) ? AEntero(datos.Value(columna)) : 0;
}

// Same order as Parametros::cuentas: amount i goes on account i.
constexpr std::string_view kImportes[] = {"efectivo", "cheque", "cuenta_fondo1", "cuenta_fondo2"};

// The treasury accounts of the four amounts (an empty or missing parameter is 0, no account).
struct Parametros {
  int64_t cuentas[4] = {};
  int64_t talonario_recibo = 0;
};

// An empty parameter set leaves every account and the series at 0.
Parametros LeerCuentas(const DataSet& param) {
  Parametros p;
  if (param.IsEmpty())
    return p;
  const char* nombres[] = {"cuenta_efectivo", "cuenta_cheque", "cuenta_fondo1", "cuenta_fondo2"};
  for (int i = 0; i < 4; ++i)
    p.cuentas[i] = Entero(param, nombres[i]);
  p.talonario_recibo = Entero(param, "talonario_recibo");
  return p;
}

// Refuses the intake before anything is written when a receipt cannot be posted as sent.
void ValidarRecibos(DataSet& recibos) {
  // A date is invalid when its column is absent or its time is not positive; a zero amount passes.
  for (recibos.First(); !recibos.Eof(); recibos.Next()) {
    const std::string uuid = Texto(recibos, "uuid");
    if (!Tiene(recibos, "fecha") || recibos.Value("fecha").ToDateTime().ms() <= 0)
      throw ReciboInvalido("Recibo " + uuid + ": fecha inválida");
    for (std::string_view columna : kImportes) {
      const Decimal importe = Importe(recibos, columna);
      if (importe < Decimal()) {
        throw ReciboInvalido("Recibo " + uuid + ": importe negativo en " + std::string(columna) +
                             " (" + importe.ToString() + ")");
      }
    }
  }
}

// The order the receipts are posted in: by uuid; by typed number when the device numbers them.
void OrdenarRecibos(DataSet& recibos, DataSet& imputaciones) {
  recibos.SetIndexFieldNames("uuid");
  // Imputaciones walks the applications in this order.
  imputaciones.SetIndexFieldNames("uuid;t_comp;n_comp;fecha_vto");
  recibos.First();
  // Only the first receipt in uuid order decides: a series above 0 and a typed number switch the
  // whole intake to type and number order.
  if (Tiene(recibos, "t_comp") && !recibos.IsEmpty() && Entero(recibos, "talonario") > 0 &&
      !Texto(recibos, "n_comp").empty())
    recibos.SetIndexFieldNames("t_comp;n_comp;uuid");
}

void CargarCuentas(TComprobanteVentas& ventas, TZRConn& conn, const Parametros& p) {
  std::string lista;
  // Unset accounts enter the list as 0. An account with no type O or B row gets no treasury row,
  // so money sent on it matches no value and the engine refuses the totals.
  for (int64_t cuenta : p.cuentas)
    lista += (lista.empty() ? "" : ",") + std::to_string(cuenta);
  std::unique_ptr<DataSet> cuentas =
      conn.AbrirConsulta("select * from sba01 where cod_cta in ( " + lista + ")" +
                         "  and tipo in ('O', 'B') " + " order by cod_cta");
  ventas.ValoresTesoreria.Vaciar();
  for (cuentas->First(); !cuentas->Eof(); cuentas->Next()) {
    sales::ValorTesoreria valor;
    valor.fon_ctafon = static_cast<double>(AEntero(cuentas->Value("cod_cta")));
    valor.fon_ctades = cuentas->Value("descripcio").ToText();
    valor.fon_leyend = valor.fon_ctades;
    valor.fon_tipo = cuentas->Value("tipo").ToText();
    valor.fon_fijo = "N";
    ventas.ValoresTesoreria.Agregar(std::move(valor));
  }
}

// This receipt's amount on each treasury row: two parameters naming one account add up.
void RepartirValores(TComprobanteVentas& ventas, const Parametros& p, const DataSet& recibo) {
  std::map<int64_t, Decimal> por_cuenta;
  for (int i = 0; i < 4; ++i) {
    const Decimal importe = Importe(recibo, kImportes[i]);
    if (importe > Decimal())
      por_cuenta[p.cuentas[i]] += importe;
  }
  for (sales::ValorTesoreria& valor : ventas.ValoresTesoreria) {
    auto it = por_cuenta.find(static_cast<int64_t>(valor.fon_ctafon));
    // Every row is rewritten, so an account this receipt leaves empty gets 0, not the previous
    // receipt's amount; cash 80 and cheque 20 on one account give that row 100.
    valor.fon_import = it == por_cuenta.end() ? Decimal() : it->second;
  }
}

// The pending due dates this receipt names, with what it pays of each.
void Imputaciones(TComprobanteVentas& ventas, TZRConn& conn, DataSet& imputaciones,
                  const std::string& uuid, const std::string& cliente, Decimal total,
                  Decimal* restante) {
  std::vector<VencimientoNombrado> nombrados;
  std::vector<sales::Vencimiento> filas;
  for (imputaciones.First(); !imputaciones.Eof(); imputaciones.Next()) {
    if (Texto(imputaciones, "uuid") != uuid)
      continue;
    const std::string t_comp = Texto(imputaciones, "t_comp");
    const std::string n_comp = NormalizarNumero(conn, Texto(imputaciones, "n_comp"));
    const std::string fecha = FechaSQLCorta(imputaciones.Value("fecha_vto"));
    std::unique_ptr<DataSet> vto = conn.AbrirConsulta(
        " select gva12.cod_client, gva12.fecha_emis, gva46.fecha_vto, gva46.t_comp, "
        "gva46.n_comp, gva46.importe_vt, imputacion = IsNull(imp.imputacion,0), saldo = "
        "gva46.importe_vt - IsNull(imp.imputacion,0) from gva46  inner join gva12 on "
        "gva12.t_comp = gva46.t_comp and gva12.n_comp = gva46.n_comp  left join (   select "
        "t_comp, n_comp, fecha_vto, sum( import_can ) as imputacion   from gva07   group by "
        "t_comp, n_comp, fecha_vto) as imp on imp.t_comp = gva46.t_comp and imp.n_comp = "
        "gva46.n_comp and imp.fecha_vto = gva46.fecha_vto where gva46.estado_vto = 'PEN'  and "
        "gva46.importe_vt > 0  and gva12.cod_client = " +
        QuotedStr(cliente) + "  and gva12.t_comp = " + QuotedStr(t_comp) +
        "  and gva12.n_comp = " + QuotedStr(n_comp) + "  and gva46.fecha_vto = " + fecha);
    // The key joins type, number and date, so a due date named twice is paid once; without exactly
    // one pending row the balance stays empty and the due date gets nothing.
    VencimientoNombrado nombrado{t_comp + "\n" + n_comp + "\n" + fecha, std::nullopt};
    sales::Vencimiento fila;
    if (vto->RecordCount() == 1) {
      // The due amount less what gva07 already applies, so a due date settled elsewhere has 0.
      nombrado.saldo = vto->Value("saldo").ToDecimal();
      fila.cod_client = vto->Value("cod_client").ToText();
      fila.t_comp = vto->Value("t_comp").ToText();
      fila.n_comp = vto->Value("n_comp").ToText();
      fila.fecha_emis = vto->Value("fecha_emis").ToDateTime();
      fila.fecha_vto = vto->Value("fecha_vto").ToDateTime();
      fila.importe_vt = vto->Value("importe_vt").ToDecimal();
      fila.saldo = *nombrado.saldo;
    }
    nombrados.push_back(std::move(nombrado));
    filas.push_back(std::move(fila));
  }
  // nombrados and filas run in step, so cobros[i] belongs to filas[i]; 100 over balances 60 and 70
  // gives 60 and 40, with nothing left.
  const Reparto reparto = RepartirCobro(total, nombrados);
  // Clears the previous receipt's due dates; only those receiving money are kept.
  ventas.Vencimientos.Vaciar();
  for (size_t i = 0; i < filas.size(); ++i) {
    if (reparto.cobros[i] > Decimal()) {
      filas[i].cobro = reparto.cobros[i];
      ventas.Vencimientos.Agregar(std::move(filas[i]));
    }
  }
  *restante = reparto.restante;
}

// Posts one receipt; returns the number it got, or nothing when it was passed over.
std::optional<std::string> GrabarRecibo(TZRComprobante& c, TComprobanteVentas& ventas,
                                        const Parametros& p, bool con_numero) {
  DataSet& recibo = *c.Recibos;
  const std::string uuid = Texto(recibo, "uuid");
  if (c.YaGrabado("RECIBO", uuid))
    return std::nullopt;
  RepartirValores(ventas, p, recibo);
  Decimal total;
  for (std::string_view columna : kImportes)
    total += Importe(recibo, columna);
  // Validation ruled out negatives, so this passes over receipts whose amounts are all zero.
  if (total <= Decimal())
    return std::nullopt;
  const std::string cliente = Texto(recibo, "cod_client");
  Decimal restante;
  Imputaciones(ventas, *c.Conn, *c.Imputaciones, uuid, cliente, total, &restante);
  // Money left after the due dates puts the receipt on account (CTA); otherwise it is fully
  // applied (IMP).
  const std::string estado = restante > Decimal() ? "CTA" : "IMP";

  ventas.CodCliente = cliente;
  // One engine object serves the whole intake, so fields a previous receipt filled are cleared or
  // overwritten.
  ventas.RazonSocial.clear();
  ventas.IMPORTE = total;
  ventas.CodVendedor = Texto(recibo, "cod_vended");
  ventas.FechaComprobante = recibo.Value("fecha").ToDateTime();
  ventas.Observacion = Texto(recibo, "observacion");
  for (size_t i = 0; i < ventas.Leyendas.size(); ++i)
    ventas.Leyendas[i] = Texto(recibo, "leyenda_" + std::to_string(i + 1));
  ventas.MensajeError.clear();
  ventas.NroRecibo.clear();
  // Uses the parameters' series, unless the intake carries numbering and this receipt names a
  // series above 0; a blank typed number leaves NroRecibo empty.
  int64_t talonario = p.talonario_recibo;
  if (con_numero) {
    if (Entero(recibo, "talonario") > 0)
      talonario = Entero(recibo, "talonario");
    const std::string numero = Texto(recibo, "n_comp");
    if (!Trim(numero).empty())
      ventas.NroRecibo = NormalizarNumero(*c.Conn, numero);
  }
  if (!sales::GrabarCobroComprobante(ventas, talonario, 0, CurrentConfig().Tesoreria, false,
                                     estado))
    throw ReciboInvalido(ventas.MensajeError);
  // Lets a later intake with the same uuid skip this receipt.
  c.MarcarGrabado(*c.Conn, "RECIBO", uuid, "REC", ventas.NroRecibo);
  return ventas.NroRecibo;
}

}  // namespace

bool GrabarRecibosIngreso(TZRComprobante& c) {
  // No data or unreadable parameters give false without a message.
  if (!c.Recibos || !c.Imputaciones || c.Recibos->IsEmpty())
    return false;
  if (!c.LeerParametros())
    return false;
  TZRConn& conn = *c.Conn;
  try {
    // Runs before the transaction, so a refused receipt leaves nothing written.
    ValidarRecibos(*c.Recibos);
    const Parametros p = LeerCuentas(*c.Param);
    OrdenarRecibos(*c.Recibos, *c.Imputaciones);
    TComprobanteVentas ventas(
        conn, "", [&c](const std::string& texto, bool forzado) { c.Informar(texto, forzado); });
    CargarCuentas(ventas, conn, p);
    // Numbering is read only when the payload has a t_comp column.
    const bool con_numero = Tiene(*c.Recibos, "t_comp");
    std::vector<std::string> grabados;
    GuardaTransaccion transaccion(conn);
    for (c.Recibos->First(); !c.Recibos->Eof(); c.Recibos->Next()) {
      if (auto numero = GrabarRecibo(c, ventas, p, con_numero))
        grabados.push_back(*numero);
    }
    // Reached only when every receipt was posted or passed over; numbers are told after it, so a
    // failed intake reports none.
    transaccion.Confirmar();
    for (const std::string& numero : grabados)
      c.Informar("Recibo Grabado: " + numero);
    return true;
  } catch (const std::exception& error) {
    // The guard has rolled back the intake's transaction (a caller's stays the caller's).
    conn.RegistrarError(error, false, kOrigen, false);
    c.Informar("Recibos no grabados: " + std::string(error.what()));
    return false;
  }
}

}  // namespace mg
