#pragma once

#include <string>
#include <vector>

#include "common/db/tsql/translator.h"

namespace mg::tsql {

// SQL that creates the TEMP view `ref.ViewName()` over schema `schema` ("main" or the name the
// database is attached as). `catalog_name` is the database name the view reports.
std::string CatalogViewSql(const CatalogRef& ref, const std::string& schema,
                           const std::string& catalog_name);

// A column of a table, as pragma table_info reports it.
struct ColumnInfo {
  std::string name;
  std::string decl;
  bool rowid_alias = false;
};

// Statements that drop and recreate the triggers normalising written values of `table` (bit 0/1,
// rounded decimals, canonical dates, checked text lengths). Empty triggers are not created.
// `schema` is "main", or "temp" for a #table (its triggers live beside it).
std::vector<std::string> NormalizerSql(const std::string& table,
                                       const std::vector<ColumnInfo>& columns,
                                       const std::string& schema = "main");
std::vector<std::string> DropNormalizerSql(const std::string& table,
                                           const std::string& schema = "main");

// Double-quoted identifier and single-quoted literal.
std::string QuoteId(const std::string& name);
std::string QuoteText(const std::string& value);

}  // namespace mg::tsql
