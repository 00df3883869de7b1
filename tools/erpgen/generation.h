#pragma once

// Internal to the demo company generator: the shared state of one generation.

#include <map>
#include <string>
#include <vector>

#include "common/db/connection.h"
#include "tools/erpgen/demo_company.h"
#include "tools/erpgen/random.h"

namespace mg::erpgen::detail {

struct Customer {
  std::string code;
  int id = 0;
  char iva_l = 'S', iva_d = 'N';
  std::string province, zone, street, locality, postal_code;
  std::string seller;
  int sale_condition = 1;
  int price_list = 1;
  bool enabled = true;
  int64_t balance_cents = 0;  // pending invoices less payments: the customer's saldo_cc
};

struct Article {
  std::string code;
  int id = 0;
  int vat_per_mille = 210;  // 210, 105 or 0
  bool stock = true;
  bool promotion = false;
  int64_t price_cents = 0;  // list 1 price
};

struct Generation {
  db::Connection& conn;
  const CompanyOptions& options;
  Random random;
  std::vector<Customer> customers;
  std::vector<Article> articles;
  std::map<int, int64_t> last_number;  // series -> highest document number generated
  CompanyCounts counts;
};

// Each writes its rows through the generation's connection.
void GenerateCustomers(Generation& gen);  // fills gen.customers, writes addresses and perceptions
void WriteCustomers(Generation& gen);     // gva14 rows (after the documents set the balances)
void GenerateArticles(Generation& gen);   // articles, kits, units, prices, stock, perceptions
void GenerateDocuments(Generation& gen);  // pending invoices, instalments, receipts
void WriteReceiptTreasury(Generation& gen);        // treasury vouchers of the generated receipts
void WriteFixedReceiptCustomers(Generation& gen);  // fixed customers 8002xx with pending invoices

}  // namespace mg::erpgen::detail
