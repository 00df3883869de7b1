/*
 * Keeps the process-wide DecimalSettings in three separate atomics. Each field is loaded or stored
 * on its own, so a read concurrent with a write may combine fields from both.
 */
#include "common/decimal_settings.h"

#include <atomic>

namespace mg {
namespace {

std::atomic<int> decimales_tot{0};
std::atomic<int> decimales_imp{0};
std::atomic<int> decimales_cnt{0};

}  // namespace

DecimalSettings CurrentDecimalSettings() {
  return DecimalSettings{decimales_tot.load(), decimales_imp.load(), decimales_cnt.load()};
}

void SetDecimalSettings(const DecimalSettings& settings) {
  decimales_tot.store(settings.decimales_tot);
  decimales_imp.store(settings.decimales_imp);
  decimales_cnt.store(settings.decimales_cnt);
}

}  // namespace mg
