// Quotations from devices: all of an intake in one transaction.

#include <string>
#include <vector>

#include "common/db/erp_lookups.h"
#include "common/text.h"
#include "posting/documento_dispositivo.h"
#include "posting/grabar_comprobantes.h"
#include "posting/tzr_comprobante.h"

namespace mg {

namespace {

// Origin passed to RegistrarError with every error this posting logs.
constexpr std::string_view kOrigen = "ClaseTGComprobante.GrabarCotizacion";

}  // namespace

// Posts the quotations in two passes over the headers. The first pass only checks whether any
// header has cotizacion 1. The second posts those headers inside one transaction. Posted numbers
// are only collected during that pass, and are reported and recorded after the commit, so a
// rollback reports none of them.
bool GrabarCotizacion(TZRComprobante& c) {
  if (!c.LeerParametros() || !c.Pedidos || !c.Renglones || !c.Textos || c.Param->IsEmpty())
    return false;
  DataSet& pedidos = *c.Pedidos;
  // An intake without the cotizacion column holds no quotations, and that counts as success.
  if (pedidos.FieldIndex("cotizacion") < 0)
    return true;
  // An upload without quotations leaves the write lock to the others: no transaction is begun
  // for it.
  bool hay_cotizaciones = false;
  for (pedidos.First(); !pedidos.Eof() && !hay_cotizaciones; pedidos.Next())
    hay_cotizaciones = Entero(pedidos, "cotizacion") == 1;
  if (!hay_cotizaciones)
    return true;
  TZRConn& conn = *c.Conn;
  std::vector<TZRComprobante::Comprobante> grabadas;
  // Declared outside the try so the error message names the header being posted when the exception
  // was thrown. It is empty if the failure came before the first quotation header.
  std::string nro_pedido;
  bool resultado = true;
  try {
    // Amounts are rounded to the ERP's decimals: without them nothing is posted.
    if (!LeerDecimalesERP(conn))
      throw ErrorPedido("No se pudieron leer los decimales del ERP");
    const auto lineas = LeerLineas(*c.Renglones);
    const TextosDocumento textos;
    TComprobanteVentas ventas(
        conn, "", [&c](const std::string& texto, bool forzado) { c.Informar(texto, forzado); });
    GuardaTransaccion transaccion(conn);
    for (pedidos.First(); !pedidos.Eof(); pedidos.Next()) {
      if (Entero(pedidos, "cotizacion") != 1)
        continue;
      nro_pedido = Texto(pedidos, "nro_pedido");
      const std::string cliente = Texto(pedidos, "cod_client");
      const ClienteDocumento datos_cliente = LeerClienteDocumento(conn, cliente);
      // Customer "000000" passes even when it is not found. Any other unknown customer is reported
      // and makes the result false, but the loop goes on, so the other quotations still post in
      // the same transaction.
      if (!datos_cliente.existe && cliente != "000000") {
        c.Informar("ERROR al grabar Cotización Nº Interno: " + nro_pedido +
                   " - Cliente no Existe: " + cliente);
        resultado = false;
        continue;
      }
      // A header already marked as posted is skipped without a message.
      if (c.YaGrabado("PEDIDO", nro_pedido))
        continue;
      ventas.Inicializar();
      const int64_t serie = LlenarCabecera(conn, pedidos, *c.Param, *c.Vendedores, datos_cliente,
                                           TipoDocumento::kCotizacion, ventas);
      // An invalid price list or seller throws, which undoes every quotation of the intake, unlike
      // an unknown customer, which only skips its own header.
      if (conn.AbrirConsulta("select * from gva10 where nro_de_lis = " +
                             std::to_string(ventas.NroLista))
              ->IsEmpty())
        throw ErrorPedido("Lista Precio Inválida");
      if (conn.LeerEnteroEstricto("select count(*) as TT from gva23 where cod_vended = " +
                                  QuotedStr(ventas.CodVendedor)) == 0)
        throw ErrorPedido("Código Vendedor Inválido");
      // A header without lines in Renglones is filled from an empty vector.
      auto propias = lineas.find(nro_pedido);
      LlenarRenglones(conn, TipoDocumento::kCotizacion, nro_pedido,
                      propias == lineas.end() ? std::vector<LineaPedido>() : propias->second,
                      textos, datos_cliente.cobra_internos, ventas);
      // When GrabarCotizacionVenta returns false, the header is neither marked nor listed, and the
      // result is left as it was.
      if (ventas.GrabarCotizacionVenta(serie)) {
        c.MarcarGrabado(conn, "PEDIDO", nro_pedido, "COT", ventas.NroCotizacion);
        grabadas.push_back({nro_pedido, "COT", ventas.NroCotizacion});
      }
    }
    transaccion.Confirmar();
  } catch (const std::exception& error) {
    // Every quotation of the intake is undone: none of them is reported posted.
    conn.CancelarTransaccion();
    conn.RegistrarError(error, false, kOrigen, false);
    c.Informar("ERROR al grabar Cotización Nº Interno: " + nro_pedido +
               " - Error: " + error.what());
    grabadas.clear();
    resultado = false;
  }
  // Runs after the commit or the rollback; after a rollback the list is empty. UltimoComprobante
  // ends as the number of the last quotation in intake order.
  for (const TZRComprobante::Comprobante& q : grabadas) {
    c.Informar("Cotización Grabada: " + q.n_comp);
    c.UltimoComprobante = q.n_comp;
    c.AgregarComprobante(q.nro_pedido, q.t_comp, q.n_comp);
  }
  return resultado;
}

}  // namespace mg
