/*
 * Registers on an SQLite connection the collations and scalar functions that give queries T-SQL
 * behaviour for text, catalogue lookups and identity values, then calls the conversion, arithmetic
 * and date registrations. Most functions give NULL for a NULL argument and raise SQL Server-worded
 * errors through sqlite3_result_error. Catalogue and identity functions run their own queries on
 * the calling connection, and object ids are a hash of the lowercased name rather than stored
 * numbers. ScopeIdentity and DbName read the FunctionContext given at registration, which must
 * stay alive while the connection can call them.
 */
#include "common/db/tsql/functions.h"

#include <sqlite3.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <optional>
#include <random>
#include <string>

#include "common/datetime.h"
#include "common/db/tsql/catalog.h"
#include "common/db/tsql/dates.h"
#include "common/db/tsql/session.h"
#include "common/db/tsql/text.h"

namespace mg::tsql {
namespace {

// ---- collations -----------------------------------------------------------------------------

template <TextCompare kMode>
int TextCollation(void*, int n1, const void* a, int n2, const void* b) {
  // SQLite passes lengths rather than terminated text, so the views are built from n1 and n2; the
  // template argument fixes the comparison mode per registered collation name.
  return CompareText(std::string_view(static_cast<const char*>(a), static_cast<size_t>(n1)),
                     std::string_view(static_cast<const char*>(b), static_cast<size_t>(n2)), kMode);
}

int DateCollation(void*, int n1, const void* a, int n2, const void* b) {
  return CompareDateTexts(std::string_view(static_cast<const char*>(a), static_cast<size_t>(n1)),
                          std::string_view(static_cast<const char*>(b), static_cast<size_t>(n2)));
}

// ---- text -----------------------------------------------------------------------------------

void Like(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (AnyNull(argc, argv))
    return sqlite3_result_null(ctx);
  int32_t escape = -1;
  if (argc == 3) {
    std::string e = TextOf(argv[2]);
    size_t i = 0;
    // The escape must be exactly one UTF-8 character: DecodeUtf8 moves i past one character, and
    // the comma operator then checks that this reached the end of the text.
    if (e.empty() || (DecodeUtf8(e, i), i != e.size())) {
      std::string msg =
          "The invalid escape character \"" + e + "\" was specified in a LIKE predicate.";
      return sqlite3_result_error(ctx, msg.c_str(), -1);
    }
    i = 0;
    escape = DecodeUtf8(e, i);
  }
  // Registering "like" replaces SQLite's own, so the LIKE operator calls this too, with the
  // pattern as the first argument and the tested text as the second.
  sqlite3_result_int(ctx, LikeMatch(TextOf(argv[0]), TextOf(argv[1]), escape));
}

void Upper(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
    return sqlite3_result_null(ctx);
  ResultText(ctx, UpperText(TextOf(argv[0])));
}

void Lower(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
    return sqlite3_result_null(ctx);
  ResultText(ctx, LowerText(TextOf(argv[0])));
}

void Len(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
    return sqlite3_result_null(ctx);
  std::string t = TextOf(argv[0]);
  // Only trailing blanks are ignored, and characters rather than bytes are counted: 'ab  ' gives
  // 2, ' ab' gives 3.
  while (!t.empty() && t.back() == ' ')
    t.pop_back();
  sqlite3_result_int64(ctx, static_cast<int64_t>(CharCount(t)));
}

void DataLength(sqlite3_context* ctx, int, sqlite3_value** argv) {
  int type = sqlite3_value_type(argv[0]);
  if (type == SQLITE_NULL)
    return sqlite3_result_null(ctx);
  // Blobs report their byte size; any other value counts the characters of its text form.
  if (type == SQLITE_BLOB)
    return sqlite3_result_int(ctx, sqlite3_value_bytes(argv[0]));
  sqlite3_result_int64(ctx, static_cast<int64_t>(CharCount(TextOf(argv[0]))));
}

template <bool kLeft>
void LeftRight(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (AnyNull(argc, argv))
    return sqlite3_result_null(ctx);
  int64_t n = sqlite3_value_int64(argv[1]);
  if (n < 0) {
    return sqlite3_result_error(ctx,
                                kLeft ? "Invalid length parameter passed to the left function."
                                      : "Invalid length parameter passed to the right function.",
                                -1);
  }
  std::string t = TextOf(argv[0]);
  size_t count = CharCount(t);
  size_t take = std::min(count, static_cast<size_t>(n));
  if (kLeft)
    return ResultText(ctx, std::string(FirstChars(t, take)));
  // RIGHT skips the bytes of the first count - take characters: 'hello' with 2 has count 5, skips
  // 'hel' and returns 'lo'; a length past the end keeps the whole text.
  ResultText(ctx, t.substr(FirstChars(t, count - take).size()));
}

void CharIndex(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (AnyNull(argc, argv))
    return sqlite3_result_null(ctx);
  std::string needle = LowerText(TextOf(argv[0]));
  std::string hay = LowerText(TextOf(argv[1]));
  int64_t start = argc > 2 ? std::max<int64_t>(1, sqlite3_value_int64(argv[2])) : 1;
  if (needle.empty())
    return sqlite3_result_int(ctx, 0);
  // Both texts are lowercased, so the search ignores case; the start (at least 1) is a character
  // position turned into a byte offset, and the byte position found is turned back into a 1-based
  // character position, so 'b' in 'abc' gives 2.
  size_t from = FirstChars(hay, static_cast<size_t>(start - 1)).size();
  size_t pos = hay.find(needle, from);
  if (pos == std::string::npos)
    return sqlite3_result_int(ctx, 0);
  sqlite3_result_int64(ctx,
                       static_cast<int64_t>(CharCount(std::string_view(hay).substr(0, pos))) + 1);
}

void Replicate(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (AnyNull(argc, argv))
    return sqlite3_result_null(ctx);
  int64_t n = sqlite3_value_int64(argv[1]);
  std::string t = TextOf(argv[0]);
  if (n < 0)
    return sqlite3_result_null(ctx);
  // The product is taken in double so a huge count cannot overflow; output is capped at 8000
  // bytes, so 'ab' asked 5000 times becomes 4000 copies.
  if (static_cast<double>(n) * static_cast<double>(t.size()) > 8000)
    n = 8000 / std::max<size_t>(1, t.size());
  std::string out;
  for (int64_t i = 0; i < n; ++i)
    out += t;
  ResultText(ctx, out);
}

void Space(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
    return sqlite3_result_null(ctx);
  int64_t n = sqlite3_value_int64(argv[0]);
  if (n < 0)
    return sqlite3_result_null(ctx);
  ResultText(ctx, std::string(static_cast<size_t>(std::min<int64_t>(n, 8000)), ' '));
}

void Str(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (AnyNull(argc, argv))
    return sqlite3_result_null(ctx);
  double v = sqlite3_value_double(argv[0]);
  // Defaults are a length of 10 and no decimals; decimals are limited to 0..16.
  int len = argc > 1 ? sqlite3_value_int(argv[1]) : 10;
  int dec = argc > 2 ? std::min(16, std::max(0, sqlite3_value_int(argv[2]))) : 0;
  if (len <= 0 || len > 8000)
    return sqlite3_result_null(ctx);
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", dec, v);
  std::string s = buf;
  // Decimals are given up one at a time until the text fits: STR(123.456, 5, 2) tries "123.46" (6
  // characters), then "123.5".
  while (static_cast<int>(s.size()) > len && dec > 0) {
    std::snprintf(buf, sizeof buf, "%.*f", --dec, v);
    s = buf;
  }
  // Too long even with no decimals: the field is filled with asterisks, so STR(12345, 3) gives
  // "***"; otherwise blanks right-align it to exactly len characters.
  if (static_cast<int>(s.size()) > len)
    return ResultText(ctx, std::string(static_cast<size_t>(len), '*'));
  ResultText(ctx, std::string(static_cast<size_t>(len) - s.size(), ' ') + s);
}

// Loose SQL Server rules: blanks, a currency sign, a sign, digits with "," and one ".", and an
// exponent.
bool LooksNumeric(std::string_view t) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!t.empty() && blank(t.front()))
    t.remove_prefix(1);
  while (!t.empty() && blank(t.back()))
    t.remove_suffix(1);
  if (t.empty())
    return false;
  size_t i = 0;
  // Accepts a dollar sign or one of the three multi-byte signs listed, moving i past it; it runs
  // both before and after the sign, so "$-5" and "-$5" both pass.
  auto currency = [&] {
    if (i < t.size() && t[i] == '$')
      return ++i, true;
    for (std::string_view sym : {"\xE2\x82\xAC", "\xC2\xA3", "\xC2\xA5"}) {
      if (t.substr(i, sym.size()) == sym)
        return i += sym.size(), true;
    }
    return false;
  };
  currency();
  if (i < t.size() && (t[i] == '+' || t[i] == '-'))
    ++i;
  currency();
  size_t digits = 0;
  bool point = false;
  // Commas are allowed anywhere before the point and in any number, so "1,00,0.5" passes.
  for (; i < t.size(); ++i) {
    if (std::isdigit(static_cast<unsigned char>(t[i]))) {
      ++digits;
    } else if (t[i] == ',' && !point) {
    } else if (t[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  // An exponent (e, E, d or D) is only read after at least one digit and needs at least one digit
  // of its own, so "1e" fails.
  if (i < t.size() && digits && std::string_view("eEdD").find(t[i]) != std::string_view::npos) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
      ++i;
    size_t exp = 0;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])))
      ++i, ++exp;
    if (!exp)
      return false;
  }
  return i == t.size();
}

void IsNumeric(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // Stored numbers are always numeric; text is checked by LooksNumeric, and blobs and NULL give 0.
  switch (sqlite3_value_type(argv[0])) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
      return sqlite3_result_int(ctx, 1);
    case SQLITE_TEXT:
      return sqlite3_result_int(ctx, LooksNumeric(TextOf(argv[0])));
    default:
      return sqlite3_result_int(ctx, 0);
  }
}

void NewId(sqlite3_context* ctx, int, sqlite3_value**) {
  unsigned char b[16];
  sqlite3_randomness(16, b);
  // Sets the version nibble to 4 and the top two bits of byte 8 to 10, as a random version 4 UUID
  // has, before printing the 16 bytes as uppercase hex in 8-4-4-4-12 groups.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  char buf[40];
  std::snprintf(buf, sizeof buf,
                "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                b[15]);
  ResultText(ctx, buf);
}

// ---- catalogue and identity -----------------------------------------------------------------

// Last part of an object name as written in OBJECT_ID('[dbo].[x]') or IDENT_CURRENT('x').
std::string ObjectName(std::string_view text) {
  // Only a dot outside brackets splits, and the last one wins: '[dbo].[a.b]' gives '[a.b]', which
  // then loses its brackets and quotes as 'a.b'.
  size_t dot = std::string_view::npos;
  bool in_bracket = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '[')
      in_bracket = true;
    if (text[i] == ']')
      in_bracket = false;
    if (text[i] == '.' && !in_bracket)
      dot = i;
  }
  std::string_view last = dot == std::string_view::npos ? text : text.substr(dot + 1);
  std::string name;
  for (char c : last) {
    if (c != '[' && c != ']' && c != '"')
      name.push_back(c);
  }
  return name;
}

// Runs a one-value query on the function's own connection; nullopt for no row or NULL.
std::optional<int64_t> QueryInt(sqlite3* db, const std::string& sql, const std::string& arg) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
    return std::nullopt;
  // Only a query with parameters gets the argument, as ?1; the max(rowid) query in IdentNext has
  // none. Only the first row is read.
  if (sqlite3_bind_parameter_count(stmt) > 0) {
    sqlite3_bind_text(stmt, 1, arg.c_str(), -1, SQLITE_TRANSIENT);
  }
  std::optional<int64_t> r;
  if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_type(stmt, 0) != SQLITE_NULL) {
    r = sqlite3_column_int64(stmt, 0);
  }
  sqlite3_finalize(stmt);
  return r;
}

// Type of an object of the main database: 'U', 'V', 'P' or nothing.
std::optional<char> ObjectType(sqlite3* db, const std::string& name) {
  // The numbers are the character codes of 'U', 'P' and 'V', cast back to char below; a view whose
  // name starts with mg_proc_ counts as a procedure, and a name matches itself or its mg_proc_
  // form without regard to case.
  auto t = QueryInt(db,
                    "SELECT CASE WHEN type = 'table' THEN 85 WHEN substr(name, 1, 8) = 'mg_proc_' "
                    "THEN 80 ELSE 86 END FROM main.sqlite_schema WHERE type IN ('table', 'view') "
                    "AND (name = ?1 COLLATE NOCASE OR name = 'mg_proc_' || ?1 COLLATE NOCASE)",
                    name);
  if (!t)
    return std::nullopt;
  return static_cast<char>(*t);
}

void ObjectIdFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
    return sqlite3_result_null(ctx);
  std::string name = ObjectName(TextOf(argv[0]));
  auto type = ObjectType(sqlite3_context_db_handle(ctx), name);
  if (!type)
    return sqlite3_result_null(ctx);
  if (argc > 1 && sqlite3_value_type(argv[1]) != SQLITE_NULL) {
    std::string want = UpperText(TextOf(argv[1]));
    // The wanted type is compared in upper case without trailing blanks, so OBJECT_ID('t', 'u ')
    // finds a table; any other type gives NULL.
    while (!want.empty() && want.back() == ' ')
      want.pop_back();
    if (want != std::string(1, *type))
      return sqlite3_result_null(ctx);
  }
  // The id is the hash of the stripped name, so the same name in any case gives the same id.
  sqlite3_result_int64(ctx, ObjectIdOf(name));
}

int64_t ByteLength(const DeclaredType& t) {
  const std::string& n = t.name;
  // A negative declared length, such as (-1), reports -1 whatever the type.
  if (t.length < 0)
    return -1;
  if (n == "nchar" || n == "nvarchar")
    return t.length * 2;
  if (n == "char" || n == "varchar" || n == "binary" || n == "varbinary")
    return t.length;
  if (n == "int")
    return 4;
  if (n == "smallint")
    return 2;
  if (n == "tinyint" || n == "bit")
    return 1;
  if (n == "bigint" || n == "datetime" || n == "money" || n == "float" || n == "datetime2")
    return 8;
  if (n == "smalldatetime" || n == "real" || n == "smallmoney")
    return 4;
  if (n == "date")
    return 3;
  // Decimal storage grows with precision: decimal(10, 2) falls in the 10..19 band and gives 9;
  // types not listed report 16.
  if (n == "decimal" || n == "numeric")
    return t.precision <= 9 ? 5 : t.precision <= 19 ? 9 : t.precision <= 28 ? 13 : 17;
  return 16;
}

void ColLength(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (AnyNull(argc, argv))
    return sqlite3_result_null(ctx);
  sqlite3* db = sqlite3_context_db_handle(ctx);
  std::string table = ObjectName(TextOf(argv[0]));
  std::string column = TextOf(argv[1]);
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db,
                         "SELECT type FROM pragma_table_info(?1) WHERE name = ?2 COLLATE NOCASE",
                         -1, &stmt, nullptr) != SQLITE_OK) {
    return sqlite3_result_null(ctx);
  }
  sqlite3_bind_text(stmt, 1, table.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(stmt, 2, column.c_str(), -1, SQLITE_TRANSIENT);
  if (sqlite3_step(stmt) == SQLITE_ROW) {
    const auto* decl = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_result_int64(ctx, ByteLength(ParseDeclaredType(decl ? decl : "")));
  } else {
    sqlite3_result_null(ctx);
  }
  sqlite3_finalize(stmt);
}

void IdentCurrent(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
    return sqlite3_result_null(ctx);
  sqlite3* db = sqlite3_context_db_handle(ctx);
  std::string name = ObjectName(TextOf(argv[0]));
  // sqlite_sequence holds the last AUTOINCREMENT value handed out for a table that has used one.
  auto seq =
      QueryInt(db, "SELECT seq FROM main.sqlite_sequence WHERE name = ?1 COLLATE NOCASE", name);
  if (seq)
    return sqlite3_result_int64(ctx, *seq);
  // A table with an identity that never held a row reports its seed.
  auto sql_has_identity =
      QueryInt(db,
               "SELECT 1 FROM main.sqlite_schema WHERE type = 'table' AND name = ?1 COLLATE NOCASE "
               "AND instr(upper(sql), 'AUTOINCREMENT') > 0",
               name);
  if (sql_has_identity)
    return sqlite3_result_int(ctx, 1);
  sqlite3_result_null(ctx);
}

// The identity the row being inserted into the table receives (used inside that INSERT).
void IdentNext(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
    return sqlite3_result_null(ctx);
  sqlite3* db = sqlite3_context_db_handle(ctx);
  std::string name = ObjectName(TextOf(argv[0]));
  auto seq =
      QueryInt(db, "SELECT seq FROM main.sqlite_sequence WHERE name = ?1 COLLATE NOCASE", name);
  auto max = QueryInt(db, "SELECT max(rowid) FROM main." + QuoteId(name), "");
  // One past the larger of the last sequence value and the largest rowid: seq 7 and max rowid 9
  // give 10, and an empty table without a sequence row gives 1.
  sqlite3_result_int64(ctx, std::max(seq.value_or(0), max.value_or(0)) + 1);
}

void ScopeIdentity(sqlite3_context* ctx, int, sqlite3_value**) {
  const auto* context = static_cast<const FunctionContext*>(sqlite3_user_data(ctx));
  if (!context->last_identity)
    return sqlite3_result_null(ctx);
  sqlite3_result_int64(ctx, *context->last_identity);
}

void DbName(sqlite3_context* ctx, int, sqlite3_value**) {
  const auto* context = static_cast<const FunctionContext*>(sqlite3_user_data(ctx));
  ResultText(ctx, context->database_name);
}

void MgObjectId(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
    return sqlite3_result_null(ctx);
  // Unlike object_id, the text is hashed as given, without removing a schema or brackets, and no
  // object has to exist.
  sqlite3_result_int64(ctx, ObjectIdOf(TextOf(argv[0])));
}

template <int kWhat>
void TypeFact(sqlite3_context* ctx, int, sqlite3_value** argv) {
  DeclaredType t = ParseDeclaredType(TextOf(argv[0]));
  if (kWhat == 0)
    return ResultText(ctx, t.name);
  // Any name containing "char", plus text and ntext, counts as text; only decimal and numeric have
  // precision and scale here, so money gives NULL for both.
  bool text = t.name.find("char") != std::string::npos || t.name == "text" || t.name == "ntext";
  bool numeric = t.name == "decimal" || t.name == "numeric";
  // Names containing "text" report 2147483647 as length, other text types their declared length;
  // 'decimal(10,2)' gives NULL length, precision 10 and scale 2.
  if (kWhat == 1)
    return text ? sqlite3_result_int64(
                      ctx, t.name.find("text") != std::string::npos ? 2147483647 : t.length)
                : sqlite3_result_null(ctx);
  if (kWhat == 2)
    return numeric ? sqlite3_result_int(ctx, t.precision) : sqlite3_result_null(ctx);
  return numeric ? sqlite3_result_int(ctx, t.scale) : sqlite3_result_null(ctx);
}

// One row of the function table; since args is SQLite's argument count, a name with several
// counts, such as str, has one row per count.
struct Registration {
  const char* name;
  int args;
  bool deterministic;
  void (*fn)(sqlite3_context*, int, sqlite3_value**);
};

}  // namespace

std::string TextOf(sqlite3_value* v) {
  // sqlite3_value_text converts the value to text first, and sqlite3_value_bytes called after it
  // gives that text's length, so the order of the two calls matters; NULL gives empty text.
  const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
  return p ? std::string(p, static_cast<size_t>(sqlite3_value_bytes(v))) : std::string();
}

void ResultText(sqlite3_context* ctx, const std::string& s) {
  sqlite3_result_text(ctx, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

bool AnyNull(int argc, sqlite3_value** argv) {
  for (int i = 0; i < argc; ++i) {
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
      return true;
  }
  return false;
}

int64_t ObjectIdOf(std::string_view name) {
  // Each byte of the lowercased name is xored in and multiplied with 32-bit wraparound; masking to
  // 31 bits keeps the id positive and 0 is replaced by 1, so no id is 0.
  uint32_t h = 2166136261u;
  for (char c : LowerText(name)) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  h &= 0x7FFFFFFF;
  return h ? h : 1;
}

DeclaredType ParseDeclaredType(std::string_view decl) {
  DeclaredType t;
  size_t i = 0;
  // The type name is the leading run of letters, digits and underscores, lowercased; "integer"
  // becomes "int".
  while (i < decl.size() && (std::isalnum(static_cast<unsigned char>(decl[i])) || decl[i] == '_'))
    ++i;
  t.name = LowerText(decl.substr(0, i));
  if (t.name == "integer")
    t.name = "int";
  int args[2] = {0, 0};
  int count = 0;
  size_t open = decl.find('(');
  if (open != std::string_view::npos) {
    size_t k = open + 1;
    // Reads at most two numbers from the first parenthesis, each with optional blanks, minus sign
    // and a following comma; a non-digit ends the list, so "decimal(10, 2)" gives 10 and 2.
    while (count < 2 && k < decl.size()) {
      while (k < decl.size() && decl[k] == ' ')
        ++k;
      bool negative = k < decl.size() && decl[k] == '-';
      if (negative)
        ++k;
      int v = 0;
      size_t start = k;
      while (k < decl.size() && std::isdigit(static_cast<unsigned char>(decl[k])) &&
             v < 100000000) {
        v = v * 10 + (decl[k++] - '0');
      }
      if (k == start)
        break;
      args[count++] = negative ? -v : v;
      while (k < decl.size() && decl[k] == ' ')
        ++k;
      if (k < decl.size() && decl[k] == ',')
        ++k;
    }
  }
  // decimal and numeric default to precision 18 and scale 0; other types take the first number as
  // length, and char types without one get a length of 1, so "NVARCHAR" gives nvarchar with length
  // 1.
  if (t.name == "decimal" || t.name == "numeric") {
    t.precision = count >= 1 ? args[0] : 18;
    t.scale = count >= 2 ? args[1] : 0;
  } else if (count >= 1) {
    t.length = args[0];
  } else if (t.name == "char" || t.name == "varchar" || t.name == "nchar" || t.name == "nvarchar") {
    t.length = 1;
  }
  if (t.name == "money")
    t.precision = 19, t.scale = 4;
  if (t.name == "smallmoney")
    t.precision = 10, t.scale = 4;
  return t;
}

void RegisterFunctions(sqlite3* db, const FunctionContext* context) {
  struct Collation {
    const char* name;
    int (*fn)(void*, int, const void*, int, const void*);
  };
  static const Collation kCollations[] = {
      {"MG_CI_AS", TextCollation<TextCompare::kCiAs>},
      {"MG_CI_AI", TextCollation<TextCompare::kCiAi>},
      {"MG_ES_CI_AI", TextCollation<TextCompare::kEsCiAi>},
      {"MG_CS_AS", TextCollation<TextCompare::kCsAs>},
      {"MG_BIN", TextCollation<TextCompare::kBinary>},
      {"MG_DATE", DateCollation},
  };
  // Collations come first; a failure throws with SQLite's message, leaving what was already
  // registered in place.
  for (const auto& c : kCollations) {
    if (sqlite3_create_collation_v2(db, c.name, SQLITE_UTF8, nullptr, c.fn, nullptr) != SQLITE_OK) {
      throw TsqlError(sqlite3_errmsg(db));
    }
  }
  // Non-deterministic entries either draw random bytes or read the catalogue or sequence, which
  // change between calls with the same arguments; SQLITE_DETERMINISTIC lets SQLite reuse results
  // of the others.
  static const Registration kFunctions[] = {
      {"like", 2, true, Like},
      {"like", 3, true, Like},
      {"upper", 1, true, Upper},
      {"lower", 1, true, Lower},
      {"len", 1, true, Len},
      {"mg_datalength", 1, true, DataLength},
      {"mg_left", 2, true, LeftRight<true>},
      {"mg_right", 2, true, LeftRight<false>},
      {"mg_charindex", 2, true, CharIndex},
      {"mg_charindex", 3, true, CharIndex},
      {"replicate", 2, true, Replicate},
      {"space", 1, true, Space},
      {"str", 1, true, Str},
      {"str", 2, true, Str},
      {"str", 3, true, Str},
      {"isnumeric", 1, true, IsNumeric},
      {"newid", 0, false, NewId},
      {"object_id", 1, false, ObjectIdFn},
      {"object_id", 2, false, ObjectIdFn},
      {"col_length", 2, false, ColLength},
      {"mg_ident_current", 1, false, IdentCurrent},
      {"mg_ident_next", 1, false, IdentNext},
      {"mg_scope_identity", 0, false, ScopeIdentity},
      {"db_name", 0, true, DbName},
      {"mg_object_id", 1, true, MgObjectId},
      {"mg_type_name", 1, true, TypeFact<0>},
      {"mg_type_length", 1, true, TypeFact<1>},
      {"mg_type_precision", 1, true, TypeFact<2>},
      {"mg_type_scale", 1, true, TypeFact<3>},
  };
  for (const auto& r : kFunctions) {
    int flags = SQLITE_UTF8 | (r.deterministic ? SQLITE_DETERMINISTIC : 0);
    // The same context pointer becomes the user data of every function; const_cast is needed
    // because SQLite takes void*, and the functions shown only read from it.
    if (sqlite3_create_function_v2(db, r.name, r.args, flags, const_cast<FunctionContext*>(context),
                                   r.fn, nullptr, nullptr, nullptr) != SQLITE_OK) {
      throw TsqlError(sqlite3_errmsg(db));
    }
  }
  RegisterConversions(db);
  RegisterArithmetic(db);
  RegisterDateFunctions(db);
}

}  // namespace mg::tsql
