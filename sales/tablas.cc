/*
 * Cuts texts to column lengths counted in characters. It also looks up rows of the tax summary, or
 * adds them, by the pair of tax code and rate code.
 */
#include "sales/tablas.h"

#include "common/text.h"

namespace mg::sales {

void CortarTexto(std::string& texto, size_t largo, std::string_view campo,
                 const AvisoCorte& aviso) {
  if (Utf8Length(texto) <= largo)
    return;
  // The full text is moved out first, so the notice receives it uncut while `texto` keeps only the
  // first `largo` characters.
  std::string original = std::move(texto);
  texto = Utf8Prefix(original, largo);
  if (aviso)
    aviso(campo, original, largo);
}

// The code is cut before the scan, so the comparison uses the same form the row stores.
RenglonImpuesto& TablaImpuestos::BuscarOAgregar(std::string_view cod_impues, int64_t cod_alicuo) {
  std::string codigo(cod_impues);
  CortarTexto(codigo, 10, nombre_ + ".COD_IMPUES", aviso_);
  for (RenglonImpuesto& fila : *this) {
    if (fila.COD_ALICUO == cod_alicuo && fila.COD_IMPUES == codigo)
      return fila;
  }
  RenglonImpuesto nueva;
  nueva.COD_IMPUES = std::move(codigo);
  nueva.COD_ALICUO = cod_alicuo;
  return Agregar(std::move(nueva));
}

const RenglonImpuesto* TablaImpuestos::Buscar(std::string_view cod_impues,
                                              int64_t cod_alicuo) const {
  // The code is cut the same way as stored, but with no notice, so a 12-character code still finds
  // the row added under its first 10 characters.
  const std::string codigo = Utf8Prefix(cod_impues, 10);
  for (const RenglonImpuesto& fila : *this) {
    if (fila.COD_ALICUO == cod_alicuo && fila.COD_IMPUES == codigo)
      return &fila;
  }
  return nullptr;
}

}  // namespace mg::sales
