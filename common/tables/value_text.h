#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/dataset.h"
#include "common/datetime.h"
#include "common/variant.h"

// Value texts shared by the table serializers (internal to mg_wire).
namespace mg::wire_internal {

// Appends "yyyy-mm-dd HH:nn:ss" without allocating.
void AppendIsoDateTime(std::string& out, const DateTime& value);
// Appends "dd/mm/yyyy", "HH:nn:ss" or "dd/mm/yyyy HH:nn:ss".
void AppendLocalDate(std::string& out, const DateTime& value);
void AppendLocalTime(std::string& out, const DateTime& value);
// Appends a value as a decimal integer (non-integers converted, NULL as 0).
void AppendInteger(std::string& out, const Variant& value);
// The date and time of a value (NULL and unconvertible values give day zero).
DateTime DateTimeOf(const Variant& value);

}  // namespace mg::wire_internal

namespace mg::wire_internal {

// Appends UTF-8 text escaped for XML element content (attribute = false) or a quoted attribute
// value (attribute = true). Characters XML cannot carry (controls other than TAB, LF, CR) are
// left out; CR (and in attributes TAB and LF) go as character references so they read back.
void AppendXmlEscaped(std::string& out, std::string_view text, bool attribute);

// The XML table of the rows from the cursor's position on; errors of the cursor propagate.
std::string BuildXmlTable(RowCursor& rows);

}  // namespace mg::wire_internal
