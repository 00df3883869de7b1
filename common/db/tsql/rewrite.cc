// Expression-level rewriting of T-SQL into SQLite: names, functions, conversions, hints,
// literals, operators, and the select-list forms (alias = expr, TOP n).
#include <algorithm>
#include <cctype>
#include <string>

#include "common/db/tsql/translator.h"

namespace mg::tsql {
namespace {

// Bare words SQLite reserves that T-SQL lets a table or column use as a plain name.
bool NeedsQuoting(const std::string& upper) {
  // Compared by exact equality, so callers pass the word already uppercased; NamePart does so
  // before asking.
  static const std::string_view kWords[] = {
      "ABORT",     "AFTER",      "ALWAYS",    "ANALYZE", "ATTACH", "AUTOINCREMENT", "BEFORE",
      "CONFLICT",  "DEFERRABLE", "DEFERRED",  "DETACH",  "DO",     "EACH",          "EXCLUDE",
      "EXCLUSIVE", "FAIL",       "GENERATED", "GLOB",    "GROUPS", "IGNORE",        "IMMEDIATE",
      "INDEXED",   "INITIALLY",  "INSTEAD",   "LIMIT",   "MATCH",  "MATERIALIZED",  "NATURAL",
      "NOTHING",   "NOTNULL",    "OFFSET",    "OTHERS",  "PRAGMA", "QUERY",         "RAISE",
      "RECURSIVE", "REGEXP",     "REINDEX",   "RELEASE", "RENAME", "RETURNING",     "SAVEPOINT",
      "TEMP",      "TEMPORARY",  "VACUUM",    "VIRTUAL", "WINDOW", "WITHOUT",       "ISNULL",
      "REPLACE",   "ESCAPE",     "ROWID"};
  for (auto w : kWords) {
    if (upper == w)
      return true;
  }
  return false;
}

// Only a bare word token counts, matched case-insensitively through Upper, so nolock and NOLOCK
// both qualify; a group never does.
bool IsHintWord(const Node& n) {
  static constexpr std::string_view kHints[] = {"NOLOCK",
                                                "UPDLOCK",
                                                "ROWLOCK",
                                                "HOLDLOCK",
                                                "INDEX",
                                                "READPAST",
                                                "READUNCOMMITTED",
                                                "READCOMMITTED",
                                                "READCOMMITTEDLOCK",
                                                "REPEATABLEREAD",
                                                "SERIALIZABLE",
                                                "TABLOCK",
                                                "TABLOCKX",
                                                "PAGLOCK",
                                                "XLOCK",
                                                "NOWAIT",
                                                "FORCESEEK",
                                                "FORCESCAN",
                                                "NOEXPAND",
                                                "SNAPSHOT",
                                                "KEEPIDENTITY",
                                                "KEEPDEFAULTS",
                                                "IGNORE_CONSTRAINTS",
                                                "IGNORE_TRIGGERS",
                                                "FASTFIRSTROW"};
  if (n.group || n.tok.kind != TokenKind::kWord)
    return false;
  std::string u = Upper(n.tok.text);
  for (auto h : kHints) {
    if (u == h)
      return true;
  }
  return false;
}

// "(UPDLOCK, ROWLOCK, HOLDLOCK, INDEX(IX_0))": a group made of table hints.
bool IsHintGroup(const Node& n) {
  // Only the first element must be a hint word; after it the loop admits commas, nested groups
  // such as INDEX(IX_0), '=', numbers, quoted tokens and any word, so (SELECT ...) fails at its
  // first element while (NOLOCK, INDEX(IX_0)) passes.
  if (!n.group || n.kids.empty() || !IsHintWord(n.kids[0]))
    return false;
  for (const Node& k : n.kids) {
    if (!(IsHintWord(k) || IsOp(k, ",") || k.group || IsOp(k, "=") ||
          k.tok.kind == TokenKind::kNumber || k.tok.kind == TokenKind::kQuoted ||
          k.tok.kind == TokenKind::kWord)) {
      return false;
    }
  }
  return true;
}

// Words SQLite reserves, and words holding '#', '$' or '@' such as a #temp table name, become name
// nodes through MakeName; quoted tokens and all other words come back unchanged.
Node NamePart(const Node& n) {
  if (n.tok.kind == TokenKind::kWord) {
    std::string u = Upper(n.tok.text);
    if (NeedsQuoting(u) || n.tok.text[0] == '#' || n.tok.text.find('$') != std::string::npos ||
        n.tok.text.find('@') != std::string::npos) {
      return MakeName(n.tok.text);
    }
  }
  return n;
}

// Keys are lowercase and schema-qualified as ReadName builds them, except the bare sysobjects; a
// catalogue reference outside this list is refused.
const std::string_view kCatalogViews[] = {"sysobjects",
                                          "sys.objects",
                                          "sys.tables",
                                          "sys.views",
                                          "sys.procedures",
                                          "sys.columns",
                                          "information_schema.columns",
                                          "information_schema.tables"};

// Only @@IDENTITY, @@ROWCOUNT and @@VERSION get values; any other @@ name is reported by its own
// text, and an ordinary @variable by the generic variables message, both through Unsupported,
// which throws.
Node VariableValue(const Node& n) {
  std::string u = Upper(n.tok.text);
  if (u == "@@IDENTITY")
    return Call("mg_scope_identity", {});
  if (u == "@@ROWCOUNT")
    return Call("changes", {});
  if (u == "@@VERSION")
    return MakeString("mobilegate SQLite");
  if (u.rfind("@@", 0) == 0)
    Unsupported(n.tok.text);
  Unsupported("variables de T-SQL (" + n.tok.text + ")");
}

// Adds "AS <name>" after a catalogue view that the statement did not alias, so qualified column
// references (sysobjects.name) keep working.
void AliasCatalog(const Seq& in, size_t i, const ResolvedName& r, Seq& out) {
  // i is the position just past the name; an AS or a name token there means the statement already
  // gave an alias.
  if (i < in.size() && (IsWord(in[i], "AS") || IsName(in[i])))
    return;
  out.push_back(MakeWord("AS"));
  out.push_back(MakeName(r.last));
}

bool IsNamePart(const Node& n) {
  return !n.group && (n.tok.kind == TokenKind::kWord || n.tok.kind == TokenKind::kQuoted);
}

}  // namespace

bool IsTableHint(const Node& n) { return IsHintGroup(n); }

void RewriteContext::AddDatabase(const std::string& name) {
  for (const auto& d : databases) {
    if (IEquals(d, name))
      return;
  }
  databases.push_back(name);
}

void RewriteContext::AddCatalog(const CatalogRef& ref) {
  if (std::find(catalogs.begin(), catalogs.end(), ref) == catalogs.end())
    catalogs.push_back(ref);
}

// The step copies the databases and catalogue views gathered so far, so it is built after ReadName
// has seen every name of the statement.
Step RewriteContext::SqlStep(std::string sql) const {
  Step step;
  step.kind = Step::Kind::kSql;
  step.sql = std::move(sql);
  step.databases = databases;
  step.catalogs = catalogs;
  return step;
}

void Unsupported(const std::string& construct) {
  throw TsqlError("No soportado en la base embebida: " + construct);
}

void SyntaxErrorNear(const std::string& text) {
  throw TsqlError("Incorrect syntax near '" + text + "'.", 102);
}

// Matches name case-insensitively against three procedure names and returns the listed spelling,
// so P_PROVIDERID_SERIALIZABLE gives P_ProviderId_Serializable; any other name gives an empty
// string.
std::string StandInProcedure(std::string_view name) {
  for (std::string_view p : {"P_ProviderId_Serializable", "p_GetIncrementalValue_Serializable",
                             "sp_ZRGetIncrementalValue_Serializable"}) {
    if (IEquals(p, name))
      return std::string(p);
  }
  return {};
}

// Scans only the top level of s from index from, so words inside groups are not seen; returns
// std::string::npos when absent.
size_t FindWord(const Seq& s, std::string_view word, size_t from) {
  for (size_t i = from; i < s.size(); ++i) {
    if (IsWord(s[i], word))
      return i;
  }
  return std::string::npos;
}

Seq Slice(const Seq& s, size_t from, size_t to) {
  // to is clamped to the sequence length and an empty or reversed range gives an empty Seq, so
  // Slice(s, 3, npos) returns everything from index 3.
  to = std::min(to, s.size());
  if (from >= to)
    return {};
  return Seq(s.begin() + static_cast<std::ptrdiff_t>(from),
             s.begin() + static_cast<std::ptrdiff_t>(to));
}

// Splits only at top-level commas, since commas inside groups stay in their group node; "a, , b"
// gives three parts with an empty middle one, while an empty input gives no parts at all.
std::vector<Seq> SplitCommas(const Seq& s) {
  std::vector<Seq> parts(1);
  for (const Node& n : s) {
    if (IsOp(n, ",")) {
      parts.emplace_back();
    } else {
      parts.back().push_back(n);
    }
  }
  if (parts.size() == 1 && parts[0].empty())
    parts.clear();
  return parts;
}

// Inverse of SplitCommas: one comma operator between consecutive parts and none at the ends.
Seq JoinCommas(const std::vector<Seq>& parts) {
  Seq out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i)
      out.push_back(MakeOp(","));
    out.insert(out.end(), parts[i].begin(), parts[i].end());
  }
  return out;
}

// Checks run in order: mapped names and SQLite's built-ins pass through uppercased, any _BIN
// collation maps to MG_BIN before the case checks, and only Spanish sort orders get MG_ES_CI_AI.
// Latin1_General_CI_AI gives MG_CI_AI, Modern_Spanish_CI_AI gives MG_ES_CI_AI,
// SQL_Latin1_General_CP1_CI_AS gives MG_CI_AS; a name matching none throws.
std::string MapCollation(const std::string& name) {
  std::string u = Upper(name);
  if (u.rfind("MG_", 0) == 0 || u == "BINARY" || u == "NOCASE" || u == "RTRIM")
    return u;
  if (u == "DATABASE_DEFAULT")
    return "MG_CI_AS";
  if (u.find("_BIN") != std::string::npos)
    return "MG_BIN";
  bool spanish = u.rfind("MODERN_SPANISH", 0) == 0 || u.rfind("TRADITIONAL_SPANISH", 0) == 0;
  if (u.find("_CI_AI") != std::string::npos)
    return spanish ? "MG_ES_CI_AI" : "MG_CI_AI";
  if (u.find("_CI_AS") != std::string::npos)
    return "MG_CI_AS";
  if (u.find("_CS_AS") != std::string::npos)
    return "MG_CS_AS";
  Unsupported("intercalación " + name);
}

ResolvedName ReadName(const Seq& in, size_t& i, RewriteContext& ctx) {
  // Reads a dotted name starting at in[i] and leaves i just past its last part; an empty part as
  // in db..t is recorded as a null pointer.
  std::vector<const Node*> parts{&in[i]};
  size_t j = i + 1;
  while (j + 1 < in.size() && IsOp(in[j], ".")) {
    // Two dots in a row add an empty part and advance one token, so the second dot is taken as a
    // separator on the next pass.
    if (IsOp(in[j + 1], ".")) {
      parts.push_back(nullptr);
      ++j;
    } else if (IsNamePart(in[j + 1]) || IsOp(in[j + 1], "*")) {
      parts.push_back(&in[j + 1]);
      j += 2;
    } else {
      break;
    }
  }
  i = j;
  auto text = [](const Node* p) { return p ? p->tok.text : std::string(); };
  ResolvedName r;
  std::string db, schema;
  size_t first = 0;
  // db..t, db.dbo.t and db.sys.tables take parts[0] as the database (first 2); dbo.t drops the
  // schema (first 1); sys.x and information_schema.x keep the schema for catalogue lookup. Any
  // other prefix, such as s.t, leaves first at 0 and every part is emitted as written.
  if (parts.size() >= 3 &&
      (!parts[1] || IEquals(text(parts[1]), "dbo") || IEquals(text(parts[1]), "sys") ||
       IEquals(text(parts[1]), "information_schema"))) {
    db = text(parts[0]);
    if (parts[1] && !IEquals(text(parts[1]), "dbo"))
      schema = Lower(text(parts[1]));
    first = 2;
  } else if (parts.size() >= 2 && IEquals(text(parts[0]), "dbo")) {
    first = 1;
  } else if (parts.size() >= 2 &&
             (IEquals(text(parts[0]), "sys") || IEquals(text(parts[0]), "information_schema"))) {
    schema = Lower(text(parts[0]));
    first = 1;
  }
  if (first >= parts.size() || !parts[first])
    SyntaxErrorNear(text(parts[0]));
  // The connection's own database and tempdb are written without a database prefix.
  if (IEquals(db, ctx.options.database_name) || IEquals(db, "tempdb"))
    db.clear();
  r.database = db;
  r.last = text(parts[first]);
  std::string key = schema.empty() ? Lower(r.last) : schema + "." + Lower(r.last);
  // A bare sysobjects is a catalogue view, but x.sysobjects is treated as an ordinary table.
  bool catalog = !schema.empty() || (parts.size() - first == 1 && key == "sysobjects");
  if (catalog) {
    if (std::find(std::begin(kCatalogViews), std::end(kCatalogViews), key) ==
        std::end(kCatalogViews)) {
      Unsupported("vista de catálogo " + key);
    }
    CatalogRef ref{db, key};
    ctx.AddCatalog(ref);
    r.catalog = true;
    // Catalogue views are read from the temp schema under the reference's view name, with further
    // parts appended, so sys.columns.name becomes temp.<view>.name.
    r.nodes = {MakeWord("temp"), MakeOp("."), MakeName(ref.ViewName())};
    for (size_t k = first + 1; k < parts.size(); ++k) {
      r.nodes.push_back(MakeOp("."));
      r.nodes.push_back(NamePart(*parts[k]));
    }
    return r;
  }
  if (!db.empty()) {
    ctx.AddDatabase(db);
    r.nodes = {MakeName(db), MakeOp(".")};
  }
  for (size_t k = first; k < parts.size(); ++k) {
    // An empty part after the object position, as in a.b..c, is a syntax error.
    if (!parts[k])
      SyntaxErrorNear("..");
    if (k > first)
      r.nodes.push_back(MakeOp("."));
    r.nodes.push_back(NamePart(*parts[k]));
  }
  return r;
}

bool HasSelect(const Seq& s) {
  for (const Node& n : s) {
    if (IsWord(n, "SELECT"))
      return true;
  }
  return false;
}

Seq Rewrite(const Seq& raw, RewriteContext& ctx) {
  Seq restructured;
  // Only statements with a top-level SELECT go through RewriteSelects first; the token pass below
  // then works on its result.
  if (HasSelect(raw))
    restructured = RewriteSelects(raw);
  const Seq& in = HasSelect(raw) ? restructured : raw;
  Seq out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size();) {
    const Node& n = in[i];
    if (n.group) {
      // The old hint form "gva12 (nolock)".
      if (IsHintGroup(n) && !out.empty() && IsNamePart(out.back())) {
        ++i;
        continue;
      }
      // Nested groups are rewritten recursively with the same context, so their names land in the
      // same database and catalogue lists.
      out.push_back(MakeGroup(Rewrite(n.kids, ctx)));
      ++i;
      continue;
    }
    const std::string u = n.tok.kind == TokenKind::kWord ? Upper(n.tok.text) : std::string();
    switch (n.tok.kind) {
      case TokenKind::kWord:
        if (n.tok.generated) {
          out.push_back(n);
          ++i;
        } else if (u == "WITH" && i + 1 < in.size() && IsHintGroup(in[i + 1])) {
          i += 2;
        } else if (i + 1 < in.size() && in[i + 1].group && RewriteCall(u, in[i + 1], ctx, out)) {
          i += 2;
        } else if (u == "CURRENT_TIMESTAMP") {
          out.push_back(Call("getdate", {}));
          ++i;
        } else if (u == "COLLATE" && i + 1 < in.size() && IsNamePart(in[i + 1])) {
          out.push_back(n);
          out.push_back(MakeWord(MapCollation(in[i + 1].tok.text)));
          i += 2;
        } else if (u == "APPLY" || u == "PIVOT" || u == "UNPIVOT" || u == "TABLESAMPLE" ||
                   u == "CONTAINS" || u == "FREETEXT") {
          Unsupported(u);
        } else if (u == "FOR" && i + 1 < in.size() &&
                   (IsWord(in[i + 1], "XML") || IsWord(in[i + 1], "JSON") ||
                    IsWord(in[i + 1], "BROWSE"))) {
          Unsupported("FOR " + Upper(in[i + 1].tok.text));
        } else if (IsName(n)) {
          ResolvedName r = ReadName(in, i, ctx);
          out.insert(out.end(), r.nodes.begin(), r.nodes.end());
          if (r.catalog)
            AliasCatalog(in, i, r, out);
        } else {
          out.push_back(n);
          ++i;
        }
        break;
      case TokenKind::kQuoted: {
        ResolvedName r = ReadName(in, i, ctx);
        out.insert(out.end(), r.nodes.begin(), r.nodes.end());
        if (r.catalog)
          AliasCatalog(in, i, r, out);
        break;
      }
      case TokenKind::kVariable:
        out.push_back(VariableValue(n));
        ++i;
        break;
      case TokenKind::kOp:
        // !< and !> become >= and <=; compound assignments such as += and the ^ operator are
        // refused, and :: and == are syntax errors.
        if (n.tok.text == "!<") {
          out.push_back(MakeOp(">="));
        } else if (n.tok.text == "!>") {
          out.push_back(MakeOp("<="));
        } else if (n.tok.text.size() == 2 && n.tok.text[1] == '=' &&
                   std::string_view("+-*/%&|^").find(n.tok.text[0]) != std::string_view::npos) {
          Unsupported("operador " + n.tok.text);
        } else if (n.tok.text == "^") {
          Unsupported("operador ^");
        } else if (n.tok.text == "::" || n.tok.text == "==") {
          SyntaxErrorNear(n.tok.text);
        } else {
          out.push_back(n);
        }
        ++i;
        break;
      default:
        out.push_back(n);
        ++i;
        break;
    }
  }
  // Runs over the complete output of this level; nested groups got the same treatment in their own
  // recursive call.
  RewriteOperators(out);
  return out;
}

}  // namespace mg::tsql
