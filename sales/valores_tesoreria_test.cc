/*
 * Checks DiferenciaValores against a table of cases. Each case names its amounts, the total, the
 * empty-list flag and the expected reason.
 */
#include "sales/valores_tesoreria.h"

#include <gtest/gtest.h>

namespace mg::sales {
namespace {

// Builds a Decimal from one of the table's text literals.
Decimal D(const char* text) { return *Decimal::Parse(text); }

TEST(DiferenciaValoresTest, AgreesBelowOneCent) {
  struct Case {
    const char* name;
    std::vector<const char*> importes;
    const char* total;
    bool vacio_coincide;
    std::optional<std::string> expected;
  };
  // These cases pin the threshold. Half a cent short or over agrees, but exactly one cent apart is
  // refused. An empty list is refused only when vacio_coincide is false, and then the whole total
  // is reported as the difference.
  const std::vector<Case> cases = {
      {"exact", {"80", "20"}, "100", false, std::nullopt},
      {"short by half a cent", {"80", "19.995"}, "100", false, std::nullopt},
      {"over by half a cent", {"100.005"}, "100", false, std::nullopt},
      {"short by two cents",
       {"80", "19.98"},
       "100",
       false,
       "Total Informado: 100 no coincide con Total Valores: 99.98 - Diferencia: 0.02"},
      {"exactly one cent apart",
       {"99.99"},
       "100",
       false,
       "Total Informado: 100 no coincide con Total Valores: 99.99 - Diferencia: 0.01"},
      {"over",
       {"150.5"},
       "100",
       false,
       "Total Informado: 100 no coincide con Total Valores: 150.5 - Diferencia: 50.5"},
      {"empty list of an invoice", {}, "100", true, std::nullopt},
      {"empty list of a receipt",
       {},
       "100",
       false,
       "Total Informado: 100 no coincide con Total Valores: 0 - Diferencia: 100"},
      {"zero values are still values", {"0", "0"}, "0", false, std::nullopt},
  };
  for (const Case& c : cases) {
    // Each failure names the case that produced it.
    SCOPED_TRACE(c.name);
    std::vector<Decimal> importes;
    for (const char* importe : c.importes)
      importes.push_back(D(importe));
    EXPECT_EQ(DiferenciaValores(importes, D(c.total), c.vacio_coincide), c.expected);
  }
}

}  // namespace
}  // namespace mg::sales
