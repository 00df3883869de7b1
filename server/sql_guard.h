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
// EXEC, transaction control, unterminated literals or comments, and nested block comments (read
// differently by different engines, so they could hide a statement).
//
// The text is split by a small tokenizer that knows '...' literals with doubled quotes, "..."
// [...] and `...` identifiers, -- line comments and /* */ block comments; no regular expressions.
// Pure function, thread-safe.
struct SqlVerdict {
  bool allowed = false;
  // Why the text was refused (Spanish, for the log); empty when allowed.
  std::string reason;
};
SqlVerdict CheckReadOnlySql(std::string_view sql);

}  // namespace mg
