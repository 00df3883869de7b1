#include "posting/document_hash.h"

#include <openssl/evp.h>

#include <algorithm>
#include <stdexcept>

#include "common/text.h"
#include "posting/payload.h"

namespace mg {
namespace {

std::string Sha256Hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("No se pudo calcular el resumen SHA-256");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 15]);
  }
  return hex;
}

bool Calculada(std::string_view nombre) {
  for (std::string_view c : kColumnasCalculadas) {
    if (LowerAscii(c) == LowerAscii(nombre))
      return true;
  }
  return false;
}

// The value as read, in one text per kind: numbers by their exact value (so "7" and "7.0000"
// agree), dates with their time, texts trimmed as the posting reads them.
std::string Canonico(const Variant& v) {
  if (v.IsNull())
    return "";
  if (const bool* b = v.AsBoolPtr())
    return *b ? "1" : "0";
  if (const int64_t* i = v.AsIntPtr())
    return std::to_string(*i);
  if (v.AsDecimalPtr() || v.AsFloatPtr())
    return v.ToDecimal().ToString();
  if (const DateTime* d = v.AsDateTimePtr())
    return d->Format("yyyymmdd HHnnss");
  return Trim(v.ToText());
}

// One row: "name=value" pairs by lower-case name, each ended by a unit separator, so that no
// value can pass for a column boundary without the hash changing.
std::string FilaCanonica(const RowView& row) {
  std::vector<std::pair<std::string, std::string>> pares;
  for (size_t i = 0; i < row.FieldCount(); ++i) {
    const std::string& nombre = row.fields()[i].name;
    if (Calculada(nombre))
      continue;
    pares.emplace_back(LowerAscii(nombre), Canonico(row.Value(i)));
  }
  std::sort(pares.begin(), pares.end());
  std::string out;
  for (const auto& [nombre, valor] : pares) {
    out += nombre + "=" + std::to_string(valor.size()) + ":" + valor;
    out.push_back('\x1f');
  }
  return out;
}

std::string Valor(const RowView& row, std::string_view columna) {
  int i = row.fields().IndexOf(columna);
  return i < 0 ? std::string() : Trim(row.Value(static_cast<size_t>(i)).ToText());
}

// The rows of `datos` whose `columna` equals `id`, canonical and sorted.
std::vector<std::string> Vinculadas(const DataSet& datos, std::string_view columna,
                                    std::string_view id) {
  std::vector<std::string> filas;
  int i = datos.FieldIndex(columna);
  if (i < 0)
    return filas;
  for (size_t f = 0; f < datos.StoredRowCount(); ++f) {
    RowRef row = datos.StoredRow(f);
    if (Trim(row.Value(static_cast<size_t>(i)).ToText()) == id)
      filas.push_back(FilaCanonica(row));
  }
  std::sort(filas.begin(), filas.end());
  return filas;
}

std::string Documento(const RowView& principal,
                      const std::vector<std::vector<std::string>>& grupos) {
  std::string texto = FilaCanonica(principal);
  for (const std::vector<std::string>& grupo : grupos) {
    texto += "\x1e" + std::to_string(grupo.size());
    for (const std::string& fila : grupo)
      texto += "\x1d" + fila;
  }
  return Sha256Hex(texto);
}

}  // namespace

namespace {

// The part's lines trimmed and joined by CR LF, without the empty lines at either end, appended
// to `out`.
void AgregarNormalizada(std::string& out, std::string_view parte) {
  auto recortar = [](std::string_view t) {
    while (!t.empty() && static_cast<unsigned char>(t.front()) <= ' ')
      t.remove_prefix(1);
    while (!t.empty() && static_cast<unsigned char>(t.back()) <= ' ')
      t.remove_suffix(1);
    return t;
  };
  // Empty lines are held back until a line with text follows, so the trailing ones never land.
  size_t vacias = 0;
  bool primera = true;
  for (size_t desde = 0;;) {
    const size_t fin = parte.find('\n', desde);
    std::string_view linea =
        recortar(parte.substr(desde, fin == std::string_view::npos ? fin : fin - desde));
    if (linea.empty()) {
      if (!primera)
        ++vacias;
    } else {
      for (; vacias > 0; --vacias)
        out += "\r\n";
      if (!primera)
        out += "\r\n";
      out += linea;
      primera = false;
    }
    if (fin == std::string_view::npos)
      break;
    desde = fin + 1;
  }
}

}  // namespace

std::string NormalizarParte(std::string_view parte) {
  std::string out;
  out.reserve(parte.size());
  AgregarNormalizada(out, parte);
  return out;
}

std::string HashEnvio(const std::vector<std::string>& partes) {
  std::string texto;
  std::string normal;
  for (const std::string& parte : partes) {
    normal.clear();
    normal.reserve(parte.size());
    AgregarNormalizada(normal, parte);
    texto += std::to_string(normal.size());
    texto += '\n';
    texto += normal;
  }
  return Sha256Hex(texto);
}

std::string HashPedido(const RowView& pedido, const DataSet& renglones, const DataSet& textos) {
  std::string nro = Valor(pedido, "nro_pedido");
  return Documento(pedido,
                   {Vinculadas(renglones, "nro_pedido", nro), Vinculadas(textos, "n_comp", nro)});
}

std::string HashRecibo(const RowView& recibo, const DataSet& imputaciones) {
  return Documento(recibo, {Vinculadas(imputaciones, "uuid", Valor(recibo, "uuid"))});
}

std::string HashCliente(const RowView& cliente) { return Documento(cliente, {}); }

}  // namespace mg
