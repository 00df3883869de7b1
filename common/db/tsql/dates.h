#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/datetime.h"

namespace mg::tsql {

// Date texts SQL Server accepts for datetime values: 'YYYYMMDD', 'YYYYMMDD HH:nn[:ss[.fff]]',
// ISO 'YYYY-MM-DD[ HH:nn[:ss[.fff]]]' (also with 'T', '/' or '.'), 'dd/mm/yyyy[ time]' and a time
// alone (on 1900-01-01). Blanks around are ignored. nullopt for anything else or an impossible
// date. Pure and fast: the date collation calls it on every comparison.
std::optional<DateTime> ParseDateText(std::string_view text);

// A number written into a date column: days since 1900-01-01 (SQL Server's rule), the fraction
// being the time of day. nullopt outside years 1753..9999.
std::optional<DateTime> DateFromDayNumber(double days);

// A stored or written date value as text: a date text as above, or a plain number (digits with an
// optional sign and fraction) read as a day number. Eight digits are always 'YYYYMMDD'.
std::optional<DateTime> ParseDateValue(std::string_view text);

// Canonical stored form "YYYYMMDD HH:nn:ss" plus ".zzz" when the milliseconds are not zero.
std::string FormatCanonical(DateTime value);

// Three-way comparison of two stored or literal date values: both parsed as dates when they can
// be; a value that is not a date sorts after every date, and such values compare as bytes.
int CompareDateTexts(std::string_view a, std::string_view b);

}  // namespace mg::tsql
