/*
 * Sums the treasury amounts and takes their absolute difference from the total. It returns no
 * reason when that difference is under the threshold, or when the list is empty and empty lists
 * are allowed; otherwise it builds the message.
 */
#include "sales/valores_tesoreria.h"

namespace mg::sales {

std::optional<std::string> DiferenciaValores(const std::vector<Decimal>& importes, Decimal total,
                                             bool vacio_coincide) {
  if (importes.empty() && vacio_coincide)
    return std::nullopt;
  Decimal suma;
  for (Decimal importe : importes)
    suma += importe;
  Decimal diferencia = suma - total;
  if (diferencia < Decimal())
    diferencia = -diferencia;
  if (diferencia < Decimal::FromRaw(100))
    return std::nullopt;
  return "Total Informado: " + total.ToString() +
         " no coincide con Total Valores: " + suma.ToString() +
         " - Diferencia: " + diferencia.ToString();
}

}  // namespace mg::sales
