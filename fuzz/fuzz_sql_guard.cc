// The read-only guard of device-sent SQL. Whatever the text, it answers; and two texts it allows,
// joined by a semicolon on a line of its own, are two statements and must be refused (a literal,
// identifier or comment left open by the first text would have been refused already).

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "server/sql_guard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string first = input.ConsumeRandomLengthString(4096);
  const std::string second = input.ConsumeRemainingBytesAsString();

  const mg::SqlVerdict a = mg::CheckReadOnlySql(first);
  FUZZ_CHECK(a.allowed == a.reason.empty());
  const mg::SqlVerdict b = mg::CheckReadOnlySql(second);
  if (a.allowed && b.allowed) {
    FUZZ_CHECK(!mg::CheckReadOnlySql(first + "\n;\n" + second).allowed);
  }
  return 0;
}
