// Invoices typed on the devices: the whole intake in one transaction.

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
constexpr std::string_view kOrigen = "ClaseTGComprobante.GrabarComprobantes";

// An invoice intake must say which headers are delivery notes and carry the legends: without
// them nothing is invoiced.
void ControlarColumnas(const DataSet& pedidos) {
  // The first missing column throws from inside the caller's try, so nothing is invoiced and the
  // error is reported with an empty order number.
  for (const char* columna :
       {"remito", "leyenda_1", "leyenda_2", "leyenda_3", "leyenda_4", "leyenda_5"}) {
    if (pedidos.FieldIndex(columna) < 0)
      throw ErrorPedido(std::string("Falta la columna Pedidos.") + columna +
                        " en un ingreso de facturas");
  }
}

}  // namespace

// resultado stays false unless the whole invoice transaction commits. GrabarRemitos runs
// afterwards in every case, even when the parameters could not be read, and both must succeed for
// the result to be true.
bool GrabarComprobantes(TZRComprobante& c) {
  bool resultado = false;
  if (c.LeerParametros() && c.Pedidos && c.Renglones && c.Textos) {
    TZRConn& conn = *c.Conn;
    std::vector<TZRComprobante::Comprobante> grabadas;
    std::string nro_pedido;
    try {
      DataSet& pedidos = *c.Pedidos;
      ControlarColumnas(pedidos);
      const auto lineas = LeerLineas(*c.Renglones);
      const TextosDocumento textos = LeerTextosDocumento(*c.Textos);
      TComprobanteVentas ventas(
          conn, "", [&c](const std::string& texto, bool forzado) { c.Informar(texto, forzado); });
      GuardaTransaccion transaccion(conn);
      for (pedidos.First(); !pedidos.Eof(); pedidos.Next()) {
        // Delivery notes are left for GrabarRemitos. Headers with cotizacion 1 are not skipped
        // here, so they are invoiced.
        if (Entero(pedidos, "remito") == 1)
          continue;
        nro_pedido = Texto(pedidos, "nro_pedido");
        if (c.YaGrabado("PEDIDO", nro_pedido))
          continue;  // invoiced by an earlier transmission of this upload
        const std::string cliente = Texto(pedidos, "cod_client");
        // The customer is not tested for existence here; its data goes to LlenarCabecera as read.
        const ClienteDocumento datos_cliente = LeerClienteDocumento(conn, cliente);
        ventas.Inicializar();
        LlenarCabecera(conn, pedidos, *c.Param, *c.Vendedores, datos_cliente,
                       TipoDocumento::kFactura, ventas);
        auto propias = lineas.find(nro_pedido);
        LlenarRenglones(conn, TipoDocumento::kFactura, nro_pedido,
                        propias == lineas.end() ? std::vector<LineaPedido>() : propias->second,
                        textos, datos_cliente.cobra_internos, ventas);
        ventas.GrabarDatos();
        // The mark is written inside the same transaction, so a later failing invoice undoes it
        // together with the invoices.
        c.MarcarGrabado(conn, "PEDIDO", nro_pedido, "FAC", ventas.NroComprobante);
        grabadas.push_back({nro_pedido, "FAC", ventas.NroComprobante});
      }
      transaccion.Confirmar();
      resultado = true;
    } catch (const std::exception& error) {
      // Every invoice of the intake is undone: none of them is reported posted.
      conn.CancelarTransaccion();
      conn.RegistrarError(error, false, kOrigen, false);
      c.Informar("ERROR al grabar Comprobante Nº Interno: " + nro_pedido +
                 " - Error: " + error.what());
      grabadas.clear();
    }
    for (const TZRComprobante::Comprobante& f : grabadas) {
      c.Informar("Comprobante Grabado: FAC " + f.n_comp);
      c.UltimoComprobante = f.n_comp;
      c.AgregarComprobante(f.nro_pedido, f.t_comp, f.n_comp);
    }
  }
  // Called outside the invoice transaction and before combining, so the delivery notes post even
  // when invoicing failed.
  const bool remitos = GrabarRemitos(c);
  return resultado && remitos;
}

}  // namespace mg
