/*
 * Builds the SQL text that each synchronisation path runs against the ERP tables, as plain string
 * assembly with no database access. EndpointStatement sends a path either to a builder that reads
 * the server data object and the seller code, or to a fixed text in kFixedPaths. PriceListText
 * combines the seller's lists with customer list values passed in by the caller into L.
 * ArticleFilter or PriceFilter then turns L into the conditions of the article, kit, price and
 * stock statements. Every optional piece carries its own leading blanks, so leaving one out still
 * gives a well-formed statement.
 */
#include "server/data/endpoint_sql.h"

#include <algorithm>

#include "common/text.h"

namespace mg {
namespace {

// Conditions of the article filter and the article statements on promotions that are in force.
constexpr std::string_view kPromoEnVigencia =
    "  and CAST( GETDATE() AS Date ) >= sta11.promodesde"
    "  and ( CAST( GETDATE() AS Date ) <= sta11.promohasta or sta11.promohasta <= '19000101' )";

// Reserves the summed length once, then appends. Pieces may be literals, views or temporary
// strings, and all of them stay alive until the call returns.
std::string Join(std::initializer_list<std::string_view> pieces) {
  std::string out;
  size_t size = 0;
  for (std::string_view p : pieces)
    size += p.size();
  out.reserve(size);
  for (std::string_view p : pieces)
    out += p;
  return out;
}

// Only the exact text "1" turns on the seller restriction. "0", an empty text or any other value
// leaves it off.
bool ClienteVendedor(const JsonObject& datos) { return datos.Text("cliente_vendedor") == "1"; }

std::string VendedoresStatement() {
  return "select cod_vended, nombre_ven  from gva23  where inhabilita = 0  order by cod_vended";
}

std::string CuentaCorrienteStatement(const JsonObject& datos, std::string_view usuario) {
  std::string sql =
      "select cod_client, t_comp, n_comp, estado, fecha_emis, fecha_vto, importe, importe_vt, "
      "saldo from v_ctacte_movil";
  // With the seller option, only that seller's movements are read: usuario O'Brien gives where
  // cod_vended = 'O''Brien'. Without it, the whole view is read.
  if (ClienteVendedor(datos))
    sql += "  where cod_vended = " + QuotedStr(usuario);
  sql += " order by cod_client";
  return sql;
}

// Kit rows of promotional articles (promo_menu 'P') whose promotion is in force today, narrowed by
// the article filter when L is not empty.
std::string ArticulosKitStatement(std::string_view price_lists) {
  return Join(
      {"select sta03.cantidad, sta03.cod_articu, sta03.cod_insumo, sta03.orden  from "
       "sta03   inner join sta11 on sta03.cod_articu = sta11.cod_articu where sta11.perfil "
       "in ('V', 'A')  and sta11.usa_esc in ('N', 'S')  and IsNull(sta11.descripcio,'') "
       "<> ''  and IsNull(sta11.promo_menu,'') = 'P'",
       kPromoEnVigencia, ArticleFilter(price_lists),
       " order by sta03.cod_articu, sta03.cod_insumo"});
}

// Narrowed by PriceFilter rather than ArticleFilter, so with an empty L the statement can still
// fall back to lista_precio alone.
std::string PreciosStatement(const JsonObject& datos, std::string_view price_lists) {
  return Join(
      {"select gva17.cod_articu, gva17.nro_de_lis, gva17.precio  from gva17   inner join "
       "sta11 on gva17.cod_articu = sta11.cod_articu where gva17.precio > 0  and "
       "sta11.perfil in ('V', 'A')  and sta11.usa_esc in ('N', 'S')  and "
       "IsNull(sta11.descripcio,'') <> ''",
       PriceFilter(datos, price_lists), " order by gva17.cod_articu, gva17.nro_de_lis"});
}

// Stock rows with a positive amount in either unit, for the articles ArticleFilter admits. With an
// empty L, every article with stock is kept.
std::string SaldosStockStatement(std::string_view price_lists) {
  return Join(
      {"select sta19.cod_articu, sta19.cod_deposi, sta19.cant_stock, sta19.cant_stock_2 "
       "from sta19   inner join sta11 on sta11.cod_articu = sta19.cod_articu where ( "
       "IsNull(sta19.cant_stock,0) > 0 or IsNull(sta19.cant_stock_2,0) > 0 ) ",
       ArticleFilter(price_lists), " order by sta19.cod_articu, sta19.cod_deposi"});
}

// A field of an ERP table named by a parameter ("gva14." + name), or the empty text literal when
// the parameter is empty.
std::string FieldOrEmpty(std::string_view table, const std::string& field) {
  // A name that is empty or only blanks selects the literal '' instead, so the column still exists
  // in the result. A non-blank name is used untrimmed: "ca_dias_ctacte" gives
  // gva14.ca_dias_ctacte.
  if (Trim(field).empty())
    return "''";
  return std::string(table) + "." + field;
}

struct FixedPath {
  std::string_view path;
  std::string_view sql;
};

// Texts returned verbatim by EndpointStatement. Each path here also appears in EndpointPaths; a
// path listed here but not there would have a statement yet fail IsEndpointPath.
constexpr FixedPath kFixedPaths[] = {
    {"/listas_precios",
     "select decimales, nro_de_lis, nombre_lis, incluy_iva, incluy_imp, mon_cte  from gva10  "
     "where habilitada = 1 order by nro_de_lis"},
    {"/condicion_ventas",
     "select distinct cond_vta, desc_cond, contado from gva01 order by cond_vta"},
    {"/renglon_condicion_venta",
     "select cond_vta, n_renglon, a_vencer, cant_cuota, cant_dias, dia_mes, fecha_fija, forma, "
     "porc_int, porc_monto, tipo_vencimiento, alternativa_1, recargo_descuento_1, alternativa_2, "
     "recargo_descuento_2 from renglon_condicion_venta order by cond_vta, n_renglon"},
    {"/familia_grupos", "select cod_agr, nom_agr from sta29 order by cod_agr"},
    {"/transportes", "select cod_transp, nombre_tra, porc_recar from gva24 order by cod_transp"},
    {"/depositos",
     "select cod_sucurs, nombre_suc from sta22 where inhabilita = 0 order by cod_sucurs"},
    {"/provincias", "select cod_provin, nombre_pro from gva18 order by cod_provin"},
    {"/zonas", "select cod_zona, nombre_zon from gva05 order by cod_zona"},
};

}  // namespace

const std::vector<std::string_view>& EndpointPaths() {
  // Function-local static, built once on first call. Its 17 entries are the nine paths that have
  // builders in EndpointStatement plus the eight in kFixedPaths.
  static const std::vector<std::string_view> kPaths = {
      "/vendedores",     "/clientes",         "/cuenta_corriente",
      "/articulos",      "/articulos_kit",    "/precios",
      "/listas_precios", "/condicion_ventas", "/renglon_condicion_venta",
      "/familia_grupos", "/transportes",      "/depositos",
      "/perfil_ventas",  "/provincias",       "/zonas",
      "/saldos_stock",   "/talonarios"};
  return kPaths;
}

bool IsEndpointPath(std::string_view path) {
  const auto& paths = EndpointPaths();
  // The comparison is exact and case-sensitive, so "/VENDEDORES" or "/clientes " with a trailing
  // blank is not an endpoint.
  return std::find(paths.begin(), paths.end(), path) != paths.end();
}

// These four are the only builders that read price_lists; every other builder ignores it.
bool EndpointUsesPriceLists(std::string_view path) {
  return path == "/articulos" || path == "/articulos_kit" || path == "/precios" ||
         path == "/saldos_stock";
}

bool NeedsCustomerPriceLists(const JsonObject& datos) {
  // The number must equal 1 exactly, so 2 does not turn the option on. The seller option alone is
  // also enough.
  return datos.Number("lista_precio_cliente") == 1 || ClienteVendedor(datos);
}

// Each piece starts with blanks and "and", so the result can follow a where clause that already
// holds a condition. With no option set, it is empty.
std::string CustomerFilters(const JsonObject& datos, std::string_view usuario) {
  std::string sql;
  if (ClienteVendedor(datos))
    sql += "  and gva14.cod_vended = " + QuotedStr(usuario);
  // inhabilitado 0 keeps only customers whose fecha_inha is before 19000101. This is the same test
  // that yields 0 in the customer statement's inhabilitado column.
  if (datos.Number("inhabilitado") == 0)
    sql += "  and gva14.fecha_inha < '19000101' ";
  // zonas is inserted verbatim, so it must already be a SQL list of quoted codes such as
  // '01','02'.
  std::string zonas = datos.Text("zonas");
  if (!zonas.empty())
    sql += " and gva14.cod_zona in (" + zonas + ")";
  return sql;
}

std::string CustomerPriceListSql(const JsonObject& datos, std::string_view usuario) {
  // With no filter, the text reads "<> ''  order by" with two blanks, one from each side of the
  // empty filter.
  return "select distinct gva14.nro_lista from gva14 where gva14.cod_client <> '' " +
         CustomerFilters(datos, usuario) + " order by gva14.nro_lista";
}

// Appends each item followed by a comma, then drops the last comma. Duplicates are kept:
// lista_precio 3 and listas "3,5" give "3,3,5".
std::string PriceListText(const JsonObject& datos, const std::vector<std::string>& customer_lists) {
  std::string text;
  int64_t lista_precio = datos.Number("lista_precio");
  if (lista_precio > 0)
    text += std::to_string(lista_precio) + ",";
  // listas is copied as given, so it must itself be a comma list without a trailing comma.
  std::string listas = datos.Text("listas");
  if (!listas.empty())
    text += listas + ",";
  // customer_lists is read only when an option asks for it; otherwise the vector is ignored
  // whatever it holds.
  if (NeedsCustomerPriceLists(datos)) {
    for (const std::string& lista : customer_lists) {
      // A customer without a list (NULL) would leave an empty item, and "in (1,,2)" fails the
      // whole synchronisation.
      if (Trim(lista).empty())
        continue;
      text += lista + ",";
    }
  }
  if (!text.empty())
    text.pop_back();
  return text;
}

std::string ArticleFilter(std::string_view price_lists) {
  // An empty L gives no filter at all, so every article passes rather than none.
  if (price_lists.empty())
    return {};
  // Admits an article that has a price in one of the lists of L, or that is a component
  // (cod_insumo) of a kit whose promotion is in force today. A promohasta at or before 19000101
  // counts as having no end.
  return Join(
      {"  and ( ( sta11.cod_articu in (     select distinct cod_articu    from gva17    "
       "where nro_de_lis in ( ",
       price_lists, " ) ) )", "  or ( sta11.cod_articu in ( ", "       select distinct cod_insumo ",
       "       from sta03", "         inner join sta11 on sta03.cod_articu = sta11.cod_articu",
       "       where IsNull(sta11.promo_menu,'') = 'P' ",
       "        and CAST( GETDATE() AS Date ) >= sta11.promodesde ",
       "        and ( CAST( GETDATE() AS Date ) <= sta11.promohasta or sta11.promohasta "
       "<= '19000101' )",
       "     ) ) )"});
}

std::string PriceFilter(const JsonObject& datos, std::string_view price_lists) {
  // L takes precedence: "3,3,5" gives " and gva17.nro_de_lis in (3,3,5)".
  if (!price_lists.empty())
    return Join({" and gva17.nro_de_lis in (", price_lists, ")"});
  // Reached only with an empty L. A positive lista_precio then limits prices to that one list;
  // otherwise prices of every list are returned.
  int64_t lista_precio = datos.Number("lista_precio");
  if (lista_precio > 0)
    return " and gva17.nro_de_lis = " + std::to_string(lista_precio);
  return {};
}

// Province, country and zone names come through left joins, so a customer with no matching lookup
// row is still listed. saldo_vencido sums, per customer, the pending instalments due by now minus
// their amounts applied in gva07.
std::string CustomerStatement(const JsonObject& datos, std::string_view usuario) {
  return Join(
      {"select gva14.cod_client, cod_vended, gva14.cod_zona, cond_vta, cuit, dir_com, domicilio, "
       "e_mail, grupo_empr, iva_d, iva_l, nom_com,  nro_lista, observacio, porc_desc, razon_soci, "
       "telefono_1, telefono_2, tipo_doc, mon_cte, gva14.observaciones,   localidad, "
       "gva14.cod_provin, nombre_pro = IsNull(gva18.nombre_pro,''), cod_pais = "
       "IsNull(gva18.cod_pais,''), nom_pais = IsNull(gva133.nom_pais,''),  gva14.fecha_inha, "
       "gva14.saldo_cc, gva14.cupo_credi, inhabilitado = case when gva14.fecha_inha < '19000101' "
       "then 0 else 1 end,  gva05.nombre_zon, gva14.bmp, ctacte.saldo_vencido,  dias_ctacte = ",
       FieldOrEmpty("gva14", datos.Text("campo_dias_ctacte")),
       " from gva14",
       "  left join gva18 on gva18.cod_provin = gva14.cod_provin",
       "  left join gva133 on gva18.cod_pais = gva133.cod_pais",
       "  left join gva05 on gva05.cod_zona = gva14.cod_zona",
       "  left join (",
       "    select gva12.cod_client, saldo_vencido = sum(gva46.importe_vt - "
       "IsNull(imp.imputacion,0))",
       "    from gva46",
       "     inner join gva12 on gva12.t_comp = gva46.t_comp and gva12.n_comp = gva46.n_comp",
       "     left join (",
       "       select t_comp, n_comp, fecha_vto, imputacion = sum(import_can)",
       "       from gva07",
       "       group by t_comp, n_comp, fecha_vto ) as imp on imp.t_comp = gva46.t_comp and "
       "imp.n_comp = gva46.n_comp and imp.fecha_vto = gva46.fecha_vto",
       "     where gva46.estado_vto = 'PEN'",
       "      and gva46.fecha_vto <= GetDate()",
       "     group by gva12.cod_client ) as ctacte on ctacte.cod_client = gva14.cod_client",
       " where gva14.cod_client <> '' ",
       CustomerFilters(datos, usuario),
       " order by gva14.cod_client"});
}

// Sellable articles with units, tax rates, photo, stock in one warehouse and an optional second
// unit. unidad_medida_2 goes into "in (...)" verbatim, so it must be a non-empty id list such as
// 3,7 or 0.
std::string ArticleStatement(const JsonObject& datos, std::string_view price_lists) {
  // Quoted once and written twice: as the returned cod_deposi_stock column and as the warehouse of
  // the stock subquery. An empty deposito gives ''.
  const std::string deposito = QuotedStr(datos.Text("deposito"));
  return Join(
      {"select sta11.cod_articu, sta11.descripcio, sta11.desc_adic, sta11.cod_barra, "
       "sta11.sinonimo, unidad_med = MEDIDA.SIGLA_MEDIDA,   foto = STA_ARTICULO_FOTO.foto,    "
       "unidad_ve = MEDIDA_1.SIGLA_MEDIDA, sta11.descuento, porc_iva = "
       "IsNull(iva.porcentaje,0), porc_ii = IsNull(impuesto.porcentaje, 0), sta11.equivale_v, "
       "cantidad = IsNull(stock.cantidad,0),   unidad_2 = IsNull(um2.cod_medida, "
       "MEDIDA.SIGLA_MEDIDA), equivalencia_2 = IsNull(um2.equivalencia, sta11.equivale_v),   "
       "lleva_doble_unidad_medida, equivalencia_stock_2,    sta11.promo_menu, sta11.tipo_promo, "
       "   sta11.descarga_negativo_stock, sta11.descarga_negativo_ventas,    cod_deposi_stock = ",
       deposito,
       ",",
       "   formula_cantidad = ",
       FieldOrEmpty("sta11", datos.Text("campo_formula_cantidad")),
       " from sta11",
       "  inner join MEDIDA on MEDIDA.ID_MEDIDA = STA11.ID_MEDIDA_STOCK",
       "  inner join MEDIDA MEDIDA_1 on MEDIDA_1.ID_MEDIDA = STA11.ID_MEDIDA_VENTAS",
       "  left join GVA41 iva ON iva.cod_alicuo = sta11.cod_iva",
       "  left join GVA41 impuesto ON impuesto.cod_alicuo = sta11.cod_ii",
       "  left join STA_ARTICULO_FOTO on sta11.id_sta11 = STA_ARTICULO_FOTO.id_sta11",
       "  left join (",
       "    select cod_articu, sum(cant_stock) as cantidad ",
       "    from sta19 where cod_deposi = ",
       deposito,
       "    group by cod_articu ) as stock on stock.cod_articu = sta11.cod_articu",
       "  left join (",
       "    select uc.id_sta11, medida.cod_medida, uc.equivalencia",
       "    from sta_articulo_unidad_compra uc",
       "     inner join medida on uc.id_medida_compra = medida.id_medida",
       "    where medida.id_medida in (",
       datos.Text("unidad_medida_2"),
       ")",
       "   ) as um2 on um2.id_sta11 = sta11.id_sta11",
       " where sta11.perfil in ('V', 'A')",
       "  and sta11.usa_esc in ('N', 'S')",
       kPromoEnVigencia,
       "  and IsNull(sta11.descripcio,'') <> '' ",
       ArticleFilter(price_lists),
       " order by sta11.cod_articu"});
}

// Reads the one sales profile named by cod_perfil_ventas, quoted so that an embedded quote is
// doubled.
std::string SalesProfileStatement(const JsonObject& datos) {
  return "select cod_perfil, descripcio, cantidad, d_cantidad, precio, cota_inf, cota_sup,   "
         "bonif_arti, ba_cot_inf, ba_cot_sup, criter_b_a, d_bonif_ar, control_d, cond_venta, "
         "d_cond_ven, cond_def,   lista_prec, d_lista_pr, leyendas, d_ley1, d_ley2, d_ley3, "
         "d_ley4, d_ley5, fecha,  transporte, d_transpor, deposito, d_deposito, comp_stk,  "
         "bonific, bonif_def, d_bonific,  unidad_hab, unidad_ven from gva51  where cod_perfil = " +
         QuotedStr(datos.Text("cod_perfil_ventas"));
}

std::string SeriesStatement(const JsonObject& datos) {
  // Starts with a blank. The first select drops it with substr(1), so the statement begins with
  // "select". Every later use follows " union ", which gives the two blanks the expected text
  // holds.
  constexpr std::string_view kSelect =
      " select talonario, tipo, sucursal, comprob, descrip, renglones, proximo = ";
  // Four selects over gva43, one per series kind, each reporting its configured next number as
  // proximo. The talonario_* and proximo_* values go in unquoted, and talonarios_recibo must be a
  // non-empty comma list.
  return Join({kSelect.substr(1),
               datos.Text("proximo_remito"),
               " from gva43 ",
               " where comprob = 'REM' ",
               "  and talonario = ",
               datos.Text("talonario_remito"),
               " union ",
               kSelect,
               datos.Text("proximo_recibo"),
               " from gva43 ",
               " where comprob = 'REC' and edita_nro = 1 ",
               "  and ( talonario = ",
               datos.Text("talonario_recibo"),
               "        or talonario in (",
               datos.Text("talonarios_recibo"),
               ") )",
               " union ",
               kSelect,
               datos.Text("proximo_comp"),
               " from gva43 ",
               " where comprob in ( 'PED', 'FAC' ) and edita_nro = 1 ",
               "  and talonario = ",
               datos.Text("talonario_comp"),
               " union ",
               kSelect,
               datos.Text("proximo_cotizacion"),
               " from gva43 ",
               " where comprob = 'COT' and edita_nro = 1 ",
               "  and talonario = ",
               datos.Text("talonario_cotizacion"),
               " order by talonario"});
}

std::string EndpointStatement(std::string_view path, const JsonObject& datos,
                              std::string_view usuario, std::string_view price_lists) {
  // Paths with a builder are tried first, then kFixedPaths in order. Every comparison is exact, so
  // any other spelling gives the empty text at the end.
  if (path == "/vendedores")
    return VendedoresStatement();
  if (path == "/clientes")
    return CustomerStatement(datos, usuario);
  if (path == "/cuenta_corriente")
    return CuentaCorrienteStatement(datos, usuario);
  if (path == "/articulos")
    return ArticleStatement(datos, price_lists);
  if (path == "/articulos_kit")
    return ArticulosKitStatement(price_lists);
  if (path == "/precios")
    return PreciosStatement(datos, price_lists);
  if (path == "/perfil_ventas")
    return SalesProfileStatement(datos);
  if (path == "/saldos_stock")
    return SaldosStockStatement(price_lists);
  if (path == "/talonarios")
    return SeriesStatement(datos);
  for (const FixedPath& fixed : kFixedPaths) {
    if (fixed.path == path)
      return std::string(fixed.sql);
  }
  return {};
}

}  // namespace mg
