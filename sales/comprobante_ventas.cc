/*
 * Holds the state of one sales document and the calls around it. The constructor picks the ERP
 * user and log callback, gives all five tables one text-cut notice, then resets the record.
 * Inicializar clears the per-document fields between documents and retries the decimal-settings
 * read until one succeeds. The transaction calls pass straight through to the shared connection.
 */
#include "sales/comprobante_ventas.h"

#include <exception>

#include "common/config.h"
#include "common/db/erp_lookups.h"
#include "common/text.h"

namespace mg {

TComprobanteVentas::TComprobanteVentas(TZRConn& conn, std::string_view usuario, LogCallback log)
    : Conn(conn),
      UsuarioERP(usuario.empty() ? CurrentConfig().UsuarioTango : std::string(usuario)),
      log_(log ? std::move(log) : DefaultLogCallback()) {
  // Captures `this`, so each table's notice is valid only while this engine lives; e.g. a cut to
  // 30 in "desc" logs "Texto recortado a 30 caracteres en desc: " plus the original text, always
  // forced.
  sales::AvisoCorte aviso = [this](std::string_view campo, std::string_view original,
                                   size_t largo) {
    Log("Texto recortado a " + std::to_string(largo) + " caracteres en " + std::string(campo) +
            ": " + std::string(original),
        true);
  };
  RenglonesVenta.SetAvisoCorte(aviso);
  TextosRenglon.SetAvisoCorte(aviso);
  TablaImpuestos.SetAvisoCorte(aviso);
  ValoresTesoreria.SetAvisoCorte(aviso);
  Vencimientos.SetAvisoCorte(aviso);
  LeerDecimales();
  Inicializar();
}

void TComprobanteVentas::LeerDecimales() {
  // Read on an open connection only: a read that cannot run keeps the settings in force and is
  // tried again by the next Inicializar.
  if (!decimales_leidos_ && Conn.Conectado())
    decimales_leidos_ = LeerDecimalesERP(Conn);
}

void TComprobanteVentas::Inicializar() {
  // Runs first, so an engine built on a closed connection picks up the decimal settings once a
  // later reset finds it open.
  LeerDecimales();
  CodCliente.clear();
  RazonSocial.clear();
  Cuit.clear();
  TipoComprobante = "FAC";
  NroComprobante.clear();
  TipoInterno = "FC";
  FechaComprobante = Now().DateOnly();
  FechaVigencia = DateTime();
  CondVenta = 0;
  NroLista = 0;
  CodVendedor.clear();
  NombreVendedor.clear();
  CodTransporte.clear();
  CodDeposito.clear();
  TipoAsiento.clear();
  // Chained assignments zero eight amounts; PORC_FLE and PORC_INT are not touched.
  PORC_BONIF = IMPORTE_BO = IMPORTE_FL = IMPORTE_IN = Decimal();
  IMPORTE_GR = IMPORTE_IV = IMPORTE_EX = IMPORTE = Decimal();
  NroCotizacion.clear();
  Observacion.clear();
  for (auto& leyenda : Leyendas)
    leyenda.clear();
  MensajeError.clear();
  RenglonesVenta.Vaciar();
  TextosRenglon.Vaciar();
  TablaImpuestos.Vaciar();
  ValoresTesoreria.Vaciar();
  Vencimientos.Vaciar();
  // The previous document's occasional customer never reaches the next one.
  ClienteOcasional.Inicializar();
}

bool TComprobanteVentas::IniciarTransaccion() { return Conn.IniciarTransaccion(); }

bool TComprobanteVentas::ConfirmarTransaccion() {
  // Checked first so that with no open transaction the result is false and no commit is attempted.
  if (!Conn.TransaccionAbierta())
    return false;
  Conn.ConfirmarTransaccion();
  return true;
}

bool TComprobanteVentas::CancelarTransaccion() { return Conn.CancelarTransaccion(); }

bool TComprobanteVentas::EsTalonarioTurismo(int64_t talonario) {
  // Only a count of exactly 1 counts as tourism; 0 or several matching rows give false.
  return Conn.LeerEnteroEstricto(
             "select count(*) as TT  from GVA43  where ( doc_electr = 1 or ( "
             "doc_electr = 0 and cont_fisca = 0 ) )  and tipo = 'T'   and talonario "
             "= " +
             std::to_string(talonario)) == 1;
}

void TComprobanteVentas::Log(const std::string& texto, bool forzado) const { log_(texto, forzado); }

namespace sales {

std::string HoraComprobante(DateTime ahora) { return ahora.Format("HHnnss"); }
std::string HoraTesoreria(DateTime ahora) { return ahora.Format("HHnn"); }
DateTime FechaVacia() { return *DateTime::FromDate(1800, 1, 1); }

}  // namespace sales
}  // namespace mg
