#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/db/tsql/lexer.h"

namespace mg::tsql {

// One literal of a VALUES list, as SQLite would have read it from the statement's text.
struct BoundValue {
  enum class Kind {
    kText,     // a string literal: its value
    kInteger,  // digits that fit a 64-bit integer (with their sign)
    kReal,     // any other number: its text, converted by SQLite itself (CAST AS REAL)
  };
  Kind kind = Kind::kText;
  std::string text;
  int64_t integer = 0;
};

// A single-row INSERT ... VALUES whose values are literals, and niladic calls or NULL, seen as
// the shape it shares with every statement that differs from it only in those literals. A
// posting writes many rows of one shape (the lines of its documents), and a shape is translated
// and compiled once, then run with each statement's literals bound to it.
struct InsertShape {
  std::string key;            // the tokens, each literal value replaced by its kind
  std::vector<Token> tokens;  // the tokens, each literal value replaced by a kParameter token
  std::vector<BoundValue> values;
};

// The shape of `tokens`, or nullopt when they are anything else: another statement, several rows
// or statements, a value that is an expression, a table hint, a #table, an integer too large for
// 64 bits or a string holding a NUL (left to the statement's own translation, which reads them
// as it always has).
std::optional<InsertShape> ShapeOfInsert(const std::vector<Token>& tokens);

}  // namespace mg::tsql
