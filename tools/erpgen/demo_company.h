#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/datetime.h"
#include "common/db/connection.h"

namespace mg::erpgen {

// Encodes a series' next number the way the ERP stores it in gva43.proximo (the series-number
// codec). Returns an empty text when it cannot.
using SeriesEncoder = std::function<std::string(int64_t)>;

// What to generate for one company database.
struct CompanyOptions {
  int customers = 300;   // besides the occasional customer "000000"
  int articles = 2000;   // including about 1 % of promotion kits
  DateTime today;        // reference date of documents, due dates and promotions
  uint64_t seed = 1947;  // same seed, same company
};

// The demo sizes (300 customers, 2,000 articles) for scale 0; for a scale N above 0, N customers
// and N articles (for example 100,000 for benchmarks).
CompanyOptions OptionsForScale(int scale, DateTime today);

// What BuildCompany wrote.
struct CompanyCounts {
  int64_t customers = 0, articles = 0, prices = 0, stock_rows = 0, invoices = 0, instalments = 0,
          receipts = 0, delivery_notes = 0;
};

// Creates the stand-in ERP company in an open, empty database: the schema, the reference data,
// the generated customers, articles, prices, stock and pending documents, and the encoded next
// number of every series. Everything runs in one transaction. Raises db::DbError (nothing is
// left half-written) or std::runtime_error when `encode` gives an empty text.
CompanyCounts BuildCompany(db::Connection& conn, const CompanyOptions& options,
                           const SeriesEncoder& encode);

}  // namespace mg::erpgen
