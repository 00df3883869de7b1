/*
 * Turns a line-based text description of orders into the XML tables a device uploads. Leer splits
 * each line into words: the first word picks the kind (a header kind, renglon, cliente or omitir),
 * the second is the identifier, and the rest are clave=valor pairs. ArmarFila maps those pairs
 * onto a table's columns and falls back to each column's default. A header sets the order that the
 * following renglon lines attach to and restarts their numbering, and omitir lines collect column
 * titles to drop. At the end, Tabla renders each table as XML in CP-1252, and it renders the
 * clients table only when a cliente line appeared.
 */
#include "tools/devicesim/pedido_desc.h"

#include <map>
#include <set>
#include <vector>

#include "common/datetime.h"
#include "common/encoding.h"
#include "common/text.h"

namespace mg::devicesim {

namespace {

// A column of a payload table: title, XML type code ("0" boolean, "2" integer, "4" date, "7"
// text, "9" number), the description's key and its default.
struct Columna {
  // Written as the column's title in the XML header, and also the name an omitir line must use.
  const char* titulo;
  const char* tipo;
  // Empty means the column takes the next fixed value the caller passes, not a value from the
  // line.
  const char* clave;
  // Used when the line does not give the key.
  const char* defecto;
};

// The position of each entry is the column order of both the XML and every row, because rows are
// plain vectors indexed in this order. nro_pedido, the only column without a key, takes the
// header's identifier.
const std::vector<Columna>& ColumnasPedido() {
  static const std::vector<Columna> columnas = {{"t_comp", "7", "t_comp", "PED"},
                                                {"n_comp", "7", "n_comp", ""},
                                                {"nro_pedido", "7", "", ""},
                                                {"cod_client", "7", "cliente", ""},
                                                {"cod_vended", "7", "vendedor", ""},
                                                {"fecha_pedi", "4", "fecha", ""},
                                                {"hora", "7", "hora", "10:00"},
                                                {"talon_ped", "2", "talonario", "10"},
                                                {"cond_vta", "2", "cond", "1"},
                                                {"n_lista", "2", "lista", "0"},
                                                {"porc_desc", "9", "descuento", "0"},
                                                {"total_pedi", "9", "total", "0"},
                                                {"cod_transp", "7", "transporte", ""},
                                                {"cod_sucurs", "7", "deposito", ""},
                                                {"comp_stk", "0", "compromete", "0"},
                                                {"remito", "2", "remito", "0"},
                                                {"cotizacion", "2", "cotizacion", "0"},
                                                {"leyenda_1", "7", "leyenda1", ""},
                                                {"leyenda_2", "7", "leyenda2", ""},
                                                {"leyenda_3", "7", "leyenda3", ""},
                                                {"leyenda_4", "7", "leyenda4", ""},
                                                {"leyenda_5", "7", "leyenda5", ""},
                                                {"razon_soci", "7", "razon", ""},
                                                {"domicilio", "7", "domicilio", ""},
                                                {"c_postal", "7", "postal", ""},
                                                {"localidad", "7", "localidad", ""},
                                                {"cod_provin", "7", "provincia", ""},
                                                {"e_mail", "7", "email", ""},
                                                {"tipo_doc", "2", "tipo_doc", "96"},
                                                {"n_cuit", "7", "cuit", ""},
                                                {"iva_d", "7", "iva_d", "N"},
                                                {"iva_l", "7", "iva_l", "S"},
                                                {"telefono_1", "7", "telefono1", ""},
                                                {"telefono_2", "7", "telefono2", ""}};
  return columnas;
}

// The two columns without a key, nro_pedido and cod_articu, take the current order's identifier
// and the renglon line's identifier. equivalente's empty default is never used by
// PartesDesdeDescripcion, which always supplies the key.
const std::vector<Columna>& ColumnasRenglon() {
  static const std::vector<Columna> columnas = {{"nro_pedido", "7", "", ""},
                                                {"n_renglon", "2", "numero", ""},
                                                {"cod_articu", "7", "", ""},
                                                {"cant_pedid", "9", "cantidad", "1"},
                                                {"precio", "9", "precio", "0"},
                                                {"descuento", "9", "descuento", "0"},
                                                {"can_equi_v", "9", "equivalente", ""},
                                                {"unidad_medida_seleccionada", "7", "unidad", ""},
                                                {"cod_articu_kit", "7", "kit", ""},
                                                {"rengl_padr", "2", "padre", "0"}};
  return columnas;
}

// No column has a key: PartesDesdeDescripcion builds these rows itself in this exact column order
// instead of through ArmarFila.
const std::vector<Columna>& ColumnasTexto() {
  static const std::vector<Columna> columnas = {{"t_comp", "7", "", ""},
                                                {"n_comp", "7", "", ""},
                                                {"n_renglon", "2", "", ""},
                                                {"desc", "7", "", ""},
                                                {"desc_adic", "7", "", ""}};
  return columnas;
}

// uuid_cliente has no key and takes the cliente line's identifier.
const std::vector<Columna>& ColumnasCliente() {
  static const std::vector<Columna> columnas = {{"uuid_cliente", "7", "", ""},
                                                {"cod_client", "7", "codigo", ""},
                                                {"estado", "7", "estado", "N"},
                                                {"cuit", "7", "cuit", ""},
                                                {"razon_soci", "7", "razon", ""},
                                                {"domicilio", "7", "domicilio", ""},
                                                {"localidad", "7", "localidad", ""},
                                                {"c_postal", "7", "postal", ""},
                                                {"e_mail", "7", "email", ""},
                                                {"cod_provin", "7", "provincia", ""},
                                                {"cod_vended", "7", "vendedor", ""},
                                                {"iva_d", "7", "iva_d", "N"},
                                                {"iva_l", "7", "iva_l", "S"},
                                                {"telefono_2", "7", "telefono2", ""},
                                                {"observaciones", "7", "observaciones", ""}};
  return columnas;
}

using Fila = std::vector<std::string>;

// Only &, < and > are replaced. Values appear only as element text, never inside attributes.
std::string Escapar(const std::string& texto) {
  std::string salida;
  for (char c : texto) {
    if (c == '&')
      salida += "&amp;";
    else if (c == '<')
      salida += "&lt;";
    else if (c == '>')
      salida += "&gt;";
    else
      salida += c;
  }
  return salida;
}

// The XML table of `filas`, leaving out the columns named in `omitidas`.
std::string Tabla(const std::vector<Columna>& columnas, const std::vector<Fila>& filas,
                  const std::set<std::string>& omitidas) {
  // Holds the indices of the kept columns. Titles and each row's values are both taken through
  // these same indices, so colcount always matches what is written. For example, omitting 2 of the
  // 10 renglon columns gives a colcount of 8.
  std::vector<size_t> enviadas;
  for (size_t i = 0; i < columnas.size(); ++i) {
    if (!omitidas.count(columnas[i].titulo))
      enviadas.push_back(i);
  }
  // rowcount may be zero, and an empty table still gets its full header and column definitions.
  std::string xml = "<?xml version= \"1.0\"?><server_data><header><param><colcount>" +
                    std::to_string(enviadas.size()) + "</colcount><rowcount>" +
                    std::to_string(filas.size()) + "</rowcount></param></header><defcol>";
  for (size_t i : enviadas) {
    xml += std::string("<col><title>") + columnas[i].titulo + "</title><type>" + columnas[i].tipo +
           "</type></col>";
  }
  xml += "</defcol><data_row>";
  for (const Fila& fila : filas) {
    xml += "<row>";
    for (size_t i : enviadas)
      xml += "<col><value>" + Escapar(fila[i]) + "</value></col>";
    xml += "</row>";
  }
  xml += "</data_row></server_data>";
  // The document is built as UTF-8 and converted in one step at the end.
  return Utf8ToCp1252(xml);
}

// One line split into words; `clave=valor` pairs may quote their value.
struct Linea {
  std::string palabra, nombre;
  std::map<std::string, std::string> valores;
};

// Words split on spaces and tabs. A double quote opens a run inside a word in which spaces are
// kept and "" stands for one quote. For example, razon="La ""Casa"" SA" yields the key razon with
// the value La "Casa" SA.
Linea Leer(std::string_view texto, const std::string& donde) {
  std::vector<std::string> partes;
  size_t i = 0;
  while (i < texto.size()) {
    while (i < texto.size() && (texto[i] == ' ' || texto[i] == '\t'))
      ++i;
    if (i == texto.size())
      break;
    std::string parte;
    while (i < texto.size() && texto[i] != ' ' && texto[i] != '\t') {
      if (texto[i] != '"') {
        parte += texto[i++];
        continue;
      }
      ++i;
      for (;; ++i) {
        // An opening quote with no closing quote runs to the end of the text and is refused.
        if (i == texto.size())
          throw DescripcionError(donde + ": comillas sin cerrar");
        if (texto[i] == '"' && i + 1 < texto.size() && texto[i + 1] == '"') {
          parte += '"';
          ++i;
        } else if (texto[i] == '"') {
          ++i;
          break;
        } else {
          parte += texto[i];
        }
      }
    }
    partes.push_back(std::move(parte));
  }
  Linea linea;
  linea.palabra = partes.empty() ? "" : partes[0];
  // The identifier is required and must not look like a pair, so "pedido total=5" is refused
  // rather than taking total=5 as the order's name.
  if (partes.size() < 2 || partes[1].find('=') != std::string::npos)
    throw DescripcionError(donde + ": falta el identificador después de '" + linea.palabra + "'");
  linea.nombre = partes[1];
  for (size_t p = 2; p < partes.size(); ++p) {
    const size_t igual = partes[p].find('=');
    // A word with no '=', or with '=' first, is refused. The split is at the first '=', so a=b=c
    // gives key a with value b=c, and a repeated key keeps its last value.
    if (igual == std::string::npos || igual == 0)
      throw DescripcionError(donde + ": se esperaba clave=valor en '" + partes[p] + "'");
    linea.valores[partes[p].substr(0, igual)] = partes[p].substr(igual + 1);
  }
  return linea;
}

// The row of a table from the line's values, refusing keys the table does not know. `fijos`
// fills the columns without a key, in order.
// `extra` are further keys the caller reads itself.
Fila ArmarFila(const std::vector<Columna>& columnas, Linea& linea, std::vector<std::string> fijos,
               const std::string& donde, const std::set<std::string>& extra = {}) {
  // Walks the columns in order. A column without a key takes the next fixed value, or "" once
  // `fijos` runs out. A column with a key takes the line's value or its default. The keys used are
  // recorded so that any leftover key not listed in `extra`, such as a misspelt one, is refused.
  std::set<std::string> usadas;
  Fila fila;
  size_t fijo = 0;
  for (const Columna& c : columnas) {
    if (*c.clave == '\0') {
      fila.push_back(fijo < fijos.size() ? fijos[fijo++] : "");
      continue;
    }
    const auto valor = linea.valores.find(c.clave);
    fila.push_back(valor == linea.valores.end() ? c.defecto : valor->second);
    usadas.insert(c.clave);
  }
  for (const auto& [clave, valor] : linea.valores) {
    if (!usadas.count(clave) && !extra.count(clave))
      throw DescripcionError(donde + ": clave desconocida '" + clave + "'");
  }
  return fila;
}

// The header kinds a device sends in an order upload: what each sets unless the line says
// otherwise, and the document type its line texts are filed under.
struct ClaseCabecera {
  // The first word of a header line.
  const char* palabra;
  const char* t_comp;
  const char* talonario;  // "0": the server takes the series of its parameters
  const char* remito;
  const char* cotizacion;
};

// The defaults go in with try_emplace, so a value written on the line wins. For example, "remito
// R1" yields t_comp REM, talonario 0, remito 1 and cotizacion 0.
constexpr ClaseCabecera kCabeceras[] = {
    {"pedido", "PED", "10", "0", "0"},
    // 23 is the demo's invoice series whose numbers the device types (`n_comp`).
    {"factura", "FAC", "23", "0", "0"},
    {"remito", "REM", "0", "1", "0"},
    {"cotizacion", "COT", "0", "0", "1"},
};

// nullptr for a word that is not a header kind, which sends the line on to the other branches.
const ClaseCabecera* BuscarCabecera(const std::string& palabra) {
  for (const ClaseCabecera& c : kCabeceras) {
    if (palabra == c.palabra)
      return &c;
  }
  return nullptr;
}

// The table an `omitir` line names and the titles it may leave out.
const std::vector<Columna>* ColumnasDeTabla(const std::string& tabla) {
  // The names are the plural table names that omitir lines use, and nullptr for any other name is
  // reported as an unknown table.
  if (tabla == "pedidos")
    return &ColumnasPedido();
  if (tabla == "renglones")
    return &ColumnasRenglon();
  if (tabla == "textos")
    return &ColumnasTexto();
  if (tabla == "clientes")
    return &ColumnasCliente();
  return nullptr;
}

}  // namespace

PartesPedido PartesDesdeDescripcion(std::string_view descripcion) {
  std::vector<Fila> pedidos, renglones, textos, clientes;
  // operator[] at the end yields an empty set for tables with no omitir line, so all their columns
  // are sent.
  std::map<std::string, std::set<std::string>> omitidas;  // table -> titles
  std::string pedido_actual;
  std::string tipo_textos;  // the current header's document type for its line texts
  int64_t renglon = 0;
  int numero_linea = 0;
  // Read once, so every header without fecha gets the same date in dd/mm/yyyy.
  const std::string hoy = CurrentClock().Now().Format("dd/mm/yyyy");
  // numero_linea counts blank and comment lines too, so the line given in an error message matches
  // the text as written.
  for (const std::string& cruda : Split(descripcion, "\n")) {
    ++numero_linea;
    const std::string texto = Trim(cruda);
    if (texto.empty() || texto[0] == '#')
      continue;
    const std::string donde = "línea " + std::to_string(numero_linea);
    Linea linea = Leer(texto, donde);
    if (const ClaseCabecera* clase = BuscarCabecera(linea.palabra)) {
      pedido_actual = linea.nombre;
      // Line numbering restarts at each header, so the renglon lines of every order count 1, 2,
      // and so on.
      renglon = 0;
      linea.valores.try_emplace("fecha", hoy);
      linea.valores.try_emplace("t_comp", clase->t_comp);
      linea.valores.try_emplace("talonario", clase->talonario);
      linea.valores.try_emplace("remito", clase->remito);
      linea.valores.try_emplace("cotizacion", clase->cotizacion);
      // Line texts are filed under the kind's t_comp, even if the header line gives a different
      // t_comp.
      tipo_textos = clase->t_comp;
      // The identifier goes between n_comp and cod_client: nro_pedido.
      pedidos.push_back(ArmarFila(ColumnasPedido(), linea, {pedido_actual}, donde));
    } else if (linea.palabra == "renglon") {
      // A renglon line before any header has no order number to attach to and is refused.
      if (pedido_actual.empty())
        throw DescripcionError(donde + ": renglón antes de su pedido");
      ++renglon;
      // numero defaults to the running count, and an explicit numero is used as given without
      // changing the count. equivalente defaults to the line's cantidad, otherwise 1. For example,
      // a first line "renglon A1 cantidad=3" gets numero 1 and equivalente 3.
      linea.valores.try_emplace("numero", std::to_string(renglon));
      linea.valores.try_emplace("equivalente", linea.valores.count("cantidad")
                                                   ? linea.valores["cantidad"]
                                                   : std::string("1"));
      // The fixed values fill nro_pedido and cod_articu. texto and descripcion pass ArmarFila as
      // extra keys and are handled below.
      Fila fila = ArmarFila(ColumnasRenglon(), linea, {pedido_actual, linea.nombre}, donde,
                            {"texto", "descripcion"});
      if (const auto texto_linea = linea.valores.find("texto");
          texto_linea != linea.valores.end()) {
        const auto desc = linea.valores.find("descripcion");
        // The row follows ColumnasTexto's order: the kind's document type, the order identifier as
        // n_comp, the line's n_renglon (fila[1]), desc from descripcion or else the article
        // identifier, and the texto as desc_adic.
        textos.push_back({tipo_textos, pedido_actual, fila[1],
                          desc == linea.valores.end() ? linea.nombre : desc->second,
                          texto_linea->second});
      } else if (linea.valores.count("descripcion")) {
        // descripcion only feeds a text row, so without texto it is refused.
        throw DescripcionError(donde + ": 'descripcion' sin 'texto'");
      }
      renglones.push_back(std::move(fila));
    } else if (linea.palabra == "cliente") {
      // Clients do not depend on the current order and may appear anywhere, even before any
      // header.
      clientes.push_back(ArmarFila(ColumnasCliente(), linea, {linea.nombre}, donde));
    } else if (linea.palabra == "omitir") {
      const std::vector<Columna>* columnas = ColumnasDeTabla(linea.nombre);
      if (!columnas)
        throw DescripcionError(donde + ": tabla desconocida '" + linea.nombre + "'");
      // columnas is the only accepted key. Its value is a comma-separated list of titles, each
      // trimmed and checked against the named table, for example
      // columnas=cod_articu_kit,rengl_padr.
      for (const auto& [clave, valor] : linea.valores) {
        if (clave != "columnas")
          throw DescripcionError(donde + ": clave desconocida '" + clave + "'");
        for (const std::string& cruda_columna : Split(valor, ",")) {
          const std::string columna = Trim(cruda_columna);
          bool existe = false;
          for (const Columna& c : *columnas)
            existe = existe || columna == c.titulo;
          if (!existe)
            throw DescripcionError(donde + ": columna desconocida '" + columna + "'");
          // Repeated omitir lines for the same table add to one set.
          omitidas[linea.nombre].insert(columna);
        }
      }
    } else {
      throw DescripcionError(donde + ": palabra desconocida '" + linea.palabra + "'");
    }
  }
  PartesPedido partes;
  // The pedidos, renglones and textos tables are always produced, even with no rows. clientes is
  // filled only when a cliente line appeared.
  partes.pedidos = Tabla(ColumnasPedido(), pedidos, omitidas["pedidos"]);
  partes.renglones = Tabla(ColumnasRenglon(), renglones, omitidas["renglones"]);
  partes.textos = Tabla(ColumnasTexto(), textos, omitidas["textos"]);
  if (!clientes.empty())
    partes.clientes = Tabla(ColumnasCliente(), clientes, omitidas["clientes"]);
  return partes;
}

}  // namespace mg::devicesim
