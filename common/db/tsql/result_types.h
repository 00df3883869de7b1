#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/db/tsql/translator.h"

namespace mg::tsql {

// The declared columns of the tables a query reads.
class SchemaLookup {
 public:
  virtual ~SchemaLookup() = default;
  // (name, declared type) of each column of table `table` in database `database` (empty: the
  // connection's own, or a #table), in table order; empty when there is no such table. Valid
  // until the next call.
  virtual const std::vector<std::pair<std::string, std::string>>& Columns(
      const std::string& database, const std::string& table) = 0;
};

// The types SQL Server gives the result columns of a SELECT (T-SQL nodes before rewriting), as
// declared type texts ("int", "decimal(38,2)", "varchar(30)", "float", "datetime"), one per
// result column ("*" expanded); "" where the type cannot be known from the text and the
// schema. A plain column has its declared type; IsNull(a, b) the type of a; COALESCE, CASE and
// UNION the highest of their branches by SQL Server's data type precedence; SUM and AVG of a
// decimal a decimal of precision 38; COUNT int; MIN and MAX their argument's type; arithmetic
// by precedence with SQL Server's precision and scale rules for decimals; CAST and CONVERT their
// target; literals int, numeric or varchar. Empty for a text that is no SELECT.
// Types the SELECT of a statement (a SELECT, or the one of INSERT ... SELECT) and marks in a copy
// of it (`marked`) the divisions of decimals and the conversions of decimals to text
// (Token::decimal_scale), which the rewriter then turns into exact decimal operations. False,
// leaving `marked` alone, when there is nothing to mark.
bool MarkDecimalOperations(const Seq& stmt, const TranslateOptions& options, SchemaLookup& schema,
                           Seq& marked);

std::vector<std::string> ResultTypes(const Seq& query, const TranslateOptions& options,
                                     SchemaLookup& schema);

}  // namespace mg::tsql
