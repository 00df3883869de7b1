#pragma once

#include "common/dataset.h"

namespace mg {

// Sets the display format of every column of the dataset by its type, for grids and exports:
// integer types and auto-increment "0"; float, currency and decimal "0." followed by d zeros
// ("0" when d < 1, MascaraDecimales); date "dd/mm/yyyy"; date-time "dd/mm/yyyy HH:nn". Other
// columns keep their format. Not thread-safe (it changes the dataset).
void FormatosCampos(DataSet& dataset, int d);

// The display format FormatosCampos gives a column type; empty for the types it leaves alone.
std::string FormatoCampo(FieldType type, int d);

}  // namespace mg
