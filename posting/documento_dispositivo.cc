/*
 * Turns one device header of Pedidos and its lines into the sales engine's TComprobanteVentas
 * record for an invoice, delivery note or quotation. LeerClienteDocumento reads the customer
 * first. LlenarCabecera then picks the header fields, the price list and the series, setting
 * NroLista. LlenarRenglones reads that list and each article, computes line amounts, and adds up
 * totals and the tax table. It also attaches the line texts, which LeerTextosDocumento keys by
 * ClaveTextoDocumento. CopiarRegistro clones a filled record into a second engine.
 */
#include "posting/documento_dispositivo.h"

#include <optional>

#include "common/db/erp_lookups.h"
#include "common/decimal_settings.h"
#include "common/text.h"
#include "posting/importes_documento.h"
#include "sales/importes.h"

namespace mg {

namespace {

// Codes from the device and the header are put into statement text through Q, which quotes them as
// literals; N only formats integers.
std::string Q(std::string_view texto) { return QuotedStr(texto); }
std::string N(int64_t numero) { return std::to_string(numero); }

// An article as the documents take it: sellable (profile "A" or "V") and found exactly once.
struct ArticuloDocumento {
  std::string descripcio;
  Decimal equivale_v;
  ArticuloImpuestos impuestos;
};

// Zero rows (unknown or not sellable) and duplicate rows both give nullopt, which makes
// LlenarRenglones skip the line. The left joins with IsNull give a rate of 0 when the article's
// tax code has no gva41 row.
std::optional<ArticuloDocumento> LeerArticulo(TZRConn& conn, const std::string& codigo) {
  std::unique_ptr<DataSet> filas = conn.AbrirConsulta(
      // The order posting's article statement: sellable articles with their tax rates.
      " select sta11.cod_articu, sta11.descripcio, sta11.desc_adic, sta11.cod_iva, sta11.cod_ii,"
      " sta11.impuesto_i, sta11.equivale_v, id_medida_stock, id_medida_ventas, "
      " porc_iva = IsNull(iva.porcentaje,0), porc_ii = IsNull(ii.porcentaje,0) from sta11 "
      " left join gva41 iva on iva.cod_alicuo = sta11.cod_iva "
      " left join gva41 ii on ii.cod_alicuo = sta11.cod_ii where sta11.Perfil in ('A', 'V') "
      " and sta11.cod_articu = " +
      Q(codigo));
  if (filas->RecordCount() != 1)
    return std::nullopt;
  ArticuloDocumento a;
  a.descripcio = filas->Value("descripcio").ToText();
  a.equivale_v = filas->Value("equivale_v").ToDecimal();
  a.impuestos.cod_iva = int(filas->Value("cod_iva").ToInt());
  a.impuestos.porc_iva = filas->Value("porc_iva").ToDecimal();
  a.impuestos.cod_ii = int(filas->Value("cod_ii").ToInt());
  a.impuestos.porc_ii = filas->Value("porc_ii").ToDecimal();
  a.impuestos.impuesto_i = filas->Value("impuesto_i").ToDecimal();
  return a;
}

// The number the device typed for a document of its own series, normalised; refused when it is
// no document number (a letter or blank, then digits).
std::string NumeroDelDispositivo(TZRConn& conn, const DataSet& pedidos) {
  // The trimmed text is checked for shape before NormalizarNumero uses it, so a value such as
  // "B00021'; --" is refused with that text in the message.
  const std::string tipeado = Trim(Texto(pedidos, "n_comp"));
  if (!NumeroTipeadoValido(tipeado))
    throw ErrorPedido("Número de comprobante Inválido: " + tipeado);
  return NormalizarNumero(conn, tipeado);
}

}  // namespace

// Anything but exactly one row returns the default record with existe false. LlenarCabecera reads
// the other fields only when existe is set.
ClienteDocumento LeerClienteDocumento(TZRConn& conn, const std::string& codigo) {
  std::unique_ptr<DataSet> fila =
      conn.AbrirConsulta("select * from gva14 where cod_client = " + Q(codigo));
  ClienteDocumento c;
  if (fila->RecordCount() != 1)
    return c;
  c.existe = true;
  c.cond_vta = Entero(*fila, "cond_vta");
  c.nro_lista = Entero(*fila, "nro_lista");
  c.cod_transp = Trim(Texto(*fila, "cod_transp"));
  c.cuit = Trim(Texto(*fila, "cuit"));
  // Only an exact "S", after trimming, charges internal taxes.
  c.cobra_internos = Trim(Texto(*fila, "ii_l")) == "S";
  return c;
}

// The parts are joined with newlines, so ("FAC", "F1", 2) gives "FAC\nF1\n2", and a type and a
// number cannot run into each other.
std::string ClaveTextoDocumento(const std::string& t_comp, const std::string& nro_pedido,
                                int64_t n_renglon) {
  return t_comp + "\n" + nro_pedido + "\n" + N(n_renglon);
}

// Rows with the same key are appended in Textos order. The loop moves the dataset's cursor and
// leaves it at Eof.
TextosDocumento LeerTextosDocumento(DataSet& textos) {
  TextosDocumento resultado;
  for (textos.First(); !textos.Eof(); textos.Next()) {
    resultado[ClaveTextoDocumento(Texto(textos, "t_comp"), Texto(textos, "n_comp"),
                                  Entero(textos, "n_renglon"))]
        .push_back({Texto(textos, "desc"), Texto(textos, "desc_adic")});
  }
  return resultado;
}

int64_t LlenarCabecera(TZRConn& conn, const DataSet& pedidos, const DataSet& param,
                       DataSet& vendedores, const ClienteDocumento& cliente, TipoDocumento tipo,
                       TComprobanteVentas& v) {
  const bool factura = tipo == TipoDocumento::kFactura;
  const Variant& fecha = pedidos.Value("fecha_pedi");
  const DateTime* dia = fecha.AsDateTimePtr();
  // A value that is not a date, or a year before 1800, is refused before anything is written into
  // the record.
  if (!dia || dia->Parts().year < 1800)
    throw ErrorPedido("Fecha de Pedido Inválida: '" + fecha.ToText() + "'");
  v.CodCliente = Texto(pedidos, "cod_client");
  v.FechaComprobante = dia->DateOnly();

  v.CondVenta = Entero(pedidos, "cond_vta");
  // The customer's condition replaces the header's only when the customer exists, has a positive
  // condition and the parameter allows it.
  if (cliente.existe && cliente.cond_vta > 0 && param.Value("condicion_venta_cliente").ToBool())
    v.CondVenta = cliente.cond_vta;

  const int64_t lista_param = param.Value("nro_de_lis").ToInt();
  const int64_t lista_cabecera = Entero(pedidos, "n_lista");
  const bool lista_cliente =
      cliente.existe && cliente.nro_lista > 0 && param.Value("lista_precio_cliente").ToBool();
  // Example with parameter list 0, header list 2 and customer list 5 allowed: an invoice takes 5
  // because the customer wins last. A delivery note takes 5 and never reads the header. A
  // quotation takes 2, and falls back to the customer only when both header and parameter are 0.
  switch (tipo) {
    case TipoDocumento::kFactura:
      v.NroLista = lista_param != 0 ? lista_param : lista_cabecera;
      if (lista_cliente)
        v.NroLista = cliente.nro_lista;
      break;
    case TipoDocumento::kRemito:
      v.NroLista = lista_cliente ? cliente.nro_lista : lista_param;
      break;
    case TipoDocumento::kCotizacion:
      v.NroLista = lista_cabecera != 0 ? lista_cabecera : lista_param;
      if (v.NroLista == 0 && lista_cliente)
        v.NroLista = cliente.nro_lista;
      break;
  }

  v.CodVendedor = Texto(pedidos, "cod_vended");
  v.NombreVendedor =
      conn.LeerTextoEstricto("select nombre_ven from gva23 where cod_vended = " + Q(v.CodVendedor));

  // Precedence by overwriting: the parameter's carrier, then the header's (invoices only), then
  // the customer's, so the last non-empty value wins.
  v.CodTransporte = param.Value("cod_transp").ToText();
  if (factura && !Texto(pedidos, "cod_transp").empty())
    v.CodTransporte = Texto(pedidos, "cod_transp");
  if (cliente.existe && !cliente.cod_transp.empty())
    v.CodTransporte = cliente.cod_transp;

  v.CodDeposito = param.Value("cod_deposi").ToText();
  if (factura && !Texto(pedidos, "cod_sucurs").empty())
    v.CodDeposito = Texto(pedidos, "cod_sucurs");
  if (tipo == TipoDocumento::kRemito) {
    // A delivery note leaves from the seller's own warehouse when it has one.
    for (vendedores.First(); !vendedores.Eof(); vendedores.Next()) {
      if (Texto(vendedores, "cod_vended") != v.CodVendedor)
        continue;
      if (const std::string deposito = Trim(Texto(vendedores, "cod_deposi")); !deposito.empty())
        v.CodDeposito = deposito;
      break;
    }
  }
  v.PORC_BONIF = Decimal();
  v.TipoAsiento = param.Value("tipo_asiento").ToText();

  // Invoices require the legends (the intake checks the columns); the other documents take them
  // when the device sent them.
  if (factura || pedidos.FieldIndex("leyenda_1") >= 0) {
    for (size_t i = 0; i < v.Leyendas.size(); ++i)
      v.Leyendas[i] = Texto(pedidos, "leyenda_" + N(int64_t(i) + 1));
  }

  // The walk-in customer's data travel in the header. Delivery notes and quotations keep its
  // telephones too.
  if (v.CodCliente == "000000") {
    TRegClienteOCA& o = v.ClienteOcasional;
    o.razon_soci = Texto(pedidos, "razon_soci");
    o.domicilio = Texto(pedidos, "domicilio");
    o.localidad = Texto(pedidos, "localidad");
    o.c_postal = Texto(pedidos, "c_postal");
    o.cod_provin = Texto(pedidos, "cod_provin");
    o.e_mail = Texto(pedidos, "e_mail");
    o.tipo_doc = Entero(pedidos, "tipo_doc");
    o.n_cuit = Texto(pedidos, "n_cuit");
    // Blank VAT fields leave the record's reset values in place instead of clearing them.
    if (!Texto(pedidos, "iva_l").empty())
      o.iva_l = Texto(pedidos, "iva_l");
    if (!Texto(pedidos, "iva_d").empty())
      o.iva_d = Texto(pedidos, "iva_d");
    if (!factura) {
      o.telefono_1 = Texto(pedidos, "telefono_1");
      o.telefono_2 = Texto(pedidos, "telefono_2");
    }
  }

  // An invoice always carries the device's number. A delivery note or quotation keeps an empty
  // number, for the engine to assign, unless the header names a series other than the parameter's
  // and sends a number. Example: parameter 30 and header 30 give series 30 and no number. A
  // quotation's series is only returned, not stored in Talonario.
  const int64_t talon_ped = Entero(pedidos, "talon_ped");
  switch (tipo) {
    case TipoDocumento::kFactura:
      v.TipoComprobante = "FAC";
      v.TipoInterno = "FR";
      v.Talonario = talon_ped;
      v.NroComprobante = NumeroDelDispositivo(conn, pedidos);
      return talon_ped;
    case TipoDocumento::kRemito: {
      v.TipoComprobante = "REM";
      v.TipoInterno = "FR";
      v.NroComprobante.clear();
      int64_t serie = param.Value("talonario_remito").ToInt();
      // The header's series replaces the parameter's; only then is its number the device's.
      if (talon_ped > 0 && talon_ped != serie) {
        serie = talon_ped;
        if (!Trim(Texto(pedidos, "n_comp")).empty())
          v.NroComprobante = NumeroDelDispositivo(conn, pedidos);
      }
      v.Talonario = serie;
      return serie;
    }
    case TipoDocumento::kCotizacion: {
      v.NroCotizacion.clear();
      int64_t serie = param.Value("talonario_cotizacion").ToInt();
      if (talon_ped > 0 && talon_ped != serie) {
        serie = talon_ped;
        if (!Trim(Texto(pedidos, "n_comp")).empty())
          v.NroCotizacion = NumeroDelDispositivo(conn, pedidos);
      }
      return serie;
    }
  }
  // Reached only by a value outside the three kinds.
  return 0;
}

void LlenarRenglones(TZRConn& conn, TipoDocumento tipo, const std::string& nro_pedido,
                     const std::vector<LineaPedido>& lineas, const TextosDocumento& textos,
                     bool cobra_internos, TComprobanteVentas& v) {
  // When the price list is not found, the VAT and internal-tax inclusion flags keep
  // CondicionesLinea's defaults.
  CondicionesLinea condiciones;
  condiciones.cobra_internos = cobra_internos;
  condiciones.decimales = CurrentDecimalSettings().decimales_tot;
  std::unique_ptr<DataSet> lista =
      conn.AbrirConsulta("select * from gva10 where nro_de_lis = " + N(v.NroLista));
  if (!lista->IsEmpty()) {
    condiciones.incluye_iva = lista->Value("incluy_iva").ToBool();
    condiciones.incluye_internos = lista->Value("incluy_imp").ToBool();
  }
  const bool cotizacion = tipo == TipoDocumento::kCotizacion;
  const std::string t_comp = tipo == TipoDocumento::kFactura ? "FAC" : "REM";
  // Each code is read once per document. A nullopt is cached too, so an unknown article repeated
  // on several lines costs one query.
  std::map<std::string, std::optional<ArticuloDocumento>> articulos;
  sales::Totales totales;
  // renglon numbers the engine's lines and is separate from l.n_renglon, which keys texts and
  // error messages. A skipped line consumes no number.
  int64_t renglon = 1;
  for (const LineaPedido& l : lineas) {
    auto [leido, nuevo] = articulos.try_emplace(l.cod_articu);
    if (nuevo)
      leido->second = LeerArticulo(conn, l.cod_articu);
    if (!leido->second)
      continue;
    const ArticuloDocumento& a = *leido->second;
    sales::RenglonVenta r;
    r.renglon = renglon;
    r.cod_articu = l.cod_articu;
    r.descripcio = a.descripcio;
    r.equivalencia = a.equivale_v;
    r.cantidad = l.cant_pedid;
    r.bonificacion = l.descuento;
    ImportesLineaDocumento importes;
    // A DecimalError becomes an ErrorPedido naming the device's line and article, which fails the
    // whole document.
    try {
      importes = cotizacion
                     ? ImportesLineaCotizacion(condiciones, a.impuestos, l.cant_pedid, l.precio,
                                               l.descuento)
                     : ImportesLineaFactura(condiciones, a.impuestos, l.cant_pedid, l.precio);
    } catch (const DecimalError& error) {
      throw ErrorPedido("Importe fuera de rango en el renglón " + N(l.n_renglon) + " (" +
                        l.cod_articu + "): " + error.what());
    }
    // A quotation keeps the sent price and adds only its VAT and internal totals, with no tax
    // table rows. Invoices and delivery notes add one tax row per rate through SumarImpuesto, and
    // an internal-tax row only when it is non-zero.
    if (cotizacion) {
      r.precio_net = l.precio;
      totales.Sumar(sales::Total::kIva, importes.iva);
      totales.Sumar(sales::Total::kInterno, importes.interno);
    } else {
      r.precio_net = importes.neto_unitario;
      r.precio_pan = importes.importe;
      r.imp_neto_p = importes.neto_unitario;
      r.total = importes.importe;
      r.IVA = a.impuestos.porc_iva;
      r.importe_gravado = importes.neto_unitario;
      sales::SumarImpuesto(v.TablaImpuestos, totales, sales::Total::kIva,
                           {"", a.impuestos.cod_iva, a.impuestos.porc_iva, importes.iva,
                            importes.importe, "", "IV", Decimal()});
      if (!importes.interno.IsZero()) {
        sales::SumarImpuesto(v.TablaImpuestos, totales, sales::Total::kInterno,
                             {"", a.impuestos.cod_ii, a.impuestos.porc_ii, importes.interno,
                              importes.importe, "", "II", Decimal()});
      }
    }
    // Every line's net amount is in the taxed net total, exempt lines too.
    totales.Sumar(sales::Total::kGravado, importes.importe);
    v.RenglonesVenta.Agregar(std::move(r));

    if (!cotizacion) {
      auto texto = textos.find(ClaveTextoDocumento(t_comp, nro_pedido, l.n_renglon));
      if (texto != textos.end()) {
        // Only the first text is used, and only when desc_adic differs from desc. Example from the
        // test: an article at 2 with a text puts the text at 3 and the next article at 4.
        if (tipo == TipoDocumento::kFactura) {
          // An invoice's text is a line of its own (the engine numbers it renglon + 1), so it
          // takes the next line number.
          const TextoDocumento& t = texto->second.front();
          if (t.desc != t.desc_adic) {
            v.TextosRenglon.Agregar({renglon, 1, a.descripcio, t.desc_adic});
            ++renglon;
          }
        } else {
          // Delivery notes attach every text to the article's own line number without consuming
          // numbers.
          for (const TextoDocumento& t : texto->second)
            v.TextosRenglon.Agregar({renglon, 1, a.descripcio, t.desc_adic});
        }
      }
    }
    ++renglon;
  }
  sales::AplicarTotales(totales, v);
  // Internal taxes count in the document's total and in their tax row; the header's IMPORTE_IN
  // is the ERP's interest amount, which these documents do not carry.
  v.IMPORTE_IN = Decimal();
}

void CopiarRegistro(const TComprobanteVentas& o, TComprobanteVentas& d) {
  // The destination is reset first because Agregar appends, so earlier lines, texts and taxes
  // would otherwise add up. Fields not named below stay as Inicializar leaves them.
  d.Inicializar();
  d.Talonario = o.Talonario;
  d.CodCliente = o.CodCliente;
  d.RazonSocial = o.RazonSocial;
  d.Cuit = o.Cuit;
  d.TipoComprobante = o.TipoComprobante;
  d.NroComprobante = o.NroComprobante;
  d.TipoInterno = o.TipoInterno;
  d.FechaComprobante = o.FechaComprobante;
  d.FechaVigencia = o.FechaVigencia;
  d.CondVenta = o.CondVenta;
  d.NroLista = o.NroLista;
  d.CodVendedor = o.CodVendedor;
  d.NombreVendedor = o.NombreVendedor;
  d.CodTransporte = o.CodTransporte;
  d.CodDeposito = o.CodDeposito;
  d.TipoAsiento = o.TipoAsiento;
  d.PORC_BONIF = o.PORC_BONIF;
  d.IMPORTE_BO = o.IMPORTE_BO;
  d.IMPORTE_FL = o.IMPORTE_FL;
  d.IMPORTE_IN = o.IMPORTE_IN;
  d.PORC_FLE = o.PORC_FLE;
  d.PORC_INT = o.PORC_INT;
  d.IMPORTE_GR = o.IMPORTE_GR;
  d.IMPORTE_IV = o.IMPORTE_IV;
  d.IMPORTE_EX = o.IMPORTE_EX;
  d.IMPORTE = o.IMPORTE;
  d.NroCotizacion = o.NroCotizacion;
  d.Observacion = o.Observacion;
  d.Leyendas = o.Leyendas;
  for (const sales::RenglonVenta& r : o.RenglonesVenta)
    d.RenglonesVenta.Agregar(r);
  for (const sales::TextoRenglon& t : o.TextosRenglon)
    d.TextosRenglon.Agregar(t);
  for (const sales::RenglonImpuesto& t : o.TablaImpuestos)
    d.TablaImpuestos.Agregar(t);
  d.ClienteOcasional = o.ClienteOcasional;
}

}  // namespace mg
