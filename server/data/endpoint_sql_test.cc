/*
 * Checks the statement builders against complete expected texts. FullOptions sets every option
 * that adds a piece and NoOptions leaves each one out; the tests compare whole statements or
 * telling fragments. The expected texts in FullOptionStatements are cut at fixed widths, so the
 * literal breaks fall mid-word, and adjacent literals join into one text. Table tests also trace
 * PriceListText with PriceFilter, CustomerFilters as options are turned on one by one, and paths
 * that must be rejected.
 */
#include "server/data/endpoint_sql.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mg {
namespace {

// The server data of a seller with every option that changes a statement: only the seller's
// customers, enabled customers only, two zones, two price lists, the additional ERP fields and
// the four series.
JsonObject FullOptions() {
  JsonObject datos;
  // Each value shows up in some statement. lista_precio 3 followed by listas "3,5" gives L
  // "3,3,5". zonas is already a quoted SQL list. cliente_vendedor "1" brings in the seller filter,
  // which lista_precio_cliente 0 alone would not.
  datos.Set("campo_formula_cantidad", "ca_formula_cantidad")
      .Set("campo_dias_ctacte", "ca_dias_ctacte")
      .Set("inhabilitado", 0)
      .Set("unidad_medida_2", "3,7")
      .Set("deposito", "01")
      .Set("listas", "3,5")
      .Set("lista_precio", 3)
      .Set("zonas", "'01','02'")
      .Set("cod_perfil_ventas", "CALLE")
      .Set("talonarios_recibo", "40,41")
      .Set("talonario_cotizacion", "50")
      .Set("proximo_cotizacion", "401")
      .Set("talonario_remito", "30")
      .Set("proximo_remito", "101")
      .Set("talonario_recibo", "40")
      .Set("proximo_recibo", "201")
      .Set("talonario_comp", "11")
      .Set("proximo_comp", "301")
      .Set("cliente_vendedor", "1")
      .Set("lista_precio_cliente", 0);
  return datos;
}

// The server data of a seller without options on a company without price lists or extra fields.
JsonObject NoOptions() {
  JsonObject datos;
  // inhabilitado 1 drops the enabled-customer filter, unidad_medida_2 "0" keeps the unit
  // subquery's in list non-empty, and lista_precio 0 with no listas leaves L empty. No series or
  // sales profile values are set, so only paths that do not read them are checked with this data.
  datos.Set("campo_formula_cantidad", "")
      .Set("campo_dias_ctacte", "")
      .Set("inhabilitado", 1)
      .Set("unidad_medida_2", "0")
      .Set("deposito", "")
      .Set("lista_precio", 0)
      .Set("zonas", "")
      .Set("cliente_vendedor", "0")
      .Set("lista_precio_cliente", 0);
  return datos;
}

// path is an endpoint path or the pseudo path "customer-list", which the test routes to
// CustomerPriceListSql.
struct StatementCase {
  std::string path;
  std::string sql;
};

const std::vector<StatementCase>& FullOptionStatements() {
  // Built once: one entry per endpoint path plus the customer-list entry. Each expected text is
  // written for usuario O'Brien, which appears quoted as 'O''Brien'.
  static const std::vector<StatementCase> kCases = {
      {"customer-list",
       "select distinct gva14.nro_lista from gva14 where gva14.cod_client <> ''   and gva14.cod_"
       "vended = 'O''Brien'  and gva14.fecha_inha < '19000101'  and gva14.cod_zona in ('01','02'"
       ") order by gva14.nro_lista"},
      {"/vendedores",
       "select cod_vended, nombre_ven  from gva23  where inhabilita = 0  order by cod_vended"},
      {"/clientes",
       "select gva14.cod_client, cod_vended, gva14.cod_zona, cond_vta, cuit, dir_com, domicilio,"
       " e_mail, grupo_empr, iva_d, iva_l, nom_com,  nro_lista, observacio, porc_desc, razon_soc"
       "i, telefono_1, telefono_2, tipo_doc, mon_cte, gva14.observaciones,   localidad, gva14.co"
       "d_provin, nombre_pro = IsNull(gva18.nombre_pro,''), cod_pais = IsNull(gva18.cod_pais,'')"
       ", nom_pais = IsNull(gva133.nom_pais,''),  gva14.fecha_inha, gva14.saldo_cc, gva14.cupo_c"
       "redi, inhabilitado = case when gva14.fecha_inha < '19000101' then 0 else 1 end,  gva05.n"
       "ombre_zon, gva14.bmp, ctacte.saldo_vencido,  dias_ctacte = gva14.ca_dias_ctacte from gva"
       "14  left join gva18 on gva18.cod_provin = gva14.cod_provin  left join gva133 on gva18.co"
       "d_pais = gva133.cod_pais  left join gva05 on gva05.cod_zona = gva14.cod_zona  left join "
       "(    select gva12.cod_client, saldo_vencido = sum(gva46.importe_vt - IsNull(imp.imputaci"
       "on,0))    from gva46     inner join gva12 on gva12.t_comp = gva46.t_comp and gva12.n_com"
       "p = gva46.n_comp     left join (       select t_comp, n_comp, fecha_vto, imputacion = su"
       "m(import_can)       from gva07       group by t_comp, n_comp, fecha_vto ) as imp on imp."
       "t_comp = gva46.t_comp and imp.n_comp = gva46.n_comp and imp.fecha_vto = gva46.fecha_vto "
       "    where gva46.estado_vto = 'PEN'      and gva46.fecha_vto <= GetDate()     group by gv"
       "a12.cod_client ) as ctacte on ctacte.cod_client = gva14.cod_client where gva14.cod_clien"
       "t <> ''   and gva14.cod_vended = 'O''Brien'  and gva14.fecha_inha < '19000101'  and gva1"
       "4.cod_zona in ('01','02') order by gva14.cod_client"},
      {"/cuenta_corriente",
       "select cod_client, t_comp, n_comp, estado, fecha_emis, fecha_vto, importe, importe_vt, s"
       "aldo from v_ctacte_movil  where cod_vended = 'O''Brien' order by cod_client"},
      {"/articulos",
       "select sta11.cod_articu, sta11.descripcio, sta11.desc_adic, sta11.cod_barra, sta11.sinon"
       "imo, unidad_med = MEDIDA.SIGLA_MEDIDA,   foto = STA_ARTICULO_FOTO.foto,    unidad_ve = M"
       "EDIDA_1.SIGLA_MEDIDA, sta11.descuento, porc_iva = IsNull(iva.porcentaje,0), porc_ii = Is"
       "Null(impuesto.porcentaje, 0), sta11.equivale_v, cantidad = IsNull(stock.cantidad,0),   u"
       "nidad_2 = IsNull(um2.cod_medida, MEDIDA.SIGLA_MEDIDA), equivalencia_2 = IsNull(um2.equiv"
       "alencia, sta11.equivale_v),   lleva_doble_unidad_medida, equivalencia_stock_2,    sta11."
       "promo_menu, sta11.tipo_promo,    sta11.descarga_negativo_stock, sta11.descarga_negativo_"
       "ventas,    cod_deposi_stock = '01',   formula_cantidad = sta11.ca_formula_cantidad from "
       "sta11  inner join MEDIDA on MEDIDA.ID_MEDIDA = STA11.ID_MEDIDA_STOCK  inner join MEDIDA "
       "MEDIDA_1 on MEDIDA_1.ID_MEDIDA = STA11.ID_MEDIDA_VENTAS  left join GVA41 iva ON iva.cod_"
       "alicuo = sta11.cod_iva  left join GVA41 impuesto ON impuesto.cod_alicuo = sta11.cod_ii  "
       "left join STA_ARTICULO_FOTO on sta11.id_sta11 = STA_ARTICULO_FOTO.id_sta11  left join ( "
       "   select cod_articu, sum(cant_stock) as cantidad     from sta19 where cod_deposi = '01'"
       "    group by cod_articu ) as stock on stock.cod_articu = sta11.cod_articu  left join (  "
       "  select uc.id_sta11, medida.cod_medida, uc.equivalencia    from sta_articulo_unidad_com"
       "pra uc     inner join medida on uc.id_medida_compra = medida.id_medida    where medida.i"
       "d_medida in (3,7)   ) as um2 on um2.id_sta11 = sta11.id_sta11 where sta11.perfil in ('V'"
       ", 'A')  and sta11.usa_esc in ('N', 'S')  and CAST( GETDATE() AS Date ) >= sta11.promodes"
       "de  and ( CAST( GETDATE() AS Date ) <= sta11.promohasta or sta11.promohasta <= '19000101"
       "' )  and IsNull(sta11.descripcio,'') <> ''   and ( ( sta11.cod_articu in (     select di"
       "stinct cod_articu    from gva17    where nro_de_lis in ( 3,3,5 ) ) )  or ( sta11.cod_art"
       "icu in (        select distinct cod_insumo        from sta03         inner join sta11 on"
       " sta03.cod_articu = sta11.cod_articu       where IsNull(sta11.promo_menu,'') = 'P'      "
       "   and CAST( GETDATE() AS Date ) >= sta11.promodesde         and ( CAST( GETDATE() AS Da"
       "te ) <= sta11.promohasta or sta11.promohasta <= '19000101' )     ) ) ) order by sta11.co"
       "d_articu"},
      {"/articulos_kit",
       "select sta03.cantidad, sta03.cod_articu, sta03.cod_insumo, sta03.orden  from sta03   inn"
       "er join sta11 on sta03.cod_articu = sta11.cod_articu where sta11.perfil in ('V', 'A')  a"
       "nd sta11.usa_esc in ('N', 'S')  and IsNull(sta11.descripcio,'') <> ''  and IsNull(sta11."
       "promo_menu,'') = 'P'  and CAST( GETDATE() AS Date ) >= sta11.promodesde  and ( CAST( GET"
       "DATE() AS Date ) <= sta11.promohasta or sta11.promohasta <= '19000101' )  and ( ( sta11."
       "cod_articu in (     select distinct cod_articu    from gva17    where nro_de_lis in ( 3,"
       "3,5 ) ) )  or ( sta11.cod_articu in (        select distinct cod_insumo        from sta0"
       "3         inner join sta11 on sta03.cod_articu = sta11.cod_articu       where IsNull(sta"
       "11.promo_menu,'') = 'P'         and CAST( GETDATE() AS Date ) >= sta11.promodesde       "
       "  and ( CAST( GETDATE() AS Date ) <= sta11.promohasta or sta11.promohasta <= '19000101' "
       ")     ) ) ) order by sta03.cod_articu, sta03.cod_insumo"},
      {"/precios",
       "select gva17.cod_articu, gva17.nro_de_lis, gva17.precio  from gva17   inner join sta11 o"
       "n gva17.cod_articu = sta11.cod_articu where gva17.precio > 0  and sta11.perfil in ('V', "
       "'A')  and sta11.usa_esc in ('N', 'S')  and IsNull(sta11.descripcio,'') <> '' and gva17.n"
       "ro_de_lis in (3,3,5) order by gva17.cod_articu, gva17.nro_de_lis"},
      {"/listas_precios",
       "select decimales, nro_de_lis, nombre_lis, incluy_iva, incluy_imp, mon_cte  from gva10  w"
       "here habilitada = 1 order by nro_de_lis"},
      {"/condicion_ventas",
       "select distinct cond_vta, desc_cond, contado from gva01 order by cond_vta"},
      {"/renglon_condicion_venta",
       "select cond_vta, n_renglon, a_vencer, cant_cuota, cant_dias, dia_mes, fecha_fija, forma,"
       " porc_int, porc_monto, tipo_vencimiento, alternativa_1, recargo_descuento_1, alternativa"
       "_2, recargo_descuento_2 from renglon_condicion_venta order by cond_vta, n_renglon"},
      {"/familia_grupos", "select cod_agr, nom_agr from sta29 order by cod_agr"},
      {"/transportes", "select cod_transp, nombre_tra, porc_recar from gva24 order by cod_transp"},
      {"/depositos",
       "select cod_sucurs, nombre_suc from sta22 where inhabilita = 0 order by cod_sucurs"},
      {"/perfil_ventas",
       "select cod_perfil, descripcio, cantidad, d_cantidad, precio, cota_inf, cota_sup,   bonif"
       "_arti, ba_cot_inf, ba_cot_sup, criter_b_a, d_bonif_ar, control_d, cond_venta, d_cond_ven"
       ", cond_def,   lista_prec, d_lista_pr, leyendas, d_ley1, d_ley2, d_ley3, d_ley4, d_ley5, "
       "fecha,  transporte, d_transpor, deposito, d_deposito, comp_stk,  bonific, bonif_def, d_b"
       "onific,  unidad_hab, unidad_ven from gva51  where cod_perfil = 'CALLE'"},
      {"/provincias", "select cod_provin, nombre_pro from gva18 order by cod_provin"},
      {"/zonas", "select cod_zona, nombre_zon from gva05 order by cod_zona"},
      {"/saldos_stock",
       "select sta19.cod_articu, sta19.cod_deposi, sta19.cant_stock, sta19.cant_stock_2 from sta"
       "19   inner join sta11 on sta11.cod_articu = sta19.cod_articu where ( IsNull(sta19.cant_s"
       "tock,0) > 0 or IsNull(sta19.cant_stock_2,0) > 0 )   and ( ( sta11.cod_articu in (     se"
       "lect distinct cod_articu    from gva17    where nro_de_lis in ( 3,3,5 ) ) )  or ( sta11."
       "cod_articu in (        select distinct cod_insumo        from sta03         inner join s"
       "ta11 on sta03.cod_articu = sta11.cod_articu       where IsNull(sta11.promo_menu,'') = 'P"
       "'         and CAST( GETDATE() AS Date ) >= sta11.promodesde         and ( CAST( GETDATE("
       ") AS Date ) <= sta11.promohasta or sta11.promohasta <= '19000101' )     ) ) ) order by s"
       "ta19.cod_articu, sta19.cod_deposi"},
      {"/talonarios",
       "select talonario, tipo, sucursal, comprob, descrip, renglones, proximo = 101 from gva43 "
       " where comprob = 'REM'   and talonario = 30 union  select talonario, tipo, sucursal, com"
       "prob, descrip, renglones, proximo = 201 from gva43  where comprob = 'REC' and edita_nro "
       "= 1   and ( talonario = 40        or talonario in (40,41) ) union  select talonario, tip"
       "o, sucursal, comprob, descrip, renglones, proximo = 301 from gva43  where comprob in ( '"
       "PED', 'FAC' ) and edita_nro = 1   and talonario = 11 union  select talonario, tipo, sucu"
       "rsal, comprob, descrip, renglones, proximo = 401 from gva43  where comprob = 'COT' and e"
       "dita_nro = 1   and talonario = 50 order by talonario"},
  };
  return kCases;
}

// Checks every builder against its full expected text under FullOptions, so any change of a blank
// or of piece order fails here.
TEST(EndpointSqlTest, EveryPathWithEveryOptionGivesItsStatementPieceByPiece) {
  const JsonObject datos = FullOptions();
  // The seller's customers add no list of their own here.
  const std::string lists = PriceListText(datos, {});
  // The ASSERT stops the test at once, because the four list statements all embed L and would
  // otherwise each fail for the same cause. "3,3,5" is "3," from lista_precio plus "3,5," from
  // listas, with the last comma dropped.
  ASSERT_EQ(lists, "3,3,5");
  for (const StatementCase& c : FullOptionStatements()) {
    SCOPED_TRACE(c.path);
    // The pseudo path is not an endpoint, so it goes to CustomerPriceListSql instead of
    // EndpointStatement.
    if (c.path == "customer-list") {
      EXPECT_EQ(CustomerPriceListSql(datos, "O'Brien"), c.sql);
    } else {
      // IsEndpointPath must accept each expected path, so a path missing from EndpointPaths is
      // caught even when EndpointStatement still builds it.
      EXPECT_TRUE(IsEndpointPath(c.path));
      EXPECT_EQ(EndpointStatement(c.path, datos, "O'Brien", lists), c.sql);
    }
  }
  // 17 endpoint paths against 18 cases. The cases' paths are distinct and each is accepted above,
  // so equal counts prove that no endpoint path lacks an expected statement.
  EXPECT_EQ(EndpointPaths().size(), FullOptionStatements().size() - 1);
}

TEST(EndpointSqlTest, WithoutOptionsTheOptionalPiecesAreLeftOut) {
  // With no option set, each optional piece must vanish without leaving a stray "and" or comma.
  const JsonObject datos = NoOptions();
  const std::string lists = PriceListText(datos, {});
  EXPECT_EQ(lists, "");
  EXPECT_EQ(ArticleFilter(lists), "");
  // The where clause keeps only cod_client <> '', and the empty CustomerFilters leaves two blanks
  // before order by.
  EXPECT_EQ(CustomerPriceListSql(datos, "07"),
            "select distinct gva14.nro_lista from gva14 where gva14.cod_client <> ''  order by "
            "gva14.nro_lista");
  // cliente_vendedor "0" reads the whole view, so usuario "07" appears nowhere.
  EXPECT_EQ(EndpointStatement("/cuenta_corriente", datos, "07", lists),
            "select cod_client, t_comp, n_comp, estado, fecha_emis, fecha_vto, importe, "
            "importe_vt, saldo from v_ctacte_movil order by cod_client");
  // An empty L with lista_precio 0 makes PriceFilter empty, so the statement goes straight from
  // the last article condition to order by.
  EXPECT_EQ(EndpointStatement("/precios", datos, "07", lists),
            "select gva17.cod_articu, gva17.nro_de_lis, gva17.precio  from gva17   inner join "
            "sta11 on gva17.cod_articu = sta11.cod_articu where gva17.precio > 0  and sta11.perfil "
            "in ('V', 'A')  and sta11.usa_esc in ('N', 'S')  and IsNull(sta11.descripcio,'') <> ''"
            " order by gva17.cod_articu, gva17.nro_de_lis");

  const std::string clientes = EndpointStatement("/clientes", datos, "07", lists);
  // An empty campo_dias_ctacte gives the literal '' through FieldOrEmpty.
  EXPECT_NE(clientes.find("dias_ctacte = '' from gva14"), std::string::npos);
  // inhabilitado 1, no seller option and no zones leave no customer filter at all.
  EXPECT_TRUE(clientes.ends_with(" where gva14.cod_client <> ''  order by gva14.cod_client"));

  const std::string articulos = EndpointStatement("/articulos", datos, "07", lists);
  // An empty deposito still quotes to '', and an empty campo_formula_cantidad selects ''.
  EXPECT_NE(articulos.find("cod_deposi_stock = '',   formula_cantidad = '' from sta11"),
            std::string::npos);
  // The unidad_medida_2 text "0" is inserted as is.
  EXPECT_NE(articulos.find("where medida.id_medida in (0)"), std::string::npos);
  // ArticleFilter of an empty L adds nothing, so the descripcio condition comes last.
  EXPECT_TRUE(
      articulos.ends_with("and IsNull(sta11.descripcio,'') <> ''  order by "
                          "sta11.cod_articu"));
}

TEST(EndpointSqlTest, PriceListTextAndPriceFilter) {
  // Each case makes one PriceListText call and runs PriceFilter over its result. The two flags
  // decide whether customer_lists is read at all.
  struct Case {
    const char* name;
    int64_t lista_precio;
    const char* listas;
    int64_t lista_precio_cliente;
    const char* cliente_vendedor;
    std::vector<std::string> customer_lists;
    const char* expected_lists;
    const char* expected_filter;
  };
  // Case one ignores customer list 7 because neither flag is on. Case three reads {1,4} after
  // lista_precio 1, giving 1,1,4. Case five skips the empty and the blank entries. The last case
  // ignores {4} and, with lista_precio 0, gets no price filter either.
  const Case cases[] = {
      {"seller lists after the first one",
       3,
       "3,5",
       0,
       "0",
       {"7"},
       "3,3,5",
       " and gva17.nro_de_lis in (3,3,5)"},
      {"default list only", 2, "", 0, "0", {}, "2", " and gva17.nro_de_lis in (2)"},
      {"customers' lists when asked",
       1,
       "",
       1,
       "0",
       {"1", "4"},
       "1,1,4",
       " and gva17.nro_de_lis in (1,1,4)"},
      {"customers' lists of the seller's customers",
       0,
       "",
       0,
       "1",
       {"4"},
       "4",
       " and gva17.nro_de_lis in (4)"},
      {"a customer without a list adds nothing",
       0,
       "",
       1,
       "0",
       {"", "4", " "},
       "4",
       " and gva17.nro_de_lis in (4)"},
      {"nothing at all", 0, "", 0, "0", {"4"}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh object per case, so no option carries over from the previous case.
    JsonObject datos;
    datos.Set("lista_precio", c.lista_precio)
        .Set("listas", c.listas)
        .Set("lista_precio_cliente", c.lista_precio_cliente)
        .Set("cliente_vendedor", c.cliente_vendedor);
    const std::string lists = PriceListText(datos, c.customer_lists);
    EXPECT_EQ(lists, c.expected_lists);
    // PriceFilter reads the same object, so its lista_precio fallback is reached only in cases
    // where L is empty.
    EXPECT_EQ(PriceFilter(datos, lists), c.expected_filter);
  }
}

TEST(EndpointSqlTest, CustomerFiltersFollowTheOptions) {
  // Turns options on one at a time on the same object, so each expectation shows the pieces added
  // so far, in the fixed order seller, enabled, zones.
  JsonObject datos = NoOptions();
  EXPECT_EQ(CustomerFilters(datos, "07"), "");
  datos.Set("inhabilitado", 0);
  // The enabled filter alone, with its trailing blank.
  EXPECT_EQ(CustomerFilters(datos, "07"), "  and gva14.fecha_inha < '19000101' ");
  datos.Set("cliente_vendedor", "1").Set("zonas", "'N''O'");
  // usuario a'b''c holds three quotes, each doubled to give 'a''b''''c', while zonas "'N''O'" is
  // inserted exactly as given.
  EXPECT_EQ(CustomerFilters(datos, "a'b''c"),
            "  and gva14.cod_vended = 'a''b''''c'  and gva14.fecha_inha < '19000101'  and "
            "gva14.cod_zona in ('N''O')");
}

// Near misses of real paths: empty, root, other case, no slash, trailing slash or blank, and extra
// text. Each must be rejected and give an empty statement.
TEST(EndpointSqlTest, UnknownPathsGiveNoStatement) {
  const JsonObject datos = FullOptions();
  for (const char* path : {"", "/", "/VENDEDORES", "vendedores", "/vendedores/", "/clientes ",
                           "/articulos;drop table gva14"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(IsEndpointPath(path));
    // A list path would embed L "1", so an empty result shows that none of these paths reached a
    // builder.
    EXPECT_EQ(EndpointStatement(path, datos, "01", "1"), "");
  }
}

}  // namespace
}  // namespace mg
