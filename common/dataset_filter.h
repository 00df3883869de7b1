#pragma once

#include <string>
#include <string_view>

#include "common/dataset.h"

namespace mg {

// Compiles a filter text into a row predicate over `fields`. The grids build these texts from
// what the operator typed or clicked, so they are evaluated here in memory and never run as SQL.
//
// Grammar (keywords ignore case):
//   expr       := and_expr { OR and_expr }
//   and_expr   := unary { AND unary }
//   unary      := NOT unary | "(" expr ")" | comparison
//   comparison := field op literal        op: = <> != < > <= >= LIKE
//   field      := [name with blanks] | name
//   literal    := 'quoted text' (quotes doubled inside) | a bare word up to a blank or ")"
//
// Evaluation: a Null value satisfies no comparison. LIKE compares the value's text with the
// literal ignoring case (ASCII and the accented Latin letters), "%" matching any run of
// characters; so "[nombre] like '%per%'" keeps every name containing "per". The other operators
// convert the literal to the field's type (a number may use "," as its decimal point; a date may
// be written dd/mm/yyyy); texts compare ignoring case. A literal that does not convert matches
// no row. Raises DataSetError on a text that does not parse or names an unknown field.
DataSet::Filter ParseFilterText(const Fields& fields, std::string_view text);

// The text with ASCII and accented Latin-1 capitals (À..Þ as UTF-8) lower-cased.
std::string FoldCase(std::string_view text);

// Whether `text` matches the LIKE pattern ignoring case ("%" = any run of characters, anything
// else literal).
bool LikeMatches(std::string_view text, std::string_view pattern);

}  // namespace mg
