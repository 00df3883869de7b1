/*
 * Checks RepartirCobro case by case: each named due date, in order, gets the lesser of its balance
 * and the money still left. A due date that is not pending, has no positive balance or repeats a
 * key seen before gets 0, and what no due date takes is left over. Each case's due dates are
 * parsed into VencimientoNombrado values and the shares are compared in order.
 */
#include "posting/receipt_allocation.h"

#include <gtest/gtest.h>

namespace mg {
namespace {

TEST(RepartirCobroTest, PaysTheNamedDueDatesInOrderWhileTheMoneyLasts) {
  struct Case {
    const char* name;
    const char* total;
    // Due dates as "key=balance"; "key=-" is not pending.
    std::vector<std::string> vencimientos;
    std::vector<const char*> cobros;
    const char* restante;
  };
  const std::vector<Case> cases = {
      {"all of it applied", "100", {"a=60", "b=70"}, {"60", "40"}, "0"},
      {"money left on account", "100", {"a=60"}, {"60"}, "40"},
      {"exactly the balances", "130", {"a=60", "b=70"}, {"60", "70"}, "0"},
      {"more than both", "150", {"a=60", "b=70"}, {"60", "70"}, "20"},
      {"runs out before the last", "50", {"a=60", "b=70", "c=10"}, {"50", "0", "0"}, "0"},
      {"nothing matches", "100", {"a=-", "b=-"}, {"0", "0"}, "100"},
      {"unmatched in between", "100", {"a=30", "x=-", "b=30"}, {"30", "0", "30"}, "40"},
      {"no balance left, still pending", "100", {"a=0", "b=-5", "c=70"}, {"0", "0", "70"}, "30"},
      {"named twice", "100", {"a=60", "a=60", "b=70"}, {"60", "0", "40"}, "0"},
      {"cents", "10.01", {"a=3.335", "b=10"}, {"3.335", "6.675"}, "0"},
      {"no applications", "100", {}, {}, "100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<VencimientoNombrado> vencimientos;
    for (const std::string& text : c.vencimientos) {
      const size_t eq = text.find('=');
      // Everything after the first '=' is the balance, and "-" becomes no balance, meaning not
      // pending; "a=3.335" gives key a with balance 3.335.
      const std::string saldo = text.substr(eq + 1);
      vencimientos.push_back({text.substr(0, eq),
                              saldo == "-" ? std::nullopt : std::optional(*Decimal::Parse(saldo))});
    }
    const Reparto reparto = RepartirCobro(*Decimal::Parse(c.total), vencimientos);
    std::vector<Decimal> cobros;
    for (const char* cobro : c.cobros)
      cobros.push_back(*Decimal::Parse(cobro));
    // There is one share per due date, in the order given, zeros included.
    EXPECT_EQ(reparto.cobros, cobros);
    EXPECT_EQ(reparto.restante, *Decimal::Parse(c.restante));
  }
}

}  // namespace
}  // namespace mg
