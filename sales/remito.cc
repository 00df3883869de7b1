// The delivery-note and quotation postings of the sales engine.

#include "common/db/erp_lookups.h"
#include "common/decimal_settings.h"
#include "common/host.h"
#include "common/text.h"
#include "common/utils.h"
#include "sales/comprobante_ventas.h"
#include "sales/comun.h"
#include "sales/errores.h"
#include "sales/numeracion.h"
#include "sales/stock.h"

namespace mg {

using sales::ErrorComprobante;

// Posts a delivery note in one transaction. It writes the STA14 header, then for each line a STA20
// movement, the order delivery when the line comes from an order, the stock discount and the
// line's extra texts, and last the occasional client's data. `estado` is stored as the header
// state and decides whether lines keep a pending quantity.
void TComprobanteVentas::GrabarRemitoVenta(std::string_view estado) {
  if (!Conn.Conectado())
    throw ErrorComprobante("Conexión Base Incorrecta");
  if (FechaComprobante.ToSerial() <= 0)
    throw ErrorComprobante(sales::TextoFechaInvalida(FechaComprobante));
  LongitudNumero(Conn);
  // Confirmar is reached only after every insert and update below succeeds; an exception leaves
  // the guard unconfirmed.
  GuardaTransaccion guarda(Conn);
  // Numbering runs outside the try, so its errors reach the caller without the "Error al Grabar
  // Remito" prefix. The number's text then replaces NroComprobante, which is written as both
  // N_COMP and N_REMITO.
  const sales::Numeracion numeracion =
      sales::NumerarComprobante(Conn, sales::TipoNumeracion::kRemito, Talonario, FechaComprobante,
                                NroComprobante, TipoComprobante);
  NroComprobante = numeracion.texto;
  for (auto& leyenda : Leyendas)
    leyenda = sales::Leyenda60(leyenda);
  try {
    // The series is advanced with the number just taken, before any row uses that number.
    sales::AvanzarTalonario(Conn, Talonario, numeracion.numero);
    // This internal number, together with TCOMP_IN_S "RE", ties the header to every STA20 and
    // GVA106 row of the note.
    const std::string ncomp_in_s = sales::NumeroMovimientoStock(Conn, "RE");
    // The time is taken once, so HORA_COMP and HORA_INGRESO are equal.
    const std::string hora = sales::HoraComprobante(Now());
    TCampos s;
    s.Agregar("FILLER", "");
    s.Agregar("COD_PRO_CL", CodCliente);
    s.Agregar("COD_TRANSP", CodTransporte);
    s.Agregar("COTIZ", CotizacionMaxima(Conn));
    s.Agregar("ESTADO_MOV", std::string(estado));
    s.Agregar("FECHA_MOV", FechaComprobante);
    s.Agregar("MON_CTE", 1);
    s.Agregar("N_COMP", NroComprobante);
    s.Agregar("N_REMITO", NroComprobante);
    s.Agregar("NCOMP_IN_S", ncomp_in_s);
    s.Agregar("NRO_SUCURS", 0);
    s.Agregar("OBSERVACIO", "");
    s.Agregar("T_COMP", "REM");
    s.Agregar("TALONARIO", Talonario);
    s.Agregar("TCOMP_IN_S", "RE");
    s.Agregar("USUARIO", UsuarioERP);
    // Only the first five legends are written, with index 0 becoming LEYENDA1.
    for (int i = 0; i < 5; ++i)
      s.Agregar("LEYENDA" + std::to_string(i + 1), Leyendas[i]);
    s.Agregar("HORA_COMP", hora);
    s.Agregar("FECHA_INGRESO", FechaComprobante);
    s.Agregar("HORA_INGRESO", hora);
    s.Agregar("USUARIO_INGRESO", UsuarioERP);
    s.Agregar("TERMINAL_INGRESO", NombreEquipo());
    s.Agregar("IMP_IVA", IMPORTE_IV);
    s.Agregar("IMPORTE_TO", IMPORTE_GR);
    s.Agregar("LISTA_REM", NroLista);
    s.Agregar("MOTIVO_REM", "V");
    // The delivery address column is included only for a positive id; otherwise it is left out of
    // the insert.
    const int64_t direccion = sales::IdDireccionEntrega(Conn, CodCliente);
    if (direccion > 0)
      s.Agregar("ID_DIRECCION_ENTREGA", direccion);
    Conn.Insertar(s, "STA14");

    sales::ArticulosDocumento articulos(Conn);
    for (const sales::RenglonVenta& r : RenglonesVenta) {
      const int64_t medida2 = articulos.IdMedidaStock2(r.cod_articu);
      TCampos m;
      m.Agregar("FILLER", "");
      m.Agregar("CAN_EQUI_V", r.equivalencia);
      m.Agregar("CANT_DEV", 0);
      m.Agregar("CANT_OC", 0);
      // With `estado` "P", a line of 5 units stores CANT_PEND 5; any other state stores 0.
      m.Agregar("CANT_PEND", estado == "P" ? r.cantidad : Decimal());
      // A delivery note moves the quantity as sold, not times the unit factor.
      m.Agregar("CANTIDAD", r.cantidad);
      m.Agregar("COD_ARTICU", r.cod_articu);
      m.Agregar("COD_DEPOSI", CodDeposito);
      m.Agregar("EQUIVALENC", 1);
      m.Agregar("FECHA_MOV", FechaComprobante);
      m.Agregar("N_RENGL_S", r.renglon);
      m.Agregar("NCOMP_IN_S", ncomp_in_s);
      m.Agregar("PRECIO_REM", r.precio_net);
      m.Agregar("TCOMP_IN_S", "RE");
      m.Agregar("TIPO_MOV", "S");
      m.Agregar("ID_MEDIDA_STOCK", articulos.IdMedida(r.cod_articu, false));
      m.Agregar("ID_MEDIDA_VENTAS", articulos.IdMedida(r.cod_articu, true));
      m.Agregar("UNIDAD_MEDIDA_SELECCIONADA", "V");
      m.Agregar("PLISTA_REM", articulos.PrecioLista(NroLista, r.cod_articu));
      // The second-unit columns are written only for articles with a second stock unit, and
      // CANT_PEND_2 gets cantidad_2 whatever the state.
      if (medida2 > 0) {
        m.Agregar("ID_MEDIDA_STOCK_2", medida2);
        m.Agregar("CANTIDAD_2", r.cantidad_2);
        m.Agregar("CANT_PEND_2", r.cantidad_2);
      }
      Conn.Insertar(m, "STA20");

      // Delivery against the order the line comes from.
      if (r.cantidad > Decimal() && r.TALON_PED > 0 && !r.NRO_PEDIDO.empty() && r.N_RENG_PED > 0) {
        TCampos d;
        d.Agregar("FILLER", "");
        d.Agregar("CANT_REM", r.cantidad);
        d.Agregar("FECHA_REM", FechaComprobante);
        d.Agregar("FECHA_PED", r.FECHA_PED);
        d.Agregar("NCOMP_IN_S", ncomp_in_s);
        d.Agregar("N_RENG_PED", r.N_RENG_PED);
        d.Agregar("N_RENGL_S", r.renglon);
        d.Agregar("NRO_PEDIDO", r.NRO_PEDIDO);
        d.Agregar("TALON_PED", r.TALON_PED);
        d.Agregar("TCOMP_IN_S", "RE");
        d.Agregar("CANTIDAD_REM_2", 0);
        d.Agregar("CANTIDAD_PEDIDO", 0);
        d.Agregar("CANTIDAD_PEDIDO_2", 0);
        Conn.Insertar(d, "GVA106");
        const std::string q = NumeroSQL(r.cantidad);
        const std::string t = std::to_string(r.TALON_PED);
        const std::string p = QuotedStr(r.NRO_PEDIDO);
        // Lowers the order line's amount to deliver by q and splits q between the two pending
        // fields. pen_rem_fc drops by at most its own value, and the excess goes to pen_fac_re.
        // SET sees the pre-update values, so with pen_rem_fc 3 and q 5, pen_rem_fc becomes 0 and
        // pen_fac_re grows by 2. When cant_a_des is below q, no row matches, though the GVA106 row
        // is already inserted.
        Conn.Ejecutar(
            " update gva03 set cant_a_des = cant_a_des - " + q + " , cant_pen_d = cant_pen_d - " +
            q + " , pen_rem_fc = pen_rem_fc - ( case when pen_rem_fc >= " + q + " then " + q +
            " else pen_rem_fc end ) , pen_fac_re = pen_fac_re + ( case when "
            "pen_rem_fc >= " +
            q + " then 0 else " + q + " - pen_rem_fc end ) where talon_ped = " + t +
            "  and nro_pedido = " + p + "  and n_renglon = " + std::to_string(r.N_RENG_PED) +
            "  and cod_articu = " + QuotedStr(r.cod_articu) + "  and cant_a_des >= " + q);
        // This runs after the line update, so it sees the new amounts. The order header gets state
        // 3 only when all four pending sums over its gva03 lines are zero.
        Conn.Ejecutar(
            " update gva21 set gva21.estado = 3 from gva21  inner join (   select talon_ped, "
            "nro_pedido,    cant_a_des = sum(cant_a_des),    cant_a_fac = sum(cant_a_fac),    "
            "cant_pen_d = sum(cant_pen_d),    cant_pen_f = sum(cant_pen_f)   from gva03   group "
            "by talon_ped, nro_pedido  ) as det on det.talon_ped = gva21.talon_ped and "
            "det.nro_pedido = gva21.nro_pedido where gva21.talon_ped = " +
            t + "  and gva21.nro_pedido = " + p +
            "  and det.cant_a_des = 0  and det.cant_a_fac = 0  and det.cant_pen_d = 0  and "
            "det.cant_pen_f = 0");
      }

      // Stock is discounted only for articles that use stock, with both quantities and the note's
      // date.
      if (articulos.UsaStock(r.cod_articu))
        sales::DescontarStock(Conn, r.cod_articu, CodDeposito, r.cantidad, r.cantidad_2,
                              FechaComprobante);

      // Each line scans the whole text table for its number. The table is ordered by (renglon,
      // orden), so a line's texts are written in orden order.
      for (const sales::TextoRenglon& tx : TextosRenglon) {
        if (tx.renglon != r.renglon)
          continue;
        TCampos t;
        t.Agregar("filler", "");
        t.Agregar("cod_modelo", "");
        t.Agregar("desc", tx.desc);
        t.Agregar("desc_adic", tx.desc_adic);
        t.Agregar("n_comp", NroComprobante);
        t.Agregar("t_comp", "REM");
        t.Agregar("talonario", Talonario);
        t.Agregar("n_renglon", r.renglon);
        Conn.Insertar(t, "gva45");
      }
    }
    // After all lines, client code "000000" also writes the ClienteOcasional data under "REM", the
    // note's number and its series.
    if (CodCliente == "000000")
      sales::InsertarClienteOcasional(Conn, ClienteOcasional, "REM", NroComprobante, Talonario,
                                      true);
    guarda.Confirmar();
  } catch (const db::StatementStopped&) {
    throw;
  } catch (const std::exception& e) {
    throw ErrorComprobante("Error al Grabar Remito: " + std::string(e.what()));
  }
}

// Posts a quotation under series `talonario`: a GVA08 header, the occasional client's data for
// client "000000", and one GVA09 row per line. It returns true once confirmed; every failure is
// raised instead, so false is never returned.
bool TComprobanteVentas::GrabarCotizacionVenta(int64_t talonario) {
  if (!Conn.Conectado())
    throw ErrorComprobante("Conexión Base Incorrecta");
  if (FechaComprobante.ToSerial() <= 0)
    throw ErrorComprobante(sales::TextoFechaInvalida(FechaComprobante));
  // A missing validity date becomes the document date plus DIAS_VIGEN from the first gva16 row.
  // Like numbering, this read runs outside the try, so its errors are not prefixed.
  if (FechaVigencia.ToSerial() <= 0)
    FechaVigencia =
        FechaComprobante.AddDays(Conn.LeerEnteroEstricto("select top 1 DIAS_VIGEN from gva16"));
  LongitudNumero(Conn);
  GuardaTransaccion guarda(Conn);
  const sales::Numeracion numeracion = sales::NumerarComprobante(
      Conn, sales::TipoNumeracion::kCotizacion, talonario, FechaComprobante, NroCotizacion, "COT");
  NroCotizacion = numeracion.texto;
  for (auto& leyenda : Leyendas)
    leyenda = sales::Leyenda60(leyenda);
  try {
    sales::AvanzarTalonario(Conn, talonario, numeracion.numero);
    // The rate is read once and used both for COTIZ and to divide the total into IMP_UNIDAD.
    const Decimal cotiz = CotizacionMaxima(Conn);
    const std::string usuario = UsuarioERP;
    TCampos c;
    c.Agregar("FILLER", "");
    c.Agregar("COD_CLASI1", "");
    c.Agregar("COD_CLASI2", "");
    c.Agregar("COD_CLIENT", CodCliente);
    c.Agregar("COD_PERDID", "");
    c.Agregar("COD_TRANSP", CodTransporte);
    c.Agregar("COD_VENDED", CodVendedor);
    c.Agregar("COND_VTA", CondVenta);
    c.Agregar("COTIZ", cotiz);
    c.Agregar("ESTADO", 3);
    // Written as the plain day number, not as a date literal.
    c.Agregar("FECHA_ADI1", static_cast<int64_t>(FechaComprobante.DateOnly().ToSerial()) + 10);
    c.Agregar("FECHA_ALTA", FechaComprobante);
    c.Agregar("FECHA_AUT", FechaComprobante);
    c.Agregar("FECHA_EMIS", FechaComprobante);
    c.Agregar("FECHA_VIG", FechaVigencia);
    c.Agregar("HORA_ANU", "");
    c.Agregar("HORA_AUT", "0000");
    c.Agregar("IMP_BONIF", 0);
    // The gross total divided by the rate, rounded to the current total decimals: 1000 at rate 4
    // gives 250.
    c.Agregar("IMP_UNIDAD", Redondear(CurrentDecimalSettings().decimales_tot, IMPORTE_GR / cotiz));
    c.Agregar("IMPORTE", IMPORTE_GR);
    c.Agregar("IMPORTE_EX", IMPORTE_EX);
    c.Agregar("IMPORTE_FL", IMPORTE_FL);
    c.Agregar("IMPORTE_IN", IMPORTE_IN);
    c.Agregar("IMPORTE_IV", IMPORTE_IV);
    c.Agregar("IMPORTE_OT", 0);
    for (int i = 0; i < 5; ++i)
      c.Agregar("LEYENDA_" + std::to_string(i + 1), Leyendas[i]);
    c.Agregar("MON_CTE", 1);
    c.Agregar("MOTIVO_ANU", "");
    c.Agregar("N_COTIZ", NroCotizacion);
    c.Agregar("NRO_DE_LIS", NroLista);
    c.Agregar("OBSERVA_1", "");
    c.Agregar("PERDIDA", 0);
    c.Agregar("PORC_BONIF", PORC_BONIF);
    c.Agregar("TALONARIO", talonario);
    // T_CLIENTE is "O" for client code "000000" and "H" for any other code.
    c.Agregar("T_CLIENTE", CodCliente == "000000" ? "O" : "H");
    c.Agregar("USUARIO", usuario);
    c.Agregar("USUAR_AUT", usuario);
    c.Agregar("HORA", "0000");
    c.Agregar("COD_CLASIF", "");
    c.Agregar("FECHA_INGRESO", FechaComprobante);
    c.Agregar("HORA_INGRESO", sales::HoraComprobante(Now()));
    c.Agregar("USUARIO_INGRESO", usuario);
    c.Agregar("TERMINAL_INGRESO", NombreEquipo());
    const int64_t direccion = sales::IdDireccionEntrega(Conn, CodCliente);
    if (direccion > 0)
      c.Agregar("ID_DIRECCION_ENTREGA", direccion);
    Conn.Insertar(c, "GVA08");

    // Unlike the delivery note, the quotation writes the occasional client before the lines.
    if (CodCliente == "000000")
      sales::InsertarClienteOcasional(Conn, ClienteOcasional, "COT", NroCotizacion, talonario,
                                      true);

    const Decimal cien = Decimal::FromInt(100);
    sales::ArticulosDocumento articulos(Conn);
    for (const sales::RenglonVenta& r : RenglonesVenta) {
      const int64_t medida2 = articulos.IdMedidaStock2(r.cod_articu);
      // With a price of 200 and bonificacion 10, this gives 200 × 0.9 = 180. IMPORTE is that value
      // times the quantity, so 3 units make 540, while PRECIO keeps 200.
      const Decimal bonificado = r.precio_net * (Decimal::FromInt(1) - r.bonificacion / cien);
      TCampos l;
      l.Agregar("FILLER", "");
      l.Agregar("CANT_PEND", r.cantidad);
      l.Agregar("CANT_TOTAL", r.cantidad);
      l.Agregar("COD_ARTICU", r.cod_articu);
      l.Agregar("EQUIVAL_VE", r.equivalencia);
      l.Agregar("ESTADO", 3);
      l.Agregar("IMPORTE", r.cantidad * bonificado);
      l.Agregar("N_COTIZ", NroCotizacion);
      l.Agregar("NRO_RENGL", r.renglon);
      l.Agregar("PORC_DTO", r.bonificacion);
      l.Agregar("PRECIO", r.precio_net);
      l.Agregar("TALONARIO", talonario);
      l.Agregar("COD_CLASIF", "");
      l.Agregar("ID_MEDIDA_VENTAS", articulos.IdMedida(r.cod_articu, true));
      l.Agregar("ID_MEDIDA_STOCK", articulos.IdMedida(r.cod_articu, false));
      // The selected unit is "V" for articles with a second stock unit and "P" otherwise.
      l.Agregar("UNIDAD_MEDIDA_SELECCIONADA", medida2 > 0 ? "V" : "P");
      l.Agregar("COD_ARTICU_KIT", "");
      l.Agregar("RENGL_PADR", 0);
      l.Agregar("PRECIO_ADICIONAL_KIT", 0);
      l.Agregar("PROMOCION", 0);
      l.Agregar("PRECIO_LISTA", articulos.PrecioLista(NroLista, r.cod_articu));
      l.Agregar("PRECIO_BONIF", bonificado);
      l.Agregar("PORC_DTO_PARAM", r.bonificacion);
      // This column takes the current time, not the document date.
      l.Agregar("FECHA_MODIFICACION_PRECIO", Now());
      if (medida2 > 0) {
        l.Agregar("ID_MEDIDA_STOCK_2", medida2);
        l.Agregar("CANT_PEND_2", r.cantidad_2);
        l.Agregar("CANT_TOTAL_2", r.cantidad_2);
      }
      Conn.Insertar(l, "GVA09");
    }
    guarda.Confirmar();
    return true;
  } catch (const db::StatementStopped&) {
    throw;
  } catch (const std::exception& e) {
    throw ErrorComprobante("Error al Grabar Cotización: " + std::string(e.what()));
  }
}

}  // namespace mg
