/*
 * Builds a complete demo ERP company inside one transaction. OptionsForScale picks the sizes.
 * BuildCompany runs the embedded schema and data scripts, then the generators in a fixed order
 * that shares one Generation and its single random stream. It then runs the fixed-row scripts, and
 * last encodes every series' next number from the numbers the generators recorded. Any exception
 * rolls back and is rethrown.
 */
#include "tools/erpgen/demo_company.h"

#include <stdexcept>

#include "tools/erpgen/embedded.h"
#include "tools/erpgen/generation.h"
#include "tools/erpgen/sql_text.h"

namespace mg::erpgen {

CompanyOptions OptionsForScale(int scale, DateTime today) {
  CompanyOptions options;
  options.today = today.DateOnly();
  // A scale of zero or below keeps the default sizes.
  if (scale > 0) {
    options.customers = scale;
    options.articles = scale;
  }
  return options;
}

namespace {

// Every series gets its next number encoded: one past the last document the generator wrote in
// it, or 1.
void EncodeSeries(detail::Generation& gen, const SeriesEncoder& encode) {
  std::unique_ptr<DataSet> series =
      gen.conn.Query("select talonario from gva43 order by talonario");
  for (series->First(); !series->Eof(); series->Next()) {
    const int talonario = int(series->Value(0).ToInt());
    const auto last = gen.last_number.find(talonario);
    // A series whose last number is 57 gets 58; one the generator never used gets 1.
    const int64_t next = (last == gen.last_number.end() ? 0 : last->second) + 1;
    const std::string encoded = encode(next);
    // The throw reaches BuildCompany's handler, which rolls back everything written so far.
    if (encoded.empty()) {
      throw std::runtime_error("No se pudo codificar el próximo número del talonario " +
                               std::to_string(talonario));
    }
    gen.conn.Execute("update gva43 set proximo = " + Quote(encoded) +
                     " where talonario = " + std::to_string(talonario));
  }
}

}  // namespace

CompanyCounts BuildCompany(db::Connection& conn, const CompanyOptions& options,
                           const SeriesEncoder& encode) {
  // The random generator is seeded once here; every generator below draws from it in turn.
  detail::Generation gen{conn, options, Random(options.seed), {}, {}, {}, {}};
  conn.BeginTransaction();
  try {
    RunScript(conn, EmbeddedText(ErpScripts(), "empresa.sql"));
    RunScript(conn, EmbeddedText(ErpScripts(), "empresa_datos.sql"));
    // One script of GO-separated batches, as the procedures need.
    conn.Execute(EmbeddedText(ErpScripts(), "procedimientos.sql"));
    // The order matters: the calls share gen.random, so reordering changes every later value for
    // the same seed, and WriteCustomers runs after GenerateDocuments.
    detail::GenerateCustomers(gen);
    detail::GenerateArticles(gen);
    detail::GenerateDocuments(gen);
    detail::WriteCustomers(gen);
    detail::WriteReceiptTreasury(gen);
    detail::WriteFixedReceiptCustomers(gen);
    // Fixed rows that the posting tests and the demo name by code.
    RunScript(conn, EmbeddedText(ErpScripts(), "fijos_pedidos.sql"));
    RunScript(conn, EmbeddedText(ErpScripts(), "fijos_documentos.sql"));
    // Runs last, so it also reads series rows inserted by the fixed scripts, though their numbers
    // come only from gen.last_number.
    EncodeSeries(gen, encode);
    conn.Commit();
  } catch (...) {
    // The failure may already have ended the transaction, hence the check before rolling back.
    if (conn.InTransaction())
      conn.Rollback();
    throw;
  }
  return gen.counts;
}

}  // namespace mg::erpgen
