#include "posting/columnas_tabla.h"

#include <mutex>
#include <optional>

#include "common/datetime.h"
#include "common/text.h"

namespace mg {

std::string CortarCaracteres(std::string_view texto, int64_t largo) {
  if (largo <= 0)
    return std::string(texto);
  size_t bytes = 0;
  for (int64_t caracteres = 0; bytes < texto.size(); ++caracteres) {
    if (caracteres == largo)
      return std::string(texto.substr(0, bytes));
    // Skip the continuation bytes of this character.
    ++bytes;
    while (bytes < texto.size() && (static_cast<unsigned char>(texto[bytes]) & 0xC0) == 0x80)
      ++bytes;
  }
  return std::string(texto);
}

namespace {

// Column lengths read lately, per server, database and table. A posting needs them for every
// order, and reading the catalogue costs more than a line of the order; they change only when the
// ERP's tables are altered, so a read serves the postings of the next minutes. A length that grew
// meanwhile cuts a text shorter than needed for that time (and says so); one that shrank fails
// the insert, and the upload is kept with its reason.
class LargosLeidos {
 public:
  static LargosLeidos& Instance() {
    static LargosLeidos instance;
    return instance;
  }
  std::optional<std::map<std::string, int64_t>> Buscar(const std::string& clave) {
    std::lock_guard lock(mutex_);
    auto it = leidos_.find(clave);
    if (it == leidos_.end() || Now().ms() - it->second.leido_ms > kVigenciaMs ||
        Now().ms() < it->second.leido_ms)
      return std::nullopt;
    return it->second.largos;
  }
  void Guardar(const std::string& clave, std::map<std::string, int64_t> largos) {
    std::lock_guard lock(mutex_);
    leidos_[clave] = Lectura{std::move(largos), Now().ms()};
  }

 private:
  static constexpr int64_t kVigenciaMs = 10 * 60 * 1000;
  struct Lectura {
    std::map<std::string, int64_t> largos;
    int64_t leido_ms = 0;
  };
  std::mutex mutex_;
  std::map<std::string, Lectura> leidos_;
};

}  // namespace

ColumnasTabla::ColumnasTabla(TZRConn& conn, std::string_view tabla) {
  const std::string clave = conn.Servidor + '\x1f' + conn.BaseDatos + '\x1f' + UpperAscii(tabla);
  if (std::optional<std::map<std::string, int64_t>> leidos =
          LargosLeidos::Instance().Buscar(clave)) {
    largos_ = std::move(*leidos);
    return;
  }
  std::unique_ptr<DataSet> filas = conn.AbrirConsulta(
      "select column_name, character_maximum_length from information_schema.columns where "
      "table_name = " +
      QuotedStr(tabla));
  for (filas->First(); !filas->Eof(); filas->Next())
    largos_[UpperAscii(filas->Value(size_t(0)).ToText())] = filas->Value(size_t(1)).ToInt();
  // A table without columns is not remembered: it may be created meanwhile.
  if (!largos_.empty())
    LargosLeidos::Instance().Guardar(clave, largos_);
}

bool ColumnasTabla::Existe(std::string_view columna) const {
  return largos_.count(UpperAscii(columna)) > 0;
}

int64_t ColumnasTabla::Largo(std::string_view columna) const {
  const auto it = largos_.find(UpperAscii(columna));
  return it == largos_.end() ? 0 : it->second;
}

void CortarTextos(TCampos& campos, const ColumnasTabla& columnas, std::string_view tabla,
                  const std::function<void(const std::string&)>& aviso) {
  for (size_t i = 0; i < campos.Count(); ++i) {
    TCampo& campo = campos[i];
    const std::string* texto = campo.Value.AsTextPtr();
    if (!texto)
      continue;
    std::string cortado = CortarCaracteres(*texto, columnas.Largo(campo.Name));
    if (cortado.size() == texto->size())
      continue;
    if (aviso) {
      aviso("Texto cortado a " + std::to_string(columnas.Largo(campo.Name)) +
            " caracteres: " + std::string(tabla) + "." + campo.Name + " = " + *texto);
    }
    campo.Value = Variant(std::move(cortado));
  }
}

}  // namespace mg
