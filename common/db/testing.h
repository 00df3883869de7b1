#pragma once

#include <ostream>

#include "common/variant.h"

namespace mg {

// Lets test failures show a Variant as "kind:text" instead of raw bytes.
inline void PrintTo(const Variant& v, std::ostream* os) {
  static const char* kNames[] = {"null", "bool", "int", "float", "decimal", "date", "text", "blob"};
  *os << kNames[static_cast<int>(v.kind())] << ":" << v.ToText();
}

}  // namespace mg
