/*
 * Spreads a receipt's money over its named due dates, in order.
 */
#include "posting/receipt_allocation.h"

#include <algorithm>
#include <set>

namespace mg {

Reparto RepartirCobro(Decimal total, const std::vector<VencimientoNombrado>& vencimientos) {
  Reparto reparto;
  reparto.restante = total;
  std::set<std::string> vistos;
  for (const VencimientoNombrado& v : vencimientos) {
    Decimal cobro;
    const bool primera_vez = vistos.insert(v.clave).second;
    // With a total of 150 and balances of 100 then 80, the cobros are 100 and 50 and restante is
    // 0. A clave named twice gets 0 the second time.
    if (primera_vez && v.saldo && *v.saldo > Decimal() && reparto.restante > Decimal()) {
      cobro = std::min(*v.saldo, reparto.restante);
      reparto.restante -= cobro;
    }
    reparto.cobros.push_back(cobro);
  }
  return reparto;
}

}  // namespace mg
