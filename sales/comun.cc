#include "sales/comun.h"

#include "common/db/erp_lookups.h"
#include "common/text.h"
#include "sales/comprobante_ventas.h"

namespace mg::sales {

int64_t IdMedidaStock2(TZRConn& conn, std::string_view articulo) {
  return conn.LeerEnteroEstricto("select ID_MEDIDA_STOCK_2 from sta11 where cod_articu = " +
                                 QuotedStr(articulo));
}

Decimal PrecioLista(TZRConn& conn, int64_t lista, std::string_view articulo) {
  return conn.LeerDecimalEstricto(
      "select precio from gva17 where nro_de_lis = " + std::to_string(lista) +
      "  and cod_articu = " + QuotedStr(articulo));
}

int64_t IdDireccionEntrega(TZRConn& conn, std::string_view cliente) {
  return conn.LeerEnteroEstricto(
      "select ID_DIRECCION_ENTREGA from DIRECCION_ENTREGA where cod_cliente = " +
      QuotedStr(cliente));
}

std::string Leyenda60(std::string_view leyenda) { return Trim(Utf8Prefix(leyenda, 60)); }

std::string TextoFechaInvalida(DateTime fecha) {
  return "Fecha Inválida" + fecha.Format("dd/mm/yyyy");
}

void InsertarClienteOcasional(TZRConn& conn, const TRegClienteOCA& c, std::string_view t_comp,
                              std::string_view n_comp, int64_t talonario, bool telefonos) {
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
  f.Agregar("COD_PROVINCIA_ENTREGA", c.cod_provin);
  f.Agregar("ID_CATEGORIA_IVA", IdCategoriaIva(conn, c.iva_l, c.iva_d));
  conn.Insertar(f, "gva38");
}

}  // namespace mg::sales
