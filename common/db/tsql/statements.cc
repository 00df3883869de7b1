// Batches and statements: GO, IF/ELSE, BEGIN ... END, and the DML, EXEC and SET statements.
#include <algorithm>
#include <string>

#include "common/db/tsql/result_types.h"
#include "common/db/tsql/translator.h"

namespace mg::tsql {
namespace {

// Tells whether a node is one of these keywords. EndOfStatement uses it to decide whether a word
// can begin the next statement, and EndOfCondition uses it to find where an IF condition stops. A
// keyword missing from this list is read as continuing the current statement.
bool IsStatementStart(const Node& n) {
  static constexpr std::string_view kWords[] = {
      "SELECT", "INSERT",   "UPDATE",   "DELETE",     "CREATE",  "ALTER",   "DROP",    "IF",
      "ELSE",   "BEGIN",    "END",      "EXEC",       "EXECUTE", "SET",     "DECLARE", "PRINT",
      "WHILE",  "RETURN",   "TRUNCATE", "USE",        "MERGE",   "GRANT",   "REVOKE",  "DENY",
      "COMMIT", "ROLLBACK", "SAVE",     "RAISERROR",  "THROW",   "WAITFOR", "DBCC",    "WITH",
      "FETCH",  "OPEN",     "CLOSE",    "DEALLOCATE", "GOTO",    "BREAK",   "CONTINUE"};
  for (auto w : kWords) {
    if (IsWord(n, w))
      return true;
  }
  return false;
}

bool IsSetOperator(const Node& n) {
  // ALL is listed so that in "UNION ALL SELECT" the SELECT, whose previous node is ALL, stays in
  // the same statement.
  return IsWord(n, "UNION") || IsWord(n, "EXCEPT") || IsWord(n, "INTERSECT") || IsWord(n, "ALL");
}

std::string FirstWord(const Seq& s, size_t i) {
  // Callers compare the result with keywords, so the empty string stands for no keyword: the index
  // is past the end, the node is a group, or the node is not a word.
  return i < s.size() && !s[i].group && s[i].tok.kind == TokenKind::kWord ? Upper(s[i].tok.text)
                                                                          : std::string();
}

// Index of the action word of "ALTER TABLE [db.][dbo.]name <action>", or npos.
size_t AlterTableAction(const Seq& b, size_t i) {
  // Example: in "ALTER TABLE dbo.t ALTER COLUMN", k starts at 2 on "dbo". That node is followed by
  // ".", so the loop moves on through "." to "t". The node after "t" is not a dot, so the function
  // returns 5, the index of the second ALTER.
  if (!IsWord(b[i], "ALTER") || i + 2 >= b.size() || !IsWord(b[i + 1], "TABLE"))
    return std::string::npos;
  size_t k = i + 2;
  while (k < b.size() && (IsNamePartNode(b[k]) || IsOp(b[k], "."))) {
    if (IsNamePartNode(b[k]) && k + 1 < b.size() && !IsOp(b[k + 1], "."))
      return k + 1;
    ++k;
  }
  return std::string::npos;
}

// One past the last node of the simple statement starting at `i`. T-SQL needs no ";": a
// statement ends where a keyword that cannot continue it starts the next one.
size_t EndOfStatement(const Seq& b, size_t i) {
  // Holds "(" for a parenthesized statement and otherwise the upper-cased leading keyword. Every
  // rule below keys on this value.
  const std::string kind = b[i].group ? "(" : FirstWord(b, i);
  if (kind == "CREATE" || kind == "ALTER") {
    size_t k = i + 1;
    // std::min keeps the index inside the sequence when the statement is a single word. Skipping
    // two nodes past "OR" lets CREATE OR ALTER PROC be recognised like CREATE PROC.
    if (IsWord(b[std::min(k, b.size() - 1)], "OR"))
      k += 2;
    std::string object = FirstWord(b, k);
    if (object == "PROC" || object == "PROCEDURE" || object == "TRIGGER" || object == "FUNCTION") {
      // Batch-end tokens split the batches before this runs, so the module body stops at the end
      // of its own batch.
      return b.size();  // a module body runs to the end of its batch
    }
  }
  // CASE ... END nesting depth. It keeps the END that closes a CASE from ending the statement, and
  // keywords inside a CASE are never taken as a new statement.
  int case_depth = 0;
  // seen_set lets the first SET of an UPDATE stay as its clause. seen_values tells INSERT ...
  // SELECT apart from an INSERT ... VALUES followed by a separate SELECT.
  bool seen_set = false, seen_values = false;
  size_t j = i + 1;
  // The scan starts after the leading node. It stops at ";", at an END that closes no CASE, or at
  // a word that starts a new statement, and the index where it stops is the result.
  for (; j < b.size(); ++j) {
    const Node& n = b[j];
    if (IsOp(n, ";"))
      break;
    // Parenthesized groups are single nodes, so a SELECT inside a subquery is never seen here.
    if (n.group || n.tok.kind != TokenKind::kWord)
      continue;
    // j is at least i + 1, so j - 1 is always a valid index.
    const Node& prev = b[j - 1];
    if (IsWord(n, "CASE")) {
      ++case_depth;
      continue;
    }
    if (IsWord(n, "END")) {
      // An END outside any CASE belongs to an enclosing BEGIN block, so it is left for ParseOne to
      // consume.
      if (case_depth == 0)
        break;
      --case_depth;
      continue;
    }
    if (case_depth > 0)
      continue;
    if (IsWord(n, "VALUES"))
      seen_values = true;
    if (!IsStatementStart(n))
      continue;
    if (IsWord(n, "WITH"))
      continue;
    // The check only matches when IF comes right after the object word, as in DROP TABLE IF
    // EXISTS.
    if (IsWord(n, "IF") && kind == "DROP" && j == i + 2)
      continue;  // DROP TABLE IF EXISTS
    if (IsWord(n, "SELECT")) {
      // Example: in "INSERT t VALUES (1) SELECT 1", VALUES is already seen, so the SELECT ends the
      // INSERT. In "INSERT t SELECT 1", VALUES is not seen, so the SELECT stays in the INSERT.
      if (IsSetOperator(prev) || (kind == "INSERT" && !seen_values) ||
          ((kind == "CREATE" || kind == "ALTER") && IsWord(prev, "AS")) ||
          (kind == "WITH" && prev.group)) {
        continue;
      }
      break;
    }
    if (IsWord(n, "SET")) {
      // The first SET of an UPDATE is its own clause, and a second SET starts a new statement.
      if (kind == "UPDATE" && !seen_set) {
        seen_set = true;
        continue;
      }
      if (IsWord(prev, "DELETE") || IsWord(prev, "UPDATE"))
        continue;  // ON DELETE SET NULL
      break;
    }
    if (IsWord(n, "UPDATE") || IsWord(n, "DELETE") || IsWord(n, "INSERT")) {
      // After ON or FOR these words are trigger events or foreign-key actions, not new statements.
      // After a group in a WITH statement they are the statement that uses the CTE.
      if (IsWord(prev, "ON") || IsWord(prev, "FOR") || (kind == "WITH" && prev.group))
        continue;
      break;
    }
    // INSERT ... EXEC keeps the EXEC as the source of the rows.
    if ((IsWord(n, "EXEC") || IsWord(n, "EXECUTE")) && kind == "INSERT")
      continue;
    // ALTER TABLE t ALTER COLUMN / DROP COLUMN
    if ((IsWord(n, "ALTER") || IsWord(n, "DROP")) && j == AlterTableAction(b, i))
      continue;
    // The FETCH in "OFFSET n ROWS FETCH NEXT m ROWS ONLY" is paging, not a cursor statement.
    if (IsWord(n, "FETCH") && (IsWord(prev, "ROWS") || IsWord(prev, "ROW")))
      continue;
    break;
  }
  return j;
}

// The condition runs up to the first statement keyword outside a CASE. If there is none, b.size()
// is returned, and ParseIf reports that as an error because the IF has no body.
size_t EndOfCondition(const Seq& b, size_t i) {
  int case_depth = 0;
  for (size_t j = i; j < b.size(); ++j) {
    if (IsWord(b[j], "CASE"))
      ++case_depth;
    // The CASE counter is raised above, before this check, so a CASE ... END pair inside the
    // condition leaves the depth at zero.
    if (IsWord(b[j], "END") && case_depth > 0) {
      --case_depth;
      continue;
    }
    if (case_depth == 0 && IsStatementStart(b[j]))
      return j;
  }
  return b.size();
}

void SkipSemicolons(const Seq& b, size_t& i) {
  // Moves i past a run of ";" nodes. A sequence with no ";" at i is left as it is.
  while (i < b.size() && IsOp(b[i], ";"))
    ++i;
}

// Declared in advance because ParseIf and ParseOne call each other for nested IF branches.
void ParseOne(const Seq& b, size_t& i, const TranslateOptions& options, std::vector<Step>& out);

void ParseIf(const Seq& b, size_t& i, const TranslateOptions& options, std::vector<Step>& out) {
  size_t start = ++i;
  size_t end = EndOfCondition(b, start);
  // An empty condition, or a condition with no statement after it, is a syntax error.
  if (end == start || end >= b.size())
    SyntaxErrorNear(end >= b.size() ? "IF" : NodeText(b[end]));
  RewriteContext ctx(options);
  Seq cond = Rewrite(Slice(b, start, end), ctx);
  // The condition is turned into a query that yields 1 or 0, and the step is marked kIf. Its
  // branches hold the nested steps.
  Step step = ctx.SqlStep("SELECT CASE WHEN " + Render(cond) + " THEN 1 ELSE 0 END");
  step.kind = Step::Kind::kIf;
  i = end;
  // The then-branch is exactly one statement, IF or BEGIN ... END block, as in T-SQL.
  ParseOne(b, i, options, step.then_steps);
  // Semicolons are scanned on a copy of i. When no ELSE follows, i still points just past the
  // then-branch, and the caller skips those semicolons itself.
  size_t k = i;
  SkipSemicolons(b, k);
  if (k < b.size() && IsWord(b[k], "ELSE")) {
    i = k + 1;
    if (i >= b.size())
      SyntaxErrorNear("ELSE");
    ParseOne(b, i, options, step.else_steps);
  }
  out.push_back(std::move(step));
}

// Parses one statement, IF or BEGIN ... END block starting at i, appends its steps to out and
// leaves i one past it.
void ParseOne(const Seq& b, size_t& i, const TranslateOptions& options, std::vector<Step>& out) {
  SkipSemicolons(b, i);
  if (i >= b.size())
    SyntaxErrorNear(b.empty() ? "" : NodeText(b.back()));
  if (IsWord(b[i], "IF"))
    return ParseIf(b, i, options, out);
  // ELSE or END reached here has no matching IF or BEGIN.
  if (IsWord(b[i], "ELSE") || IsWord(b[i], "END"))
    SyntaxErrorNear(b[i].tok.text);
  std::string next = FirstWord(b, i + 1);
  // BEGIN TRAN, TRY, CATCH and DISTRIBUTED are not blocks, so they fall through to
  // TranslateStatement.
  if (IsWord(b[i], "BEGIN") && next != "TRAN" && next != "TRANSACTION" && next != "TRY" &&
      next != "CATCH" && next != "DISTRIBUTED") {
    // A block adds no step of its own. Its statements are appended to out in order.
    ++i;
    while (true) {
      SkipSemicolons(b, i);
      if (i >= b.size())
        SyntaxErrorNear("BEGIN");
      if (IsWord(b[i], "END"))
        break;
      ParseOne(b, i, options, out);
    }
    // Steps over the END that closed the block.
    ++i;
    return;
  }
  size_t end = EndOfStatement(b, i);
  TranslateStatement(Slice(b, i, end), options, out);
  i = end;
}

// ---- EXEC, SET and the rest --------------------------------------------------------------------

void TranslateExec(const Seq& s, const TranslateOptions& options, std::vector<Step>& out) {
  // Index 0 is the EXEC keyword itself.
  size_t i = 1;
  if (i < s.size() && s[i].tok.kind == TokenKind::kVariable)
    Unsupported("EXEC @variable");
  if (i >= s.size() || s[i].group)
    Unsupported("EXEC de una cadena");
  std::vector<std::string> parts;
  while (i < s.size() && !s[i].group &&
         (s[i].tok.kind == TokenKind::kWord || s[i].tok.kind == TokenKind::kQuoted)) {
    parts.push_back(s[i].tok.text);
    ++i;
    // Consecutive dots add empty parts. Example: "db..proc" gives the parts {"db", "", "proc"},
    // and the name is the last part.
    if (i < s.size() && IsOp(s[i], ".")) {
      ++i;
      while (i < s.size() && IsOp(s[i], "."))
        parts.emplace_back(), ++i;
    } else {
      break;
    }
  }
  if (parts.empty())
    SyntaxErrorNear(NodeText(s[1]));
  const std::string name = parts.back();
  // With three or more parts, the first part names a database. Only the current database or master
  // is accepted.
  if (parts.size() >= 3 && !IEquals(parts[0], options.database_name) &&
      !IEquals(parts[0], "master")) {
    Unsupported("EXEC de un procedimiento de otra base (" + parts[0] + ")");
  }
  Step step;
  // Each comma-separated argument must be a single literal token or a minus sign followed by a
  // number. Example: "EXEC p 1, -2" gives the args {"1", "-2"}.
  for (const Seq& arg : SplitCommas(Slice(s, i, s.size()))) {
    if (arg.size() == 2 && IsOp(arg[0], "-") && arg[1].tok.kind == TokenKind::kNumber) {
      step.args.push_back("-" + arg[1].tok.text);
      continue;
    }
    if (arg.size() != 1 || arg[0].group) {
      if (!arg.empty() && arg[0].tok.kind == TokenKind::kVariable) {
        Unsupported("parámetros con nombre o variables en EXEC");
      }
      SyntaxErrorNear(arg.empty() ? "," : NodeText(arg[0]));
    }
    const Token& t = arg[0].tok;
    if (t.kind == TokenKind::kVariable)
      Unsupported("variables en EXEC");
    if (t.kind == TokenKind::kOp)
      SyntaxErrorNear(t.text);
    step.args.push_back(t.text);
  }
  // A name that StandInProcedure maps to the empty string is reported with error number 2812.
  if (IEquals(name, "sp_oledb_database")) {
    step.kind = Step::Kind::kListDatabases;
  } else if (std::string proc = StandInProcedure(name); !proc.empty()) {
    step.kind = Step::Kind::kExec;
    step.name = proc;
  } else {
    throw TsqlError("Could not find stored procedure '" + name + "'.", 2812);
  }
  out.push_back(std::move(step));
}

void AppendSeq(Seq& out, const Seq& more) { out.insert(out.end(), more.begin(), more.end()); }

// Options in this list, and the two checks above the loop, are accepted by pushing a
// default-constructed Step. Any other option is rejected as unsupported.
void TranslateSet(const Seq& s, std::vector<Step>& out) {
  static constexpr std::string_view kIgnored[] = {"ANSI_NULLS",
                                                  "QUOTED_IDENTIFIER",
                                                  "NOCOUNT",
                                                  "ANSI_PADDING",
                                                  "ANSI_WARNINGS",
                                                  "ARITHABORT",
                                                  "ARITHIGNORE",
                                                  "CONCAT_NULL_YIELDS_NULL",
                                                  "NUMERIC_ROUNDABORT",
                                                  "XACT_ABORT",
                                                  "DATEFORMAT",
                                                  "DATEFIRST",
                                                  "LANGUAGE",
                                                  "LOCK_TIMEOUT",
                                                  "TRANSACTION",
                                                  "IDENTITY_INSERT",
                                                  "DEADLOCK_PRIORITY",
                                                  "ANSI_NULL_DFLT_ON",
                                                  "ANSI_NULL_DFLT_OFF",
                                                  "ANSI_DEFAULTS",
                                                  "CURSOR_CLOSE_ON_COMMIT",
                                                  "TEXTSIZE",
                                                  "STATISTICS",
                                                  "NO_BROWSETABLE",
                                                  "QUERY_GOVERNOR_COST_LIMIT",
                                                  "REMOTE_PROC_TRANSACTIONS",
                                                  "FORCEPLAN"};
  if (s.size() < 2)
    SyntaxErrorNear("SET");
  if (s[1].tok.kind == TokenKind::kVariable)
    Unsupported("variables de T-SQL (SET " + s[1].tok.text + ")");
  std::string option = FirstWord(s, 1);
  // value is the last node only when that node is a word; otherwise it is empty. So only ROWCOUNT
  // 0 and IMPLICIT_TRANSACTIONS OFF pass their checks.
  std::string value = s.size() > 2 ? FirstWord(s, s.size() - 1) : std::string();
  if (option == "ROWCOUNT" && s.size() == 3 && s[2].tok.text == "0")
    return out.push_back(Step{});
  if (option == "IMPLICIT_TRANSACTIONS" && value == "OFF")
    return out.push_back(Step{});
  for (auto w : kIgnored) {
    if (option == w)
      return out.push_back(Step{});
  }
  Unsupported("SET " + (option.empty() ? NodeText(s[1]) : option));
}

// Turns TRUNCATE TABLE into a DELETE FROM the same name, followed by a kResetIdentity step for the
// table's last name part.
void TranslateTruncate(const Seq& s, RewriteContext& ctx, std::vector<Step>& out) {
  size_t i = 1;
  if (!IsWord(s[std::min(i, s.size() - 1)], "TABLE"))
    SyntaxErrorNear("TRUNCATE");
  ++i;
  if (i >= s.size())
    SyntaxErrorNear("TABLE");
  ResolvedName t = ReadName(s, i, ctx);
  // ReadName must consume every remaining node, and the name may not carry a database part.
  if (i != s.size() || !t.database.empty())
    SyntaxErrorNear(i < s.size() ? NodeText(s[i]) : "TABLE");
  Seq sql{MakeWord("DELETE"), MakeWord("FROM")};
  AppendSeq(sql, t.nodes);
  out.push_back(ctx.SqlStep(Render(sql)));
  Step reset;
  reset.kind = Step::Kind::kResetIdentity;
  reset.name = t.last;
  out.push_back(std::move(reset));
}

}  // namespace

void TranslateStatement(const Seq& raw, const TranslateOptions& options, std::vector<Step>& out) {
  Seq marked;
  // When a schema is given and MarkDecimalOperations reports a change, s refers to the marked
  // copy. Otherwise s refers to the raw input.
  const Seq& s =
      options.schema && MarkDecimalOperations(raw, options, *options.schema, marked) ? marked : raw;
  RewriteContext ctx(options);
  const std::string w = s[0].group ? "(" : FirstWord(s, 0);
  const std::string next = FirstWord(s, 1);
  if (w == "(" || w == "SELECT" || w == "WITH") {
    // Queries keep the sequence they were built from in step.query.
    Step step = ctx.SqlStep(Render(Rewrite(PushDownGroupFilters(s), ctx)));
    step.query = s;
    out.push_back(std::move(step));
  } else if (w == "UPDATE" || w == "DELETE") {
    // UPDATE and DELETE pass through PushDownGroupFilters, and INSERT does not.
    TranslateDml(PushDownGroupFilters(s), ctx, out);
  } else if (w == "INSERT") {
    TranslateDml(s, ctx, out);
  } else if (w == "CREATE") {
    TranslateCreate(s, ctx, out);
  } else if (w == "ALTER") {
    TranslateAlter(s, ctx, out);
  } else if (w == "DROP") {
    TranslateDrop(s, ctx, out);
  } else if (w == "TRUNCATE") {
    TranslateTruncate(s, ctx, out);
  } else if (w == "EXEC" || w == "EXECUTE") {
    TranslateExec(s, options, out);
  } else if (w == "SET") {
    TranslateSet(s, out);
  } else if (w == "PRINT") {
    out.push_back(Step{});
  } else if (w == "USE") {
    if (s.size() != 2 || !IEquals(s[1].tok.text, options.database_name))
      Unsupported("USE de otra base");
    out.push_back(Step{});
  } else if (w == "BEGIN" || w == "COMMIT" || w == "ROLLBACK" || w == "SAVE") {
    Unsupported(w + (next.empty() ? "" : " " + next) +
                " (las transacciones las abre y cierra la conexión)");
  } else if (!w.empty() && IsStatementStart(s[0])) {
    Unsupported(w);
  } else {
    SyntaxErrorNear(NodeText(s[0]));
  }
}

std::vector<Step> TranslateBatch(std::string_view tsql, const TranslateOptions& options) {
  // Tokenizes the text and translates every batch in it into one flat list of steps.
  return TranslateTokens(Tokenize(tsql), options);
}

std::vector<Step> TranslateTokens(const std::vector<Token>& tokens,
                                  const TranslateOptions& options) {
  std::vector<Step> steps;
  size_t start = 0;
  // k runs up to tokens.size() inclusive, so a last batch with no batch-end token after it is
  // still translated. Empty batches, where k equals start, are skipped.
  for (size_t k = 0; k <= tokens.size(); ++k) {
    if (k < tokens.size() && tokens[k].kind != TokenKind::kBatchEnd)
      continue;
    if (k > start) {
      Seq batch = BuildTree(tokens, start, k);
      size_t i = 0;
      while (true) {
        SkipSemicolons(batch, i);
        if (i >= batch.size())
          break;
        ParseOne(batch, i, options, steps);
      }
    }
    start = k + 1;
  }
  return steps;
}

}  // namespace mg::tsql
