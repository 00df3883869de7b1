#pragma once

// The check of a receipt's treasury values against its total. Pure: no database.

#include <optional>
#include <string>
#include <vector>

#include "common/decimal.h"

namespace mg::sales {

// Compares the values' amounts with the document total. Returns nullopt when they agree (their
// difference is below 0.01), otherwise the reason: "Total Informado: " + total + " no coincide
// con Total Valores: " + sum + " - Diferencia: " + |difference|, numbers with "." as the point.
// An empty list agrees with any total when `vacio_coincide` (invoices post no values); a receipt
// passes false, so money it cannot put on any treasury account is refused instead of vanishing.
std::optional<std::string> DiferenciaValores(const std::vector<Decimal>& importes, Decimal total,
                                             bool vacio_coincide);

}  // namespace mg::sales
