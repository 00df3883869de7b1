/*
 * Builds device-style payload strings for tests. Table writes a header with column and row counts,
 * a list of column titles and type codes, then each row's values in column order, and converts the
 * whole text to Windows-1252. Each *Cols function pairs with a row builder whose values follow the
 * same column order, and PedidoParts joins headers with generated lines into one order upload.
 */
#pragma once

// Test support: payload parts as devices write them (one-line XML tables in Windows-1252 with
// the device's declaration), and small valid uploads to vary. Shared by the intake and posting
// tests.

#include <string>
#include <utility>
#include <vector>

#include "common/encoding.h"

namespace mg::testpayloads {

// A column: title and XML type code ("0" boolean, "2" integer, "4" date, "7" text, "9" number).
struct Col {
  std::string title;
  std::string type;
};
using Row = std::vector<std::string>;

inline std::string Escape(const std::string& text) {
  // Only &, < and > are escaped; values sit in element text, so quotes pass as typed (the tests'
  // D'Amico).
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// One XML table on one line, values given as UTF-8 text (written in Windows-1252).
inline std::string Table(const std::vector<Col>& cols, const std::vector<Row>& rows) {
  // The counts come from the vectors; rows are not checked against the column count, and titles
  // are written unescaped.
  std::string xml = "<?xml version= \"1.0\"?><server_data><header><param><colcount>" +
                    std::to_string(cols.size()) + "</colcount><rowcount>" +
                    std::to_string(rows.size()) + "</rowcount></param></header><defcol>";
  for (const Col& c : cols)
    xml += "<col><title>" + c.title + "</title><type>" + c.type + "</type></col>";
  xml += "</defcol><data_row>";
  for (const Row& r : rows) {
    xml += "<row>";
    for (const std::string& v : r)
      xml += "<col><value>" + Escape(v) + "</value></col>";
    xml += "</row>";
  }
  xml += "</data_row></server_data>";
  return Utf8ToCp1252(xml);
}

inline std::vector<Col> PedidosCols() {
  return {{"t_comp", "7"},     {"n_comp", "7"},     {"nro_pedido", "7"}, {"cod_client", "7"},
          {"cod_vended", "7"}, {"fecha_pedi", "4"}, {"hora", "7"},       {"talon_ped", "2"},
          {"cond_vta", "2"},   {"n_lista", "2"},    {"porc_desc", "9"},  {"total_pedi", "9"}};
}
// A header row: nro, customer, date "dd/mm/yyyy", total.
inline Row Pedido(const std::string& nro, const std::string& cliente = "010001",
                  const std::string& fecha = "12/12/2026", const std::string& total = "100") {
  // Values in PedidosCols order: type PED, an empty n_comp, then nro, customer, seller "1", date,
  // time, series 10, condition and list 1, no discount, and the total.
  return {"PED", "", nro, cliente, "1", fecha, "10:30", "10", "1", "1", "0", total};
}

inline std::vector<Col> RenglonesCols() {
  return {{"nro_pedido", "7"}, {"n_renglon", "2"}, {"cod_articu", "7"}, {"cant_pedid", "9"},
          {"precio", "9"},     {"descuento", "9"}, {"can_equi_v", "9"}};
}
inline Row Renglon(const std::string& nro, int n, const std::string& articulo = "0100100",
                   const std::string& cantidad = "1", const std::string& precio = "100") {
  // The quantity is repeated as can_equi_v.
  return {nro, std::to_string(n), articulo, cantidad, precio, "0", cantidad};
}

inline std::vector<Col> TextosCols() {
  return {{"t_comp", "7"}, {"n_comp", "7"}, {"n_renglon", "2"}, {"desc", "7"}, {"desc_adic", "7"}};
}

inline std::vector<Col> ClientesCols() {
  return {{"uuid_cliente", "7"}, {"cod_client", "7"}, {"estado", "7"},     {"cuit", "7"},
          {"razon_soci", "7"},   {"domicilio", "7"},  {"localidad", "7"},  {"c_postal", "7"},
          {"e_mail", "7"},       {"cod_provin", "7"}, {"cod_vended", "7"}, {"iva_d", "7"},
          {"iva_l", "7"}};
}
inline Row Cliente(const std::string& uuid, const std::string& cuit,
                   const std::string& nombre = "Cliente Nuevo") {
  // Values in ClientesCols order, with an empty cod_client.
  return {uuid, "", "N", cuit, nombre, "Calle 1", "Ciudad", "1000", "a@b.c", "01", "1", "N", "S"};
}

// Only seven columns, with no fondo amounts and no numbering; the receipt posting code reads these
// as zero amounts and as an unnumbered intake.
inline std::vector<Col> RecibosCols() {
  return {{"uuid", "7"},        {"cod_client", "7"}, {"cod_vended", "7"}, {"fecha", "4"},
          {"observacion", "7"}, {"efectivo", "9"},   {"cheque", "9"}};
}
inline Row Recibo(const std::string& uuid, const std::string& cliente = "010001",
                  const std::string& fecha = "12/12/2026", const std::string& efectivo = "50") {
  return {uuid, cliente, "1", fecha, "", efectivo, "0"};
}
inline std::vector<Col> ImputacionesCols() {
  return {{"uuid", "7"}, {"t_comp", "7"}, {"n_comp", "7"}, {"fecha_vto", "4"}};
}

// An order upload's four parts: headers, each with `lineas` lines, no texts, no customers.
inline std::vector<std::string> PedidoParts(const std::vector<Row>& pedidos, int lineas = 1) {
  std::vector<Row> renglones;
  for (const Row& p : pedidos) {
    for (int n = 1; n <= lineas; ++n)
      renglones.push_back(Renglon(p[2], n));
  }
  return {Table(PedidosCols(), pedidos), Table(RenglonesCols(), renglones), Table(TextosCols(), {}),
          ""};
}

}  // namespace mg::testpayloads
