#pragma once

// Small tables shared by the serialization tests.
#include <string>
#include <vector>

#include "common/dataset.h"

namespace mg::testing_tables {

inline FieldDef Field(std::string name, FieldType type, int size = 0) {
  return FieldDef{std::move(name), type, size, ""};
}

inline DateTime When(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return *DateTime::FromParts({y, mo, d, h, mi, s, 0});
}

// n rows of (id integer, name text): id 1..n, name "art<id>".
inline DataSet Numbered(size_t n) {
  DataSet data(Fields({Field("id", FieldType::kInteger), Field("name", FieldType::kString, 30)}));
  for (size_t i = 1; i <= n; ++i) {
    data.AppendRow({Variant(static_cast<int64_t>(i)), Variant("art" + std::to_string(i))});
  }
  data.First();
  return data;
}

}  // namespace mg::testing_tables
