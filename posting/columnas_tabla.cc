#include "posting/columnas_tabla.h"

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

ColumnasTabla::ColumnasTabla(TZRConn& conn, std::string_view tabla) {
  std::unique_ptr<DataSet> filas = conn.AbrirConsulta(
      "select column_name, character_maximum_length from information_schema.columns where "
      "table_name = " +
      QuotedStr(tabla));
  for (filas->First(); !filas->Eof(); filas->Next())
    largos_[UpperAscii(filas->Value(size_t(0)).ToText())] = filas->Value(size_t(1)).ToInt();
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
