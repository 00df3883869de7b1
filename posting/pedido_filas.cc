/*
 * Turns one order's header, tax summary rows, occasional customer, lines and line texts into
 * column lists for the ERP tables, without touching the database. FilaCabecera and FilaRenglon
 * read the same CabeceraPedido and DatosCabecera, and both add the newer columns only when
 * DatosCabecera::version is above kVersionColumnasNuevas. Most foreign-key columns are written
 * only when the header or line names what they point to, so those columns are left out rather than
 * written as zero or empty. LeyendaDos, HoraPedido and TipoImpuestoPedido are the small
 * conversions the row builders use.
 */
#include "posting/pedido_filas.h"

#include "common/text.h"

namespace mg {

std::string LeyendaDos(const CabeceraPedido& cabecera) {
  // Falls back when the header carries no legend columns or its second legend is blank; with
  // nro_pedido "dev-17" the result is "PEDIDO PDA Nº dev-17".
  if (!cabecera.con_leyendas || cabecera.leyendas[1].empty())
    return "PEDIDO PDA Nº " + cabecera.nro_pedido;
  return cabecera.leyendas[1];
}

// There is no padding or validation: "14:30" becomes "143000", and any other text just loses its
// colons and gains "00".
std::string HoraPedido(const std::string& hora) { return ReplaceAll(hora, ":", "") + "00"; }

// Only these exact two-letter texts match, case included; anything else, empty or lowercase too,
// gives no type, and FilaImpuesto then leaves both type columns out.
std::optional<TipoImpuesto> TipoImpuestoPedido(const std::string& tip_impues) {
  if (tip_impues == "IV")
    return TipoImpuesto{5, "I.V.A."};
  if (tip_impues == "II")
    return TipoImpuesto{4, "Impuesto Interno"};
  if (tip_impues == "IB")
    return TipoImpuesto{0, "Percepción de IIBB"};
  if (tip_impues == "OT")
    return TipoImpuesto{3, "Percepción de otros impuestos"};
  return std::nullopt;
}

TCampos FilaCabecera(const CabeceraPedido& c, const DatosCabecera& d) {
  // The comparison is strict, so version 2400999 itself still gets the older column set and
  // 2401000 the newer one.
  const bool nuevas = d.version > kVersionColumnasNuevas;
  TCampos f;
  f.Agregar("filler", "");
  f.Agregar("aprueba", "");
  f.Agregar("cod_client", c.cod_client);
  f.Agregar("cod_sucurs", c.deposito);
  f.Agregar("cod_transp", c.transporte);
  f.Agregar("cod_vended", c.vendedor);
  f.Agregar("comp_stk", c.compromete_stock);
  f.Agregar("cond_vta", c.cond_vta);
  // estado is 1 for an approved order and 2 otherwise, while fecha_apru stays 0 and hora_aprue
  // empty either way.
  f.Agregar("estado", int64_t{d.aprueba ? 1 : 2});
  f.Agregar("fecha_apru", int64_t{0});
  f.Agregar("fecha_entr", c.fecha);
  f.Agregar("fecha_pedi", c.fecha);
  f.Agregar("hora", HoraPedido(c.hora));
  f.Agregar("hora_aprue", "");
  f.Agregar("nro_pedido", d.numero);
  f.Agregar("nro_sucurs", int64_t{0});
  f.Agregar("n_lista", c.lista);
  f.Agregar("n_remito", "");
  f.Agregar("origen", "T");
  f.Agregar("porc_desc", c.porc_desc);
  // Each review column is "I" when its approval flag is set and "A" when it is not.
  f.Agregar("reviso_fac", d.aprue_cond ? "I" : "A");
  f.Agregar("reviso_pre", d.aprue_prec ? "I" : "A");
  f.Agregar("reviso_stk", d.aprue_cant ? "I" : "A");
  f.Agregar("talonario", c.serie_factura);
  f.Agregar("total_pedi", d.total_gravado);
  f.Agregar("TALON_PED", c.serie_pedido);
  f.Agregar("CIRCUITO", int64_t{1});
  f.Agregar("MON_CTE", int64_t{1});
  f.Agregar("COTIZ", c.cotizacion);
  // Writes LEYENDA_1 to LEYENDA_5, one per array slot; LEYENDA_2 always goes through LeyendaDos,
  // so it is never empty even when con_leyendas is false, while the other four are blank then.
  for (size_t i = 0; i < c.leyendas.size(); ++i) {
    const std::string nombre = "LEYENDA_" + std::to_string(i + 1);
    f.Agregar(nombre, i == 1 ? LeyendaDos(c) : (c.con_leyendas ? c.leyendas[i] : ""));
  }
  f.Agregar("FECHA_INGRESO", d.ahora.DateOnly());
  f.Agregar("HORA_INGRESO", d.ahora.Format("HHnnss"));
  f.Agregar("USUARIO_INGRESO", d.usuario);
  f.Agregar("TERMINAL_INGRESO", d.terminal);
  // A model id of 1 or more takes the place of the parameters' tipo_asiento: tipo_asien is written
  // empty and the model id is added.
  if (d.id_asiento_modelo >= 1) {
    f.Agregar("tipo_asien", "");
    f.Agregar("ID_ASIENTO_MODELO_GV", d.id_asiento_modelo);
  } else {
    f.Agregar("tipo_asien", d.tipo_asiento);
  }
  if (d.id_direccion_entrega > 0)
    f.Agregar("ID_DIRECCION_ENTREGA", d.id_direccion_entrega);
  f.Agregar("ID_GVA01", d.id_gva01);
  f.Agregar("ID_GVA10", d.id_gva10);
  // Each of these ids is written only when the header names what it points to; the customer code
  // "000000" gets no ID_GVA14.
  if (c.cod_client != "000000")
    f.Agregar("ID_GVA14", d.id_gva14);
  if (!c.vendedor.empty())
    f.Agregar("ID_GVA23", d.id_gva23);
  if (!c.transporte.empty())
    f.Agregar("ID_GVA24", d.id_gva24);
  f.Agregar("ID_GVA43_TALON_PED", d.id_gva43_talon_ped);
  if (nuevas) {
    f.Agregar("ID_MONEDA", d.id_moneda);
    f.Agregar("ES_CLOUD", int64_t{1});
    // Within the newer set, the invoice series id needs a series above 0 and ID_STA22 a non-empty
    // deposit.
    if (c.serie_factura > 0)
      f.Agregar("ID_GVA43_TALONARIO_FACTURA", d.id_gva43_factura);
    if (!c.deposito.empty())
      f.Agregar("ID_STA22", d.id_sta22);
    for (const char* cero : {"PORCENTAJE_DESCUENTO_CLIENTE", "PORCENTAJE_FLETE",
                             "PORCENTAJE_INTERES", "PORCENTAJE_RECARGO_GENERAL"}) {
      f.Agregar(cero, int64_t{0});
    }
    f.Agregar("TOTAL_EXENTO", d.total_exento);
    f.Agregar("TOTAL_PEDI_CON_IMPUESTOS", d.total_con_impuestos);
    // Foreign-currency totals divide by the exchange rate and round to the ERP's decimals: with a
    // rate of 3 and two decimals, 100 gives 33.33 and 131.01 gives 43.67.
    f.Agregar("TOTAL_PEDI_EXTRANJERA", (d.total_gravado / c.cotizacion).Redondear(d.decimales));
    f.Agregar("TOTAL_PEDI_EXTRANJERA_CON_IMPUESTOS",
              (d.total_con_impuestos / c.cotizacion).Redondear(d.decimales));
  }
  return f;
}

TCampos FilaImpuesto(const sales::RenglonImpuesto& impuesto, int64_t id_pedido_impuesto,
                     int64_t id_gva21) {
  TCampos f;
  // The id comes from the caller; CODIGO_AFIP is always written empty.
  f.Agregar("ID_PEDIDO_IMPUESTO", id_pedido_impuesto);
  f.Agregar("CODIGO_IMPUESTO", impuesto.COD_IMPUES);
  f.Agregar("DESCRIPCION_IMPUESTO", impuesto.DESCRIPCIO);
  if (const std::optional<TipoImpuesto> tipo = TipoImpuestoPedido(impuesto.TIP_IMPUES)) {
    f.Agregar("TIPO_IMPUESTO", tipo->codigo);
    f.Agregar("TIPO_IMPUESTO_DESCRIPCION", tipo->descripcion);
  }
  f.Agregar("CODIGO_ALICUOTA", impuesto.COD_ALICUO);
  f.Agregar("ALICUOTA_PORCENTAJE", impuesto.PORCENTAJE);
  f.Agregar("BASE_IMPONIBLE", impuesto.NETO_GRAV);
  f.Agregar("IMPORTE", impuesto.IMPORTE);
  f.Agregar("CODIGO_AFIP", "");
  f.Agregar("ID_GVA21", id_gva21);
  return f;
}

TCampos FilaClienteOcasional(const ClienteOcasionalPedido& c, int64_t serie,
                             const std::string& numero, int64_t id_categoria_iva) {
  TCampos f;
  f.Agregar("filler", "");
  // The row points to its order by type "PED", series and number, not by an id; cod_provin also
  // fills COD_PROVINCIA_ENTREGA.
  f.Agregar("talonario", serie);
  f.Agregar("t_comp", "PED");
  f.Agregar("n_comp", numero);
  f.Agregar("razon_soci", c.razon_soci);
  f.Agregar("domicilio", c.domicilio);
  f.Agregar("c_postal", c.c_postal);
  f.Agregar("localidad", c.localidad);
  f.Agregar("cod_provin", c.cod_provin);
  f.Agregar("e_mail", c.e_mail);
  f.Agregar("tipo_doc", c.tipo_doc);
  f.Agregar("n_cuit", c.n_cuit);
  f.Agregar("iva_d", c.iva_d);
  f.Agregar("iva_l", c.iva_l);
  f.Agregar("telefono_1", c.telefono_1);
  f.Agregar("telefono_2", c.telefono_2);
  f.Agregar("COD_PROVINCIA_ENTREGA", c.cod_provin);
  f.Agregar("ID_CATEGORIA_IVA", id_categoria_iva);
  return f;
}

TCampos FilaRenglon(const RenglonGrabar& r, const CabeceraPedido& c, const DatosCabecera& d,
                    int64_t id_gva21) {
  const Decimal cien = Decimal::FromInt(100);
  TCampos f;
  f.Agregar("filler", "");
  // All five quantity columns start at the ordered quantity, since a newly posted order has
  // nothing delivered or invoiced yet.
  for (const char* cantidad :
       {"cant_a_des", "cant_a_fac", "cant_pedid", "cant_pen_d", "cant_pen_f"})
    f.Agregar(cantidad, r.cant_pedid);
  f.Agregar("can_equi_v", r.can_equi_v);
  f.Agregar("cod_articu", r.cod_articu);
  f.Agregar("descuento", r.descuento);
  f.Agregar("nro_pedido", d.numero);
  f.Agregar("n_renglon", r.n_renglon);
  f.Agregar("precio", r.precio);
  if (r.id_medida_stock > 0)
    f.Agregar("ID_MEDIDA_STOCK", r.id_medida_stock);
  if (r.id_medida_ventas > 0)
    f.Agregar("ID_MEDIDA_VENTAS", r.id_medida_ventas);
  f.Agregar("UNIDAD_MEDIDA_SELECCIONADA", r.unidad_medida.empty() ? "V" : r.unidad_medida);
  // The second-unit columns need both an id above 0 and a quantity; either one alone writes none
  // of them.
  if (r.id_medida_stock_2 > 0 && r.cantidad_2) {
    f.Agregar("ID_MEDIDA_STOCK_2", r.id_medida_stock_2);
    for (const char* cantidad :
         {"cant_pedid_2", "cant_a_des_2", "cant_a_fac_2", "cant_pen_d_2", "cant_pen_f_2"}) {
      f.Agregar(cantidad, *r.cantidad_2);
    }
  }
  f.Agregar("TALON_PED", c.serie_pedido);
  f.Agregar("PEN_REM_FC", int64_t{0});
  f.Agregar("PEN_FAC_RE", int64_t{0});
  f.Agregar("PRECIO_LISTA", r.precio);
  // The net price is the list price less the discount percent: 200 with 12.5 gives 200 × (1 −
  // 0.125) = 175.
  f.Agregar("PRECIO_BONIF", r.precio * (Decimal::FromInt(1) - r.descuento / cien));
  f.Agregar("ID_GVA21", id_gva21);
  if (d.version > kVersionColumnasNuevas) {
    f.Agregar("NRO_ORDEN", r.n_renglon);
    f.Agregar("ID_GVA10", d.id_gva10);
    f.Agregar("ID_GVA23", d.id_gva23);
    // Lines whose article is not known keep these columns empty.
    f.Agregar("IMPORTE_CON_IMPUESTOS", r.importes ? Variant(r.importes->con_impuestos) : Variant());
    f.Agregar("IMPORTE_PROPORCIONADO", r.importes ? Variant(r.importes->proporcionado) : Variant());
    f.Agregar("IMPORTE_SIN_IMPUESTOS", r.importes ? Variant(r.importes->sin_impuestos) : Variant());
    f.Agregar("OBSERVACIONES", "");
    f.Agregar("ID_STA11", r.id_sta11);
    if (!c.deposito.empty()) {
      f.Agregar("COD_DEPOSI", c.deposito);
      f.Agregar("ID_STA22", d.id_sta22);
    }
  }
  // Kit columns appear only for kit lines; rengl_padr 0 marks the line promocion 1, any other
  // value 0, and kit_completo is always 1.
  if (!r.cod_articu_kit.empty()) {
    f.Agregar("cod_articu_kit", r.cod_articu_kit);
    f.Agregar("rengl_padr", r.rengl_padr);
    f.Agregar("promocion", int64_t{r.rengl_padr == 0 ? 1 : 0});
    f.Agregar("kit_completo", int64_t{1});
  }
  return f;
}

TCampos FilaTexto(int64_t serie, const std::string& numero, int64_t n_renglon,
                  const std::string& descripcion, const std::string& desc_adic) {
  TCampos f;
  // Line texts use uppercase column names and point to the order by "PED", series, number and line
  // number.
  f.Agregar("FILLER", "");
  f.Agregar("COD_MODELO", "");
  f.Agregar("T_COMP", "PED");
  f.Agregar("TALONARIO", serie);
  f.Agregar("N_COMP", numero);
  f.Agregar("N_RENGLON", n_renglon);
  f.Agregar("DESC", descripcion);
  f.Agregar("DESC_ADIC", desc_adic);
  return f;
}

}  // namespace mg
