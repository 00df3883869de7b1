#pragma once

// Pieces of the DDL translation shared by CREATE TABLE (ddl.cc) and ALTER TABLE (alter_table.cc).

#include <string>
#include <vector>

#include "common/db/tsql/translator.h"

namespace mg::tsql::ddl {

struct ColumnType {
  std::string decl;       // declared type text
  std::string collation;  // empty when none
  bool integer = false;
};

struct Column {
  std::string name;
  ColumnType type;
  bool not_null = false;
  bool identity = false;
  bool primary_key = false;
  bool unique = false;
  int seed = 1;
  Seq default_value;
  std::string collation;
  Seq checks;      // rewritten " CHECK (...)" pieces
  Seq references;  // rewritten " REFERENCES ..." piece
};

// Reads a column type at `i` (name and optional "(n)" / "(p, s)"), advancing `i`.
ColumnType ReadColumnType(const Seq& s, size_t& i);
// Reads a column definition of CREATE TABLE or ALTER TABLE ADD.
Column ReadColumn(const Seq& e, RewriteContext& ctx);
// The column definition as SQLite text nodes; in ALTER TABLE ADD (for_add) SQLite takes only a
// literal default without parentheses, and no key.
Seq ColumnSql(const Column& c, bool for_add, RewriteContext& ctx);
bool IsConstraintStart(const Node& n);
void SkipIndexOptions(const Seq& s, size_t& i);
Seq NameList(const Node& group, RewriteContext& ctx);
Node IndexName(const std::string& table, const std::string& index);
Seq Unwrap(Seq v);
bool IsLiteral(const Seq& v);
ResolvedName ReadOwnName(const Seq& s, size_t& i, RewriteContext& ctx, const char* what);
Step NormalizeStep(const std::string& table, Step::Kind kind = Step::Kind::kNormalize);
void AppendSeq(Seq& out, const Seq& more);
void AlterTable(const Seq& s, size_t i, RewriteContext& ctx, std::vector<Step>& out);

}  // namespace mg::tsql::ddl
