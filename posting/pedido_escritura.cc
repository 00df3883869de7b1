// The writing half of an order posting: the series, the header and everything that hangs from
// it, inside the order's transaction.

#include "common/db/erp_lookups.h"
#include "common/text.h"
#include "posting/pedido_datos.h"
#include "posting/tzr_comprobante.h"
#include "sales/numeracion.h"
#include "sales/stock_comprometido.h"

namespace mg {

namespace {

// Helpers for the SQL texts: Q quotes a literal, and N writes an integer.
std::string Q(std::string_view texto) { return QuotedStr(texto); }
std::string N(int64_t numero) { return std::to_string(numero); }

// The tax rows: ids from the ERP's procedure, or without it one past the highest id, read under
// an update lock inside the transaction. An id is never 0.
void EscribirImpuestos(TZRConn& conn, const CalculoPedido& calculo, const DatosCabecera& datos,
                       int64_t id_gva21) {
  int64_t siguiente = 0;  // the fallback's next id, once read
  for (const sales::RenglonImpuesto& impuesto : calculo.resultado.resumen) {
    // Summary rows that SeCobra rejects are not written.
    if (!SeCobra(impuesto))
      continue;
    // The procedure is tried for each row; a result of zero or below switches that row to the
    // fallback.
    int64_t id = IdProveedor(conn, "PEDIDO_IMPUESTO", datos.procedimiento_ids);
    if (id <= 0) {
      // The maximum is read once, under UPDLOCK and HOLDLOCK, and then counted up in memory. A
      // maximum of 40 gives 41 and 42 for two rows, and the lock keeps other transactions off
      // those ids until commit.
      if (siguiente == 0) {
        siguiente = conn.LeerEnteroEstricto(
                        "select max(ID_PEDIDO_IMPUESTO) as TT from PEDIDO_IMPUESTO WITH (UPDLOCK, "
                        "HOLDLOCK)") +
                    1;
      }
      id = siguiente++;
    }
    conn.Insertar(FilaImpuesto(impuesto, id, id_gva21), "PEDIDO_IMPUESTO");
  }
}

RenglonGrabar Renglon(const LineaPedido& l, const ArticuloPedido& a, size_t indice,
                      const CalculoPedido& calculo) {
  RenglonGrabar r;
  // Lines are numbered again from their position, 1-based. The device's n_renglon is used only to
  // find the line's text.
  r.n_renglon = int64_t(indice) + 1;
  r.cod_articu = l.cod_articu;
  r.cant_pedid = l.cant_pedid;
  r.can_equi_v = l.can_equi_v;
  r.precio = l.precio;
  r.descuento = l.descuento;
  r.unidad_medida = l.unidad_medida;
  r.cod_articu_kit = l.cod_articu_kit;
  r.rengl_padr = l.rengl_padr;
  r.id_medida_stock = a.id_medida_stock;
  r.id_medida_ventas = a.id_medida_ventas;
  r.id_medida_stock_2 = a.id_medida_stock_2;
  r.id_sta11 = a.id_sta11;
  if (a.id_medida_stock_2 > 0) {
    // The equivalence is a decimal: 10 kg in pieces of 2.5 kg are 4 pieces.
    if (a.equivalencia_stock_2 <= Decimal()) {
      throw ErrorPedido("Equivalencia de la segunda unidad de stock inválida en el artículo: " +
                        l.cod_articu);
    }
    // A non-positive equivalence is refused just above, so this division never divides by zero.
    r.cantidad_2 = l.cant_pedid / a.equivalencia_stock_2;
  }
  // Relies on the computed results being index-aligned with the lines, in the same order as
  // calculo.articulos.
  r.importes = calculo.resultado.renglones[indice];
  return r;
}

}  // namespace

void EscribirPedido(TZRConn& conn, const CabeceraPedido& cabecera,
                    const ClienteOcasionalPedido& ocasional, DatosCabecera& datos,
                    const CalculoPedido& calculo, const std::vector<LineaPedido>& lineas,
                    const std::map<std::string, std::string>& textos, const LargosPedido& largos,
                    const std::function<void(const std::string&)>& aviso) {
  // The series continues after the order's number, also after a number the device typed.
  sales::AvanzarTalonario(conn, cabecera.serie_pedido, datos.secuencia);
  TCampos fila = FilaCabecera(cabecera, datos);
  // Each row is cut to its table's column lengths before insertion, and aviso reports what was
  // cut.
  CortarTextos(fila, largos.gva21, "gva21", aviso);
  conn.Insertar(fila, "gva21");
  // The header's id is read back by series and number; NumerarPedido made sure that pair was
  // unused.
  const int64_t id_gva21 = conn.LeerEnteroEstricto(
      "select ID_GVA21 from gva21 where TALON_PED = " + N(cabecera.serie_pedido) +
      "  and nro_pedido = " + Q(datos.numero));
  if (id_gva21 <= 0)
    throw ErrorPedido("No se pudo leer el identificador del pedido " + datos.numero);
  if (datos.version > kVersionColumnasNuevas)
    EscribirImpuestos(conn, calculo, datos, id_gva21);
  // Only the occasional customer code gets a gva38 row, keyed by the order's series and number.
  if (cabecera.cod_client == "000000") {
    TCampos cliente = FilaClienteOcasional(ocasional, cabecera.serie_pedido, datos.numero,
                                           IdCategoriaIva(conn, ocasional.iva_l, ocasional.iva_d));
    CortarTextos(cliente, largos.gva38, "gva38", aviso);
    conn.Insertar(cliente, "gva38");
  }
  for (size_t i = 0; i < lineas.size(); ++i) {
    const ArticuloPedido& articulo = calculo.articulos[i];
    const RenglonGrabar renglon = Renglon(lineas[i], articulo, i, calculo);
    TCampos linea = FilaRenglon(renglon, cabecera, datos, id_gva21);
    CortarTextos(linea, largos.gva03, "gva03", aviso);
    conn.Insertar(linea, "gva03");
    // usa_stock was read only for orders that commit stock, so both conditions agree.
    if (cabecera.compromete_stock && articulo.usa_stock) {
      sales::ComprometerStock(conn, renglon.cod_articu, cabecera.deposito, renglon.cant_pedid,
                              renglon.cantidad_2);
    }
    // The text is found by the device's line number and written under the renumbered one.
    const auto texto = textos.find(ClaveTexto(cabecera.nro_pedido, lineas[i].n_renglon));
    if (texto != textos.end()) {
      TCampos adicional = FilaTexto(cabecera.serie_pedido, datos.numero, renglon.n_renglon,
                                    articulo.descripcio, texto->second);
      CortarTextos(adicional, largos.gva45, "gva45", aviso);
      conn.Insertar(adicional, "gva45");
    }
  }
}

// Nothing is written unless all three columns exist. Lines without computed amounts keep their
// rows. The Renglones cursor moves to each line's fila.
void EscribirImportesRenglones(DataSet& renglones, const std::vector<LineaPedido>& lineas,
                               const CalculoPedido& calculo) {
  const int sin = renglones.FieldIndex("IMPORTE_SIN_IMPUESTOS");
  const int con = renglones.FieldIndex("IMPORTE_CON_IMPUESTOS");
  const int proporcionado = renglones.FieldIndex("IMPORTE_PROPORCIONADO");
  if (sin < 0 || con < 0 || proporcionado < 0)
    return;
  for (size_t i = 0; i < lineas.size(); ++i) {
    const std::optional<ImportesRenglon>& importes = calculo.resultado.renglones[i];
    if (!importes)
      continue;
    renglones.SetRecNo(lineas[i].fila);
    renglones.Edit();
    renglones.SetValue(size_t(sin), Variant(importes->sin_impuestos));
    renglones.SetValue(size_t(con), Variant(importes->con_impuestos));
    renglones.SetValue(size_t(proporcionado), Variant(importes->proporcionado));
    renglones.Post();
  }
}

bool EsIngresoDeFacturas(TZRComprobante& c) {
  DataSet& pedidos = *c.Pedidos;
  // Only the first header decides. The Pedidos cursor is left on it, and the Vendedores cursor is
  // left at its end.
  pedidos.First();
  if (pedidos.Eof())
    return false;
  const std::string vendedor = Texto(pedidos, "cod_vended");
  bool vendedor_con_opciones = false;
  for (c.Vendedores->First(); !c.Vendedores->Eof(); c.Vendedores->Next())
    vendedor_con_opciones |= Texto(*c.Vendedores, "cod_vended") == vendedor;
  if (!vendedor_con_opciones ||
      c.Conn->LeerEnteroEstricto(
          "select count(*) as TT  from gva43  where comprob = 'FAC' and edita_nro = 1 and "
          "talonario = " +
          N(Entero(pedidos, "talon_ped"))) == 0) {
    return false;
  }
  return true;
}

}  // namespace mg
