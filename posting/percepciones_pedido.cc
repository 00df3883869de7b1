/*
 * Builds and runs two ERP queries for sales perceptions: one reads the setup rows of a customer's
 * delivery address, the other counts the article's perception classes that match one of those
 * rows. LeerPercepciones turns each result row into a PercepcionCliente, and
 * SentenciaClasesPercepcion then filters on that row's two ids.
 */
#include "posting/percepciones_pedido.h"

#include "common/text.h"

namespace mg {

std::string SentenciaPercepciones(std::string_view cod_client, int64_t id_direccion) {
  // The joins go from the customer through its delivery address and GVA144 assignments to the
  // perception and its calculation bases; the aliquot is a LEFT JOIN, so an assignment without one
  // still comes back, with COD_ALICUO and PORCENTAJE set to 0 by IsNull. ORDEN ranks the
  // calculation base codes, and any code not listed gets 0, so it sorts first within its type.
  std::string sql =
      " SELECT      PERCEPCION_VENTAS.TIP_IMPUES ,"
      " PERCEPCION_VENTAS.COD_IMPUES ,"
      " BASE_CALCULO_PERCEPCION.COD_BASE_CALCULO_PERCEPCION ,"
      " PERCEPCION_VENTAS.MIN_NO_IMP ,"
      " PERCEPCION_VENTAS.MIN_IMPUES ,"
      " PERCEPCION_VENTAS.METODO_MINIMO_PERCEPCION ,"
      " COD_ALICUO = IsNull(GVA144.COD_ALICUO,0) ,"
      " ORDEN = case BASE_CALCULO_PERCEPCION.COD_BASE_CALCULO_PERCEPCION"
      " when 1 then 5 when 2 then 6 when 3 then 7 when 4 then 8 when 11 then 9"
      " when 10 then 10 when 13 then 11 when 9 then 12 else 0 end ,"
      " PORCENTAJE = IsNull(PERCEPCION_VENTAS_ALICUOTA.PORCENTAJE,0) ,"
      " IMPORTE = PERCEPCION_VENTAS_BASE_CALCULO.IMP_FIJO ,"
      " PERCEPCION_VENTAS.DESCRIPCIO ,"
      " PERCEPCION_VENTAS_ALICUOTA.DES_ALICUO ,"
      " PERCEPCION_VENTAS.ID_PERCEPCION_VENTAS ,"
      " PERCEPCION_VENTAS_ALICUOTA.ID_PERCEPCION_VENTAS_ALICUOTA"
      " FROM GVA14"
      " INNER JOIN DIRECCION_ENTREGA ON DIRECCION_ENTREGA.ID_GVA14 = GVA14.ID_GVA14"
      " INNER JOIN GVA144 ON GVA144.ID_DIRECCION_ENTREGA = DIRECCION_ENTREGA.ID_DIRECCION_ENTREGA"
      " INNER JOIN PERCEPCION_VENTAS"
      " ON PERCEPCION_VENTAS.ID_PERCEPCION_VENTAS = GVA144.ID_PERCEPCION_VENTAS"
      " LEFT JOIN PERCEPCION_VENTAS_ALICUOTA"
      " ON PERCEPCION_VENTAS_ALICUOTA.ID_PERCEPCION_VENTAS_ALICUOTA ="
      " GVA144.ID_PERCEPCION_VENTAS_ALICUOTA"
      " AND PERCEPCION_VENTAS_ALICUOTA.ID_PERCEPCION_VENTAS ="
      " PERCEPCION_VENTAS.ID_PERCEPCION_VENTAS"
      " INNER JOIN PERCEPCION_VENTAS_BASE_CALCULO"
      " ON PERCEPCION_VENTAS_BASE_CALCULO.ID_PERCEPCION_VENTAS ="
      " PERCEPCION_VENTAS.ID_PERCEPCION_VENTAS"
      " INNER JOIN BASE_CALCULO_PERCEPCION"
      " ON BASE_CALCULO_PERCEPCION.ID_BASE_CALCULO_PERCEPCION ="
      " PERCEPCION_VENTAS_BASE_CALCULO.ID_BASE_CALCULO_PERCEPCION"
      " WHERE GVA144.COD_CLIENT = ";
  // The customer code goes in through QuotedStr and the address as a formatted integer; in the
  // tests, a code holding a quote and a comment marker just matches nothing.
  sql += QuotedStr(cod_client);
  sql += "  AND GVA144.ID_DIRECCION_ENTREGA = ";
  sql += std::to_string(id_direccion);
  // Sorts by the first selected column, TIP_IMPUES, then by ORDEN.
  sql += " ORDER BY 1, ORDEN";
  return sql;
}

std::string SentenciaClasesPercepcion(std::string_view cod_articu,
                                      const PercepcionCliente& percepcion) {
  // The article is tied to the perception through its STA96 tax classes and the customer classes
  // in GVA142, and PV and PVA are then held to the setup row's two ids.
  std::string sql =
      " SELECT      STA96.COD_IMPUES, STA96.COD_ALICUO, STA11.COD_ARTICU"
      " FROM STA96"
      " INNER JOIN GVA142 ON GVA142.COD_IMPUES = STA96.COD_IMPUES"
      " AND GVA142.CLA_IMP_CL = STA96.CLA_IMP_CL"
      " LEFT JOIN GVA143 ON GVA143.COD_IMPUES = STA96.COD_IMPUES"
      " AND GVA143.COD_ALICUO = STA96.COD_ALICUO"
      " LEFT JOIN GVA141 ON GVA141.COD_IMPUES = GVA142.COD_IMPUES"
      " LEFT JOIN PERCEPCION_VENTAS PV"
      " ON STA96.COD_IMPUES = PV.COD_IMPUES COLLATE MODERN_SPANISH_CI_AI"
      " INNER JOIN PERCEPCION_VENTAS_ALICUOTA PVA"
      " ON PVA.ID_PERCEPCION_VENTAS = PV.ID_PERCEPCION_VENTAS"
      " AND STA96.COD_ALICUO = PVA.COD_ALICUO"
      " LEFT JOIN STA11 ON STA11.COD_ARTICU = STA96.COD_ARTICU"
      " WHERE STA96.COD_ARTICU = ";
  sql += QuotedStr(cod_articu);
  sql += "   AND PV.ID_PERCEPCION_VENTAS = ";
  sql += std::to_string(percepcion.id_percepcion_ventas);
  sql += "   AND PVA.ID_PERCEPCION_VENTAS_ALICUOTA = ";
  sql += std::to_string(percepcion.id_percepcion_ventas_alicuota);
  sql += " ORDER BY ORDEN";
  return sql;
}

std::vector<PercepcionCliente> LeerPercepciones(TZRConn& conn, std::string_view cod_client,
                                                int64_t id_direccion) {
  std::unique_ptr<DataSet> filas =
      conn.AbrirConsulta(SentenciaPercepciones(cod_client, id_direccion));
  std::vector<PercepcionCliente> percepciones;
  // Each result row becomes one PercepcionCliente in query order, with its integer codes narrowed
  // to int.
  for (filas->First(); !filas->Eof(); filas->Next()) {
    PercepcionCliente p;
    p.tip_impues = filas->Value("TIP_IMPUES").ToText();
    p.cod_impues = filas->Value("COD_IMPUES").ToText();
    p.cod_base_calculo = int(filas->Value("COD_BASE_CALCULO_PERCEPCION").ToInt());
    p.min_no_imp = filas->Value("MIN_NO_IMP").ToDecimal();
    p.min_impues = filas->Value("MIN_IMPUES").ToDecimal();
    p.cod_alicuo = int(filas->Value("COD_ALICUO").ToInt());
    p.porcentaje = filas->Value("PORCENTAJE").ToDecimal();
    p.descripcio = filas->Value("DESCRIPCIO").ToText();
    p.id_percepcion_ventas = filas->Value("ID_PERCEPCION_VENTAS").ToInt();
    p.id_percepcion_ventas_alicuota = filas->Value("ID_PERCEPCION_VENTAS_ALICUOTA").ToInt();
    percepciones.push_back(std::move(p));
  }
  return percepciones;
}

int ContarClasesPercepcion(TZRConn& conn, std::string_view cod_articu,
                           const PercepcionCliente& percepcion) {
  // The count is RecordCount of the opened result, so every returned class row counts once.
  return int(conn.AbrirConsulta(SentenciaClasesPercepcion(cod_articu, percepcion))->RecordCount());
}

}  // namespace mg
