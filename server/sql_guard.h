#pragma once

#include <string>
#include <string_view>

namespace mg {

// Decides whether SQL text sent by a device may run: only one read-only query is allowed.
//
// Accepted: a single SELECT (optionally introduced by WITH common table expressions), with
// UNION / EXCEPT / INTERSECT branches, subqueries, string literals, quoted identifiers and
// comments anywhere, and trailing semicolons. Refused: anything else, among them a second
// statement (with or without a semicolon between them), SELECT ... INTO, data or schema changes,
// EXEC, transaction control, functions that reach files or other servers, unterminated literals
// or comments, and nested block comments.
//
// The text passes through readers that do not agree on every detail (the ODBC driver rewrites
// escape sequences in braces; the engine ends a line comment at CR, the driver only at LF; some
// readers take Unicode blanks for spaces and others for letters). Whatever two of them could read
// differently is refused rather than read one way: braces outside string literals and quoted
// identifiers, a line comment holding a lone CR or another line end, the long ODBC vendor escape,
// control characters and Unicode blanks or invisible characters outside literals, invalid UTF-8.
//
// The text is split by a small tokenizer that knows '...' literals with doubled quotes, "..."
// and [...] identifiers, -- line comments and /* */ block comments; no regular expressions.
// Linear in the text. Pure function, thread-safe.
struct SqlVerdict {
  bool allowed = false;
  // Why the text was refused (Spanish, for the log); empty when allowed.
  std::string reason;
};
SqlVerdict CheckReadOnlySql(std::string_view sql);

}  // namespace mg
