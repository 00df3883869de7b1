// XML tables as devices upload them (and as posting log files hold them). Reading never crashes
// whatever the text; a table that reads is written back by DataSetToXml, and that text reads
// again and writes the very same text (the written form is a fixed point). The JSON and
// recordset writers run over every table that reads, whatever odd values it holds.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/log_sink.h"
#include "common/tables/serialization.h"
#include "fuzz/fuzz_check.h"

namespace {

// Refusals are reported to the operator; the fuzzer has none.
class QuietMessages : public mg::MessageSink {
 public:
  void ShowMessage(mg::MessageKind, const std::string&) override {}
};

}  // namespace

// MG_FUZZ_VERBOSE=1 shows why each input was refused (when replaying one input).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (std::getenv("MG_FUZZ_VERBOSE") == nullptr) {
    mg::SetMessageSink(std::make_shared<QuietMessages>());
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  // Order lines are read with three extra number columns; the other parts with none.
  const bool order_lines = input.ConsumeBool();
  const std::string xml = input.ConsumeRemainingBytesAsString();
  std::vector<std::string> extra_float;
  if (order_lines) {
    extra_float = {"IMPORTE_SIN_IMPUESTOS", "IMPORTE_CON_IMPUESTOS", "IMPORTE_PROPORCIONADO"};
  }

  std::optional<mg::DataSet> table = mg::XmlToDataSet(xml, {}, extra_float);
  if (!table)
    return 0;

  std::string header = mg::ColumnHeaderJson(*table, 1000);
  FUZZ_CHECK(!header.empty());
  mg::RowJsonWriter rows(table->fields());
  std::string page;
  for (table->First(); !table->Eof(); table->Next())
    rows.Append(*table, page);
  mg::RecordsetToXml(*table);

  const std::string written = mg::DataSetToXml(*table);
  FUZZ_CHECK(!written.empty());
  std::optional<mg::DataSet> again = mg::XmlToDataSet(written);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(again->RecordCount() == table->RecordCount());
  FUZZ_CHECK(again->FieldCount() == table->FieldCount());
  FUZZ_CHECK(mg::DataSetToXml(*again) == written);
  return 0;
}
