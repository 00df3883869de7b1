#pragma once

// How a receipt's money is spread over the due dates the device names. Pure: no database.

#include <optional>
#include <string>
#include <vector>

#include "common/decimal.h"

namespace mg {

// One due date named by a receipt, as found in the customer's account.
struct VencimientoNombrado {
  std::string clave;             // identifies the due date (type, number, date)
  std::optional<Decimal> saldo;  // its open balance; nullopt when it is not a pending due date
                                 // of the receipt's customer
};

struct Reparto {
  std::vector<Decimal> cobros;  // per named due date, in order: what this receipt pays of it
  Decimal restante;             // money left unapplied (stays on the customer's account)
};

// Pays the named due dates in order from `total`: each gets its whole balance while the money
// lasts, the one where it runs out gets what is left, later ones nothing. A due date that is not
// pending, has no open balance (0 or less: paying it would only add to the money left), or was
// named before in the same receipt gets 0.
Reparto RepartirCobro(Decimal total, const std::vector<VencimientoNombrado>& vencimientos);

}  // namespace mg
