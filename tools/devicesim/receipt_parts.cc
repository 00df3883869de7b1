/*
 * Builds what a device uploads for receipts. ReciboDeOpciones turns command-line options into a
 * ReciboSimulado, checking the amounts and splitting --imputar. AgregarPendientes appends due
 * dates taken from /cuenta_corriente rows. PartesRecibos lays one or more receipts out as the
 * Recibos and Imputaciones tables through Tabla, which writes them as XML in Windows-1252. The
 * optional columns are chosen once for the whole batch, so every row has the same width as the
 * column list.
 */
#include "tools/devicesim/receipt_parts.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <random>

#include "common/datetime.h"
#include "common/decimal.h"
#include "common/encoding.h"

namespace mg::devicesim {
namespace {

// Only &, < and > are replaced, because values are only ever written as element text. Column
// titles do not pass through here.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

// One XML table as devices write it: column titles with their type codes, then the rows.
std::string Tabla(const std::vector<std::pair<std::string, std::string>>& cols,
                  const std::vector<std::vector<std::string>>& rows) {
  // colcount and rowcount come from the vector sizes. Each row must therefore hold exactly
  // cols.size() values, and PartesRecibos ensures this by adding row values under the same
  // conditions as the columns.
  std::string xml = "<?xml version= \"1.0\"?><server_data><header><param><colcount>" +
                    std::to_string(cols.size()) + "</colcount><rowcount>" +
                    std::to_string(rows.size()) + "</rowcount></param></header><defcol>";
  for (const auto& [title, type] : cols)
    xml += "<col><title>" + title + "</title><type>" + type + "</type></col>";
  xml += "</defcol><data_row>";
  for (const auto& row : rows) {
    xml += "<row>";
    for (const std::string& v : row)
      xml += "<col><value>" + Escape(v) + "</value></col>";
    xml += "</row>";
  }
  // The whole document is converted at once, markup and values together. The test reads "Ñandú &
  // <cía>" back intact.
  return Utf8ToCp1252(xml + "</data_row></server_data>");
}

// Draws 16 hex digits from random_device, each as random() % 16, after the fixed prefix. The
// result is not in the standard UUID layout.
std::string NuevoUuid() {
  std::random_device random;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string uuid = "devicesim-";
  for (int i = 0; i < 16; ++i)
    uuid += kHex[random() % 16];
  return uuid;
}

// "yyyy-mm-dd ..." (as the server writes dates) or "dd/mm/yyyy" as "dd/mm/yyyy".
std::string FechaDispositivo(const std::string& texto) {
  // Only the positions of the two dashes are checked. For example, "2024-06-04 00:00:00" becomes
  // "04/06/2024", and anything else, dd/mm/yyyy included, is returned unchanged without
  // validation.
  if (texto.size() >= 10 && texto[4] == '-' && texto[7] == '-')
    return texto.substr(8, 2) + "/" + texto.substr(5, 2) + "/" + texto.substr(0, 4);
  return texto;
}

}  // namespace

std::optional<ReciboSimulado> ReciboDeOpciones(const std::map<std::string, std::string>& o,
                                               std::string* error) {
  // An option that is present with an empty value still counts as given.
  auto opcion = [&o](const std::string& nombre) -> std::optional<std::string> {
    auto it = o.find(nombre);
    return it == o.end() ? std::nullopt : std::optional(it->second);
  };
  ReciboSimulado r;
  if (!opcion("cliente")) {
    *error = "Falta --cliente: el código del cliente que paga";
    return std::nullopt;
  }
  r.cod_client = *opcion("cliente");
  r.cod_vended = opcion("vendedor").value_or(r.cod_vended);
  // value_or takes its argument already evaluated, so NuevoUuid (and Now() below) run even when
  // the option is given.
  r.uuid = opcion("uuid").value_or(NuevoUuid());
  r.fecha = opcion("fecha").value_or(Now().Format("dd/mm/yyyy"));
  r.observacion = opcion("observacion").value_or("");
  const std::pair<const char*, std::string*> importes[] = {{"efectivo", &r.efectivo},
                                                           {"cheque", &r.cheque},
                                                           {"fondo1", &r.cuenta_fondo1},
                                                           {"fondo2", &r.cuenta_fondo2}};
  for (const auto& [nombre, destino] : importes) {
    if (auto valor = opcion(nombre)) {
      // Decimal::Parse only validates. The text is stored as typed, so "20.5" stays "20.5", while
      // "1,5" is refused, as the test shows.
      if (!Decimal::Parse(*valor)) {
        *error = "Importe no válido en --" + std::string(nombre) + ": " + *valor;
        return std::nullopt;
      }
      *destino = *valor;
    }
  }
  r.talonario = opcion("talonario");
  r.n_comp = opcion("n-comp");
  // The list is sized to the highest legend given, with empty gaps. --leyenda2 alone gives {"",
  // value}, and --leyenda1 after a higher index would shrink nothing, since resize only ever grows
  // here in ascending order.
  for (int i = 1; i <= 5; ++i) {
    if (auto leyenda = opcion("leyenda" + std::to_string(i))) {
      r.leyendas.resize(i);
      r.leyendas[i - 1] = *leyenda;
    }
  }
  if (auto lista = opcion("imputar")) {
    size_t desde = 0;
    // The `<=` lets the text after the last comma be processed. So an empty --imputar, or one with
    // a trailing comma, yields an empty item that fails the colon check below.
    while (desde <= lista->size()) {
      // find returns npos after the last comma. Clamping it to size makes desde = size + 1 and
      // ends the loop.
      const size_t coma = std::min(lista->find(',', desde), lista->size());
      const std::string item = lista->substr(desde, coma - desde);
      // The second colon is searched after the first, and stays npos when there is no first. Only
      // the first two colons split the item, so the date part may itself contain colons, as in
      // "2024-06-04 00:00:00".
      const size_t a = item.find(':'), b = item.find(':', a == std::string::npos ? a : a + 1);
      if (a == std::string::npos || b == std::string::npos) {
        *error = "--imputar espera T_COMP:N_COMP:dd/mm/aaaa separados por comas: " + item;
        return std::nullopt;
      }
      r.imputaciones.push_back(
          {item.substr(0, a), item.substr(a + 1, b - a - 1), FechaDispositivo(item.substr(b + 1))});
      desde = coma + 1;
    }
  }
  return r;
}

void AgregarPendientes(ReciboSimulado& recibo, const std::vector<std::string>& filas_json) {
  struct Pendiente {
    std::string orden;  // yyyy-mm-dd of the due date, then the document
    ReciboSimulado::Imputacion imputacion;
  };
  std::vector<Pendiente> pendientes;
  for (const std::string& fila : filas_json) {
    // With exceptions disabled, invalid text yields a discarded value that is not an object, so a
    // row like "not json" is skipped.
    nlohmann::json json = nlohmann::json::parse(fila, nullptr, false);
    if (!json.is_object())
      continue;
    auto campo = [&json](const char* clave) {
      return json.contains(clave) && json[clave].is_string() ? json[clave].get<std::string>()
                                                             : std::string();
    };
    // A row without a string "1" gives "", which matches only a receipt with an empty cod_client.
    if (campo("1") != recibo.cod_client)
      continue;
    const std::string vto = campo("6");
    // The sort key starts with the raw yyyy-mm-dd text, so plain string order is date order. For
    // example, "2024-05-05 00:00:00FACA1" comes before "2024-06-04 00:00:00FACA2". The date is
    // converted to dd/mm/yyyy only for the stored entry.
    pendientes.push_back(
        {vto + campo("2") + campo("3"), {campo("2"), campo("3"), FechaDispositivo(vto)}});
  }
  // stable_sort keeps the download order of rows whose keys are identical.
  std::stable_sort(pendientes.begin(), pendientes.end(),
                   [](const Pendiente& a, const Pendiente& b) { return a.orden < b.orden; });
  for (Pendiente& p : pendientes)
    recibo.imputaciones.push_back(std::move(p.imputacion));
}

std::vector<std::string> PartesRecibo(const ReciboSimulado& recibo) {
  return PartesRecibos({recibo});
}

std::vector<std::string> PartesRecibos(const std::vector<ReciboSimulado>& recibos) {
  // The nine columns always sent, each title paired with its type code.
  std::vector<std::pair<std::string, std::string>> cols = {
      {"uuid", "7"},   {"cod_client", "7"},    {"cod_vended", "7"},
      {"fecha", "4"},  {"observacion", "7"},   {"efectivo", "9"},
      {"cheque", "9"}, {"cuenta_fondo1", "9"}, {"cuenta_fondo2", "9"}};
  bool numerados = false;
  size_t leyendas = 0;
  for (const ReciboSimulado& r : recibos) {
    // If any receipt has a talonario or an n_comp, every row carries the three numbering columns.
    // Receipts without them get "0" and "".
    numerados = numerados || r.talonario || r.n_comp;
    // Legend columns run up to the longest list in the batch, and shorter lists are padded with
    // "".
    leyendas = std::max(leyendas, r.leyendas.size());
  }
  if (numerados)
    cols.insert(cols.end(), {{"t_comp", "7"}, {"talonario", "2"}, {"n_comp", "7"}});
  for (size_t i = 0; i < leyendas; ++i)
    cols.push_back({"leyenda_" + std::to_string(i + 1), "7"});
  std::vector<std::vector<std::string>> filas, imputaciones;
  for (const ReciboSimulado& r : recibos) {
    std::vector<std::string> row = {r.uuid,   r.cod_client,    r.cod_vended,
                                    r.fecha,  r.observacion,   r.efectivo,
                                    r.cheque, r.cuenta_fondo1, r.cuenta_fondo2};
    if (numerados)
      row.insert(row.end(), {"REC", r.talonario.value_or("0"), r.n_comp.value_or("")});
    for (size_t i = 0; i < leyendas; ++i)
      row.push_back(i < r.leyendas.size() ? r.leyendas[i] : "");
    filas.push_back(std::move(row));
    for (const auto& i : r.imputaciones)
      imputaciones.push_back({r.uuid, i.t_comp, i.n_comp, i.fecha_vto});
  }
  // There are always two parts. The Imputaciones table may have zero rows.
  return {
      Tabla(cols, filas),
      Tabla({{"uuid", "7"}, {"t_comp", "7"}, {"n_comp", "7"}, {"fecha_vto", "4"}}, imputaciones)};
}

}  // namespace mg::devicesim
