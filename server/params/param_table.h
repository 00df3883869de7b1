#pragma once

#include <string_view>
#include <vector>

namespace mg {

// How a column of ZRPm_Param is edited and written.
enum class ParamKind {
  kInteger,  // a whole number (0 when the text is no number)
  kText,
  kBoolean,  // a check box, written as -1/0
  kNumber,   // floating point (0 when the text is no number)
};

// One column of the parameter row that the parameters window edits, with its label, its kind and
// the text the window shows when there is no row (or the column is empty).
struct ParamColumn {
  std::string_view name;
  ParamKind kind;
  std::string_view label;
  std::string_view default_text;
};

// Every column the parameters window edits, in the order a save writes them (the id first; the
// unit list and the device password are among them; `version` is not: only the schema update
// writes it). Static data; thread-safe.
const std::vector<ParamColumn>& ParamColumns();

// The column named `name` (exact), nullptr when the window does not edit it.
const ParamColumn* FindParamColumn(std::string_view name);

}  // namespace mg
