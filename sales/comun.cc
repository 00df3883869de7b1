/*
 * Holds the database reads that the sales postings share, a per-document cache of article reads,
 * and the insert of an occasional customer's row. Each ArticulosDocumento method looks up the
 * article's entry in articulos_ with operator[], which creates it empty on first mention. It runs
 * the plain lookup only while that value is still unset and then returns the stored value, so each
 * value is read at most once per instance. A lookup that raises leaves the value unset, and the
 * next call tries again.
 */
#include "sales/comun.h"

#include "common/db/erp_lookups.h"
#include "common/text.h"
#include "sales/comprobante_ventas.h"

namespace mg::sales {

int64_t IdMedidaStock2(TZRConn& conn, std::string_view articulo) {
  // The article code is quoted with QuotedStr; the strict read raises when the statement fails.
  return conn.LeerEnteroEstricto("select ID_MEDIDA_STOCK_2 from sta11 where cod_articu = " +
                                 QuotedStr(articulo));
}

Decimal PrecioLista(TZRConn& conn, int64_t lista, std::string_view articulo) {
  return conn.LeerDecimalEstricto(
      "select precio from gva17 where nro_de_lis = " + std::to_string(lista) +
      "  and cod_articu = " + QuotedStr(articulo));
}

int64_t ArticulosDocumento::IdMedida(const std::string& articulo, bool ventas) {
  // The reference points into the map entry, which stays in place as other articles are added
  // because std::map nodes do not move.
  std::optional<int64_t>& medida =
      ventas ? articulos_[articulo].medida_ventas : articulos_[articulo].medida_stock;
  if (!medida)
    medida = mg::IdMedida(conn_, articulo, ventas);
  return *medida;
}

int64_t ArticulosDocumento::IdMedidaStock2(const std::string& articulo) {
  std::optional<int64_t>& medida = articulos_[articulo].medida_stock_2;
  if (!medida)
    medida = sales::IdMedidaStock2(conn_, articulo);
  return *medida;
}

Decimal ArticulosDocumento::PrecioLista(int64_t lista, const std::string& articulo) {
  // Prices are cached per list: one article priced in lists 1 and 2 costs two reads, and every
  // later line reuses them.
  std::map<int64_t, Decimal>& precios = articulos_[articulo].precio_lista;
  auto leido = precios.find(lista);
  // The price is stored only after the read succeeds; a read that raises stores nothing.
  if (leido == precios.end())
    leido = precios.emplace(lista, sales::PrecioLista(conn_, lista, articulo)).first;
  return leido->second;
}

Decimal ArticulosDocumento::PrecioCompraLocal(const std::string& articulo, DateTime fecha) {
  std::optional<Decimal>& precio = articulos_[articulo].precio_compra;
  // fecha is used only on the first call for the article; later calls return the cached price
  // whatever date they pass.
  if (!precio)
    precio = PrecioArticulo(conn_, articulo, 1, fecha);
  return *precio;
}

bool ArticulosDocumento::UsaStock(const std::string& articulo) {
  std::optional<bool>& usa = articulos_[articulo].usa_stock;
  if (!usa)
    usa = mg::UsaStock(conn_, articulo);
  return *usa;
}

int64_t IdDireccionEntrega(TZRConn& conn, std::string_view cliente) {
  return conn.LeerEnteroEstricto(
      "select ID_DIRECCION_ENTREGA from DIRECCION_ENTREGA where cod_cliente = " +
      QuotedStr(cliente));
}

// The cut counts characters, not bytes, and the trim runs after it, so spaces left at the cut are
// removed too.
std::string Leyenda60(std::string_view leyenda) { return Trim(Utf8Prefix(leyenda, 60)); }

std::string TextoFechaInvalida(DateTime fecha) {
  // For 15 May 2024 this gives "Fecha Inválida15/05/2024".
  return "Fecha Inválida" + fecha.Format("dd/mm/yyyy");
}

void InsertarClienteOcasional(TZRConn& conn, const TRegClienteOCA& c, std::string_view t_comp,
                              std::string_view n_comp, int64_t talonario, bool telefonos) {
  // The row is built from the record's fields; the two telephone columns are present only when
  // telefonos is set.
  TCampos f;
  f.Agregar("filler", "");
  f.Agregar("razon_soci", c.razon_soci);
  f.Agregar("domicilio", c.domicilio);
  f.Agregar("localidad", c.localidad);
  f.Agregar("c_postal", c.c_postal);
  f.Agregar("cod_provin", c.cod_provin);
  f.Agregar("n_iva", c.n_iva);
  f.Agregar("tipo_doc", c.tipo_doc);
  f.Agregar("n_cuit", c.n_cuit);
  f.Agregar("tipo", c.tipo);
  f.Agregar("n_ing_brut", c.n_ing_brut);
  f.Agregar("e_mail", c.e_mail);
  if (telefonos) {
    f.Agregar("telefono_1", c.telefono_1);
    f.Agregar("telefono_2", c.telefono_2);
  }
  f.Agregar("iva_l", c.iva_l);
  f.Agregar("iva_d", c.iva_d);
  f.Agregar("sobre_iva", c.sobre_iva);
  f.Agregar("porc_excl", c.porc_excl);
  f.Agregar("ii_l", c.ii_l);
  f.Agregar("ii_d", c.ii_d);
  f.Agregar("sobre_ii", c.sobre_ii);
  f.Agregar("ib_l", c.ib_l);
  f.Agregar("ali_fij_ib", c.ali_fij_ib);
  f.Agregar("ali_adi_ib", c.ali_adi_ib);
  f.Agregar("ib_l3", c.ib_l3);
  f.Agregar("al_fij_ib3", c.al_fij_ib3);
  f.Agregar("ii_ib3", c.ii_ib3);
  f.Agregar("ali_nocate", c.ali_nocate);
  f.Agregar("t_comp", std::string(t_comp));
  f.Agregar("n_comp", std::string(n_comp));
  f.Agregar("talonario", talonario);
  // The delivery province is the customer's own province.
  f.Agregar("COD_PROVINCIA_ENTREGA", c.cod_provin);
  // The IVA category id comes from a lookup on the two IVA flags, iva_l and iva_d.
  f.Agregar("ID_CATEGORIA_IVA", IdCategoriaIva(conn, c.iva_l, c.iva_d));
  conn.Insertar(f, "gva38");
}

}  // namespace mg::sales
