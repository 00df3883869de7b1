// The T-SQL rewriter of the embedded stand-in over arbitrary batches: it either translates or
// raises its own error naming the construct; any other outcome (a crash, a sanitizer report, a
// foreign exception) is a fault.

#include <cstdint>
#include <string>

#include "common/db/tsql/session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  mg::tsql::TranslateOptions options;
  options.database_name = "EMPRESA";
  try {
    mg::tsql::Translate(text, options);
  } catch (const mg::tsql::TsqlError&) {
    // A statement the layer cannot translate: reported to the caller, as designed.
  }
  return 0;
}
