/*
 * Turns an uploaded order into working values and prepares it for writing in the target ERP
 * database. The payload rows become plain structs: the lines grouped by order number, the line
 * texts keyed by ClaveTexto, the header, and the occasional customer. The header is then completed
 * from the ERP: its series, the customer's settings, and the category that later picks the invoice
 * series. Amounts are computed per database with each distinct article read only once. The ids are
 * read before the order's transaction; the series lock and the final number are taken inside it.
 * Refusals are raised as ErrorPedido, and failing statements are raised by the connection's strict
 * reads.
 */
#include "posting/pedido_datos.h"

#include <algorithm>
#include <set>

#include "common/db/erp_lookups.h"
#include "common/decimal_settings.h"
#include "common/series_codec.h"
#include "common/text.h"
#include "common/utils.h"
#include "posting/percepciones_pedido.h"
#include "posting/tzr_comprobante.h"
#include "sales/numeracion.h"
#include "sales/stock_comprometido.h"

namespace mg {

namespace {

// Helpers for building the SQL texts below: Q quotes a literal through QuotedStr, and N writes an
// integer in decimal.
std::string Q(std::string_view texto) { return QuotedStr(texto); }
std::string N(int64_t numero) { return std::to_string(numero); }

// Whether the series `talonario` of document type `comprob` lets the device type its numbers
// (edita = 1) or is numbered by the server (edita = 0).
bool SerieDe(TZRConn& conn, const char* comprob, int edita, int64_t talonario) {
  // Any count above zero counts as yes, so duplicated series rows give the same answer.
  return conn.LeerEnteroEstricto("select count(*) as TT  from gva43  where comprob = '" +
                                 std::string(comprob) + "' and edita_nro = " + N(edita) +
                                 " and talonario = " + N(talonario)) > 0;
}

// The device's typed number, normalised; refused when it is no document number.
std::string NumeroTipeado(TZRConn& conn, const std::string& n_comp) {
  // The shape is checked first, so a malformed number is refused with the system's text instead of
  // being normalised.
  if (!NumeroTipeadoValido(n_comp))
    throw ErrorPedido("Número de Pedido Inválido");
  return NormalizarNumero(conn, n_comp);
}

ArticuloPedido LeerArticulo(TZRConn& conn, const std::string& codigo) {
  // Left joins keep the article row when a rate is missing; IsNull then gives 0 for the percentage
  // and an empty description.
  std::unique_ptr<DataSet> filas = conn.AbrirConsulta(
      " select sta11.cod_articu, sta11.descripcio, sta11.desc_adic, sta11.cod_iva, sta11.cod_ii,"
      " sta11.impuesto_i, sta11.equivale_v, id_medida_stock, id_medida_ventas, "
      " porc_iva = IsNull(iva.porcentaje,0), porc_ii = IsNull(ii.porcentaje,0),"
      " desc_iva = IsNull(iva.descripcio,''), desc_ii = IsNull(ii.descripcio,''),"
      " sta11.perfil, sta11.id_sta11, sta11.id_medida_stock_2, sta11.equivalencia_stock_2"
      " from sta11  left join gva41 iva on iva.cod_alicuo = sta11.cod_iva "
      " left join gva41 ii on ii.cod_alicuo = sta11.cod_ii where sta11.cod_articu = " +
      Q(codigo));
  ArticuloPedido a;
  // Zero rows or more than one return the defaults with encontrado false; no exception is raised.
  if (filas->RecordCount() != 1)
    return a;
  a.encontrado = true;
  a.descripcio = filas->Value("descripcio").ToText();
  a.id_sta11 = filas->Value("id_sta11").ToInt();
  a.id_medida_stock = filas->Value("id_medida_stock").ToInt();
  a.id_medida_ventas = filas->Value("id_medida_ventas").ToInt();
  a.id_medida_stock_2 = filas->Value("id_medida_stock_2").ToInt();
  a.equivalencia_stock_2 = filas->Value("equivalencia_stock_2").ToDecimal();
  const std::string perfil = Trim(filas->Value("perfil").ToText());
  // Only profiles A and V get impuestos. Any other profile leaves the article found but without
  // rates.
  if (perfil == "A" || perfil == "V") {
    // The rate's description defaults to "0" when the ERP has none, as the ERP writes it.
    auto descripcion = [](const Variant& v) {
      std::string texto = v.ToText();
      return texto.empty() ? std::string("0") : texto;
    };
    a.impuestos = ArticuloImpuestos{
        int(filas->Value("cod_iva").ToInt()),   filas->Value("porc_iva").ToDecimal(),
        int(filas->Value("cod_ii").ToInt()),    filas->Value("porc_ii").ToDecimal(),
        filas->Value("impuesto_i").ToDecimal(), descripcion(filas->Value("desc_iva")),
        descripcion(filas->Value("desc_ii"))};
  }
  return a;
}

}  // namespace

// FieldIndex is negative for a missing column, so a column the device left out reads as empty
// text. Entero and Numero below give 0 and a default Decimal the same way.
std::string Texto(const DataSet& datos, std::string_view columna) {
  const int i = datos.FieldIndex(columna);
  return i < 0 ? std::string() : datos.Value(size_t(i)).ToText();
}

int64_t Entero(const DataSet& datos, std::string_view columna) {
  const int i = datos.FieldIndex(columna);
  return i < 0 ? 0 : datos.Value(size_t(i)).ToInt();
}

Decimal Numero(const DataSet& datos, std::string_view columna) {
  const int i = datos.FieldIndex(columna);
  return i < 0 ? Decimal() : datos.Value(size_t(i)).ToDecimal();
}

// The newline separates the two parts, so ("A1", 12) gives "A1\n12" and ("A11", 2) gives "A11\n2",
// and the two never collide.
std::string ClaveTexto(const std::string& nro_pedido, int64_t n_renglon) {
  return nro_pedido + "\n" + N(n_renglon);
}

// Walks the whole dataset from First, so the Renglones cursor moves. fila keeps each row's RecNo
// so that EscribirImportesRenglones can return to it. Lines of one order need not be contiguous in
// the dataset.
std::map<std::string, std::vector<LineaPedido>> LeerLineas(DataSet& renglones) {
  std::map<std::string, std::vector<LineaPedido>> lineas;
  for (renglones.First(); !renglones.Eof(); renglones.Next()) {
    LineaPedido l;
    l.fila = renglones.RecNo();
    l.n_renglon = Entero(renglones, "n_renglon");
    l.cod_articu = Texto(renglones, "cod_articu");
    l.cant_pedid = Numero(renglones, "cant_pedid");
    l.precio = Numero(renglones, "precio");
    l.descuento = Numero(renglones, "descuento");
    l.can_equi_v = Numero(renglones, "can_equi_v");
    l.unidad_medida = Texto(renglones, "unidad_medida_seleccionada");
    l.cod_articu_kit = Texto(renglones, "cod_articu_kit");
    l.rengl_padr = Entero(renglones, "rengl_padr");
    lineas[Texto(renglones, "nro_pedido")].push_back(std::move(l));
  }
  return lineas;
}

std::map<std::string, std::string> LeerTextos(DataSet& textos) {
  std::map<std::string, std::string> resultado;
  for (textos.First(); !textos.Eof(); textos.Next()) {
    // Only texts of type PED are kept. The key uses the text's n_comp, which EscribirPedido
    // matches against the header's nro_pedido.
    if (Texto(textos, "t_comp") != "PED")
      continue;
    // The first text of a line is the one the ERP gets.
    resultado.emplace(ClaveTexto(Texto(textos, "n_comp"), Entero(textos, "n_renglon")),
                      Texto(textos, "desc_adic"));
  }
  return resultado;
}

// Device values override the parameter defaults one by one. List 0 falls back to nro_de_lis, and
// an empty carrier or branch falls back to the parameter's. comp_stk can only switch stock
// commitment on when the parameter leaves it off.
CabeceraPedido LeerCabecera(const DataSet& p, const DataSet& param, Decimal cotizacion) {
  CabeceraPedido c;
  c.nro_pedido = Texto(p, "nro_pedido");
  c.cod_client = Texto(p, "cod_client");
  c.vendedor = Texto(p, "cod_vended");
  const Variant& fecha = p.Value("fecha_pedi");
  const DateTime* dia = fecha.AsDateTimePtr();
  // A value that is no DateTime, or a year before 1800, is refused. The time of day is dropped;
  // the hour travels separately in hora.
  if (!dia || dia->Parts().year < 1800)
    throw ErrorPedido("Fecha de Pedido Inválida: '" + fecha.ToText() + "'");
  c.fecha = dia->DateOnly();
  c.hora = Texto(p, "hora");
  c.cond_vta = Entero(p, "cond_vta");
  c.lista = Entero(p, "n_lista");
  if (c.lista == 0)
    c.lista = param.Value("nro_de_lis").ToInt();
  c.porc_desc = Numero(p, "porc_desc");
  c.total_dispositivo = Numero(p, "total_pedi");
  c.cotizacion = cotizacion;
  c.transporte = param.Value("cod_transp").ToText();
  if (!Texto(p, "cod_transp").empty())
    c.transporte = Texto(p, "cod_transp");
  c.deposito = param.Value("cod_deposi").ToText();
  if (!Texto(p, "cod_sucurs").empty())
    c.deposito = Texto(p, "cod_sucurs");
  c.compromete_stock = param.Value("compromete_stock").ToBool();
  if (!c.compromete_stock && p.FieldIndex("comp_stk") >= 0)
    c.compromete_stock = p.Value("comp_stk").ToBool();
  // The legends are read only when leyenda_1 exists; otherwise c.leyendas keeps its defaults.
  c.con_leyendas = p.FieldIndex("leyenda_1") >= 0;
  if (c.con_leyendas) {
    for (size_t i = 0; i < c.leyendas.size(); ++i)
      c.leyendas[i] = Texto(p, "leyenda_" + N(int64_t(i) + 1));
  }
  // The parameter's series is the default here; ElegirSerie chooses among the device's series, the
  // seller's and this one.
  c.serie_pedido = param.Value("talonario_pedido").ToInt();
  return c;
}

// Every field uses the missing-column-safe readers, so an upload without these columns gives empty
// values instead of an error.
ClienteOcasionalPedido LeerClienteOcasional(const DataSet& p) {
  ClienteOcasionalPedido o;
  o.razon_soci = Texto(p, "razon_soci");
  o.domicilio = Texto(p, "domicilio");
  o.c_postal = Texto(p, "c_postal");
  o.localidad = Texto(p, "localidad");
  o.cod_provin = Texto(p, "cod_provin");
  o.e_mail = Texto(p, "e_mail");
  o.tipo_doc = Entero(p, "tipo_doc");
  o.n_cuit = Texto(p, "n_cuit");
  o.iva_d = Texto(p, "iva_d");
  o.iva_l = Texto(p, "iva_l");
  o.telefono_1 = Texto(p, "telefono_1");
  o.telefono_2 = Texto(p, "telefono_2");
  return o;
}

// Worked example: a typed n_comp in editable series 5 is normalised and looked up in gva21. A hit
// returns nullopt; otherwise 5 is returned.
std::optional<int64_t> ElegirSerie(TZRConn& conn, const DataSet& pedidos, const DataSet& param,
                                   DataSet& vendedores, const std::string& vendedor) {
  const int64_t talon_ped = Entero(pedidos, "talon_ped");
  const std::string n_comp = Texto(pedidos, "n_comp");
  // A number typed into a series that is not editable is ignored, and the series is chosen as if
  // nothing was typed.
  if (!n_comp.empty() && SerieDe(conn, "PED", 1, talon_ped)) {
    const std::string numero = NumeroTipeado(conn, n_comp);
    if (conn.LeerEnteroEstricto("select count(*) as TT from gva21 where TALON_PED = " +
                                N(talon_ped) + "  and nro_pedido = " + Q(numero)) != 0) {
      return std::nullopt;
    }
    return talon_ped;
  }
  // The scan moves the Vendedores cursor. The seller's first matching row decides, and break stops
  // even when its series is not numbered by the server.
  for (vendedores.First(); !vendedores.Eof(); vendedores.Next()) {
    if (Texto(vendedores, "cod_vended") != vendedor)
      continue;
    const int64_t propia = Entero(vendedores, "talonario_comp");
    if (SerieDe(conn, "PED", 0, propia))
      return propia;
    break;
  }
  // An unknown seller, or a seller without a server-numbered series, ends here.
  return param.Value("talonario_pedido").ToInt();
}

std::optional<bool> AplicarCliente(TZRConn& conn, const DataSet& param, CabeceraPedido& c) {
  std::unique_ptr<DataSet> cliente = conn.AbrirConsulta(
      "select *, categoria = ( case when ( iva_d = 'S' and iva_l = 'S' ) or ( iva_d = 'S' and "
      "iva_l = 'M' ) then 'A' else 'B' end ) from gva14  where cod_client = " +
      Q(c.cod_client));
  if (cliente->RecordCount() != 1)
    return std::nullopt;
  // A non-blank carrier of the customer replaces both the device's and the parameter's.
  if (const std::string transporte = Trim(cliente->Value("cod_transp").ToText());
      !transporte.empty())
    c.transporte = transporte;
  // The customer's condition applies only when it is positive and condicion_venta_cliente is on.
  if (const int64_t cond = cliente->Value("cond_vta").ToInt();
      cond > 0 && param.Value("condicion_venta_cliente").ToBool()) {
    c.cond_vta = cond;
  }
  if (const int64_t lista = cliente->Value("nro_lista").ToInt();
      lista > 0 && param.Value("lista_precio_cliente").ToBool() && c.lista == 0) {
    c.lista = lista;
  }
  const bool con_cuit = !Trim(cliente->Value("cuit").ToText()).empty();
  // A customer without a CUIT gets category C, whatever the query computed; LeerDatosCabecera then
  // picks talonario_c for it.
  c.categoria = con_cuit ? cliente->Value("categoria").ToText() : "C";
  // The customer's discount is used only when the device sent none.
  if (const Decimal descuento = cliente->Value("porc_desc").ToDecimal();
      descuento > Decimal() && c.porc_desc.IsZero()) {
    c.porc_desc = descuento;
  }
  return con_cuit;
}

CalculoPedido CalcularPedidoEnBase(TZRConn& conn, const CabeceraPedido& cabecera,
                                   const std::vector<LineaPedido>& lineas) {
  CalculoPedido calculo;
  // A version of zero or below means it could not be read. The version also decides below whether
  // perceptions are read at all.
  calculo.version = VersionModulo(conn, "GVA");
  if (calculo.version <= 0)
    throw ErrorPedido("No se pudo leer la versión del ERP en la base " + conn.BaseDatos);
  calculo.decimales = CurrentDecimalSettings().decimales_tot;
  DatosPedido datos;
  datos.decimales = calculo.decimales;
  datos.porc_desc = cabecera.porc_desc;
  std::unique_ptr<DataSet> lista =
      conn.AbrirConsulta("select * from gva10 where nro_de_lis = " + N(cabecera.lista));
  // An unknown price list leaves incluye_iva and incluye_internos at their DatosPedido defaults.
  if (!lista->IsEmpty()) {
    datos.incluye_iva = lista->Value("incluy_iva").ToBool();
    datos.incluye_internos = lista->Value("incluy_imp").ToBool();
  }
  // The delivery address id is read strictly, and the perceptions below are read for that address.
  calculo.id_direccion_entrega = conn.LeerEnteroEstricto(
      "select ID_DIRECCION_ENTREGA from DIRECCION_ENTREGA where cod_cliente = " +
      Q(cabecera.cod_client));
  if (calculo.version > kVersionColumnasNuevas) {
    datos.percepciones = LeerPercepciones(conn, cabecera.cod_client, calculo.id_direccion_entrega);
  }
  // Both maps cache per article code. With lines A, B, A, two articles are read, and the third
  // line reuses the first.
  std::map<std::string, ArticuloPedido> articulos;
  std::map<std::string, std::vector<int>> clases;
  for (const LineaPedido& linea : lineas) {
    auto [articulo, nuevo] = articulos.try_emplace(linea.cod_articu);
    if (nuevo) {
      articulo->second = LeerArticulo(conn, linea.cod_articu);
      // Read here, before the order's transaction, instead of line by line under its write lock.
      if (cabecera.compromete_stock)
        articulo->second.usa_stock = UsaStock(conn, linea.cod_articu);
    }
    // Pushed for every line, repeats included, which keeps calculo.articulos index-aligned with
    // lineas; EscribirPedido relies on that.
    calculo.articulos.push_back(articulo->second);
    RenglonPedido renglon{
        linea.cant_pedid, linea.precio, linea.descuento, articulo->second.impuestos, {}};
    if (renglon.articulo && datos.percepciones) {
      auto [cuenta, sin_leer] = clases.try_emplace(linea.cod_articu);
      if (sin_leer) {
        // Counts are read once per code, in the order of datos.percepciones, so each count sits at
        // its perception's index.
        for (const PercepcionCliente& p : *datos.percepciones)
          cuenta->second.push_back(ContarClasesPercepcion(conn, linea.cod_articu, p));
      }
      renglon.clases_percepcion = cuenta->second;
    }
    datos.renglones.push_back(std::move(renglon));
  }
  calculo.resultado = CalcularPedido(datos);
  return calculo;
}

bool ExistePedido(TZRConn& conn, const CabeceraPedido& c, Decimal total_gravado) {
  // nolock keeps this check from waiting on other postings' locks. Two totals are accepted because
  // the stored total_pedi may be the device's total or the taxed net total computed here.
  return conn.LeerEnteroEstricto(
             "select count(*) as TT from gva21 with (nolock) where cod_client = " +
             Q(c.cod_client) + "  and cod_vended = " + Q(c.vendedor) + "  and fecha_pedi = " +
             FechaSQLCorta(Variant(c.fecha)) + "  and TALON_PED = " + N(c.serie_pedido) +
             "  and ( total_pedi = " + NumeroSQL(c.total_dispositivo) + "   or total_pedi = " +
             NumeroSQL(total_gravado) + " )  and LEYENDA_2 = " + Q(LeyendaDos(c))) > 0;
}

namespace {

void LeerIds(TZRConn& conn, const DataSet& param, const CabeceraPedido& c, DatosCabecera& d) {
  // Each id comes from a strict scalar read. Lookups with nothing to search for (occasional
  // customer "000000", no carrier, no branch, no invoice series) are skipped, leaving that field
  // of `d` untouched.
  d.tipo_asiento = param.Value("tipo_asiento").ToText();
  d.id_asiento_modelo = conn.LeerEnteroEstricto(
      "select id_asiento_modelo_gv from ASIENTO_MODELO_GV where cod_asiento_modelo_gv = " +
      Q(d.tipo_asiento));
  const std::string perfil = param.Value("cod_perfil").ToText();
  // The profile's model is used only when the tipo_asiento lookup gives 0 and a profile is
  // configured.
  if (d.id_asiento_modelo == 0 && !perfil.empty()) {
    d.id_asiento_modelo = conn.LeerEnteroEstricto(
        "select ID_ASIENTO_MODELO_GV from GVA51 where COD_PERFIL = " + Q(perfil));
  }
  d.id_gva01 =
      conn.LeerEnteroEstricto("select ID_GVA01 from GVA01 where cond_vta = " + N(c.cond_vta));
  d.id_gva10 =
      conn.LeerEnteroEstricto("select ID_GVA10 from GVA10 where nro_de_lis = " + N(c.lista));
  if (c.cod_client != "000000") {
    d.id_gva14 =
        conn.LeerEnteroEstricto("select ID_GVA14 from GVA14 where cod_client = " + Q(c.cod_client));
  }
  d.id_gva23 =
      conn.LeerEnteroEstricto("select ID_GVA23 from GVA23 where cod_vended = " + Q(c.vendedor));
  if (!c.transporte.empty()) {
    d.id_gva24 =
        conn.LeerEnteroEstricto("select ID_GVA24 from GVA24 where cod_transp = " + Q(c.transporte));
  }
  d.id_gva43_talon_ped =
      conn.LeerEnteroEstricto("select ID_GVA43 from GVA43 where talonario = " + N(c.serie_pedido));
  // The currency and the invoice series ids are read only for ERP versions after
  // kVersionColumnasNuevas.
  if (d.version > kVersionColumnasNuevas) {
    d.id_moneda =
        conn.LeerEnteroEstricto("select id_moneda from moneda where tipo_moneda = 'Corriente' ");
    if (c.serie_factura > 0) {
      d.id_gva43_factura = conn.LeerEnteroEstricto("select ID_GVA43 from GVA43 where talonario = " +
                                                   N(c.serie_factura));
    }
  }
  if (!c.deposito.empty()) {
    d.id_sta22 =
        conn.LeerEnteroEstricto("select ID_STA22 from STA22 where cod_sucurs = " + Q(c.deposito));
  }
}

}  // namespace

DatosCabecera LeerDatosCabecera(TZRConn& conn, const DataSet& param, CabeceraPedido& c,
                                int64_t version) {
  // The seller is checked first, so an unknown seller is refused before any other read.
  if (conn.LeerEnteroEstricto("select count(*) as TT from gva23 where cod_vended = " +
                              Q(c.vendedor)) == 0) {
    throw ErrorPedido("Código Vendedor Inválido");
  }
  DatosCabecera d;
  d.version = version;
  std::unique_ptr<DataSet> aprobacion =
      conn.AbrirConsulta("select top 1 aprueba_pe, aprue_cant, aprue_cond, aprue_prec from gva16");
  // Without exactly one gva16 row, all four approval flags keep their defaults. The columns are
  // read by position, in the select's order.
  if (aprobacion->RecordCount() == 1) {
    d.aprueba = aprobacion->Value(size_t(0)).ToBool();
    d.aprue_cant = aprobacion->Value(size_t(1)).ToBool();
    d.aprue_cond = aprobacion->Value(size_t(2)).ToBool();
    d.aprue_prec = aprobacion->Value(size_t(3)).ToBool();
  }
  // The category set by AplicarCliente picks the series: A gives talonario_a, B gives talonario_b,
  // and any other gives talonario_c. This must come before LeerIds, which reads the id of
  // serie_factura.
  c.serie_factura = param
                        .Value(c.categoria == "A"   ? "talonario_a"
                               : c.categoria == "B" ? "talonario_b"
                                                    : "talonario_c")
                        .ToInt();
  LeerIds(conn, param, c, d);
  if (version > kVersionColumnasNuevas)
    d.procedimiento_ids = conn.ExisteProcedimiento("P_ProviderId_Serializable");
  return d;
}

void NumerarPedido(TZRConn& conn, const DataSet& pedidos, const CabeceraPedido& c,
                   DatosCabecera& d) {
  // The series row is locked before the number is decided, also for a typed number: two
  // postings of one series wait for each other here.
  std::unique_ptr<DataSet> serie = conn.AbrirConsulta(
      "select proximo, tipo, sucursal from gva43 WITH (UPDLOCK, ROWLOCK, HOLDLOCK, INDEX(IX_0)) "
      "where talonario=" +
      N(c.serie_pedido));
  // Without exactly one series row the order is refused, and no number is decided.
  if (serie->RecordCount() != 1)
    throw ErrorPedido("Talonario Pedido Inválido");
  const std::string n_comp = Texto(pedidos, "n_comp");
  if (!n_comp.empty() && SerieDe(conn, "PED", 1, c.serie_pedido)) {
    d.numero = NumeroTipeado(conn, n_comp);
    // The sequence is the last 8 characters of the normalised number; a number ending in 00001234
    // gives 1234.
    d.secuencia = AEntero(Variant(d.numero.substr(d.numero.size() - 8)));
  } else {
    // Otherwise the sequence is decoded from proximo, and the number is built from the series'
    // type and branch.
    d.secuencia = DesencriptarNumero(serie->Value("proximo").ToText());
    d.numero = ArmarNumero(conn, serie->Value("tipo").ToText(), serie->Value("sucursal").ToInt(),
                           d.secuencia);
  }
  if (d.secuencia <= 0)
    throw ErrorPedido("Número de Pedido Inválido");
  // This repeats the check of ElegirSerie, now under the series lock. The earlier check ran
  // without the lock, and another posting could have used the number since.
  if (conn.LeerEnteroEstricto("select count(*) as TT from gva21 where TALON_PED = " +
                              N(c.serie_pedido) + "  and nro_pedido = " + Q(d.numero)) > 0) {
    throw ErrorPedido("Número de Pedido Inválido");
  }
}

}  // namespace mg
