#pragma once

namespace mg {

// The ERP's decimal settings: the largest numbers of decimals of amounts, prices and quantities
// in the ERP table tganum. Read at run time (the server data of every synchronisation stores
// what it read) and used by the postings to round amounts and truncate instalments.
struct DecimalSettings {
  int decimales_tot = 0;  // amounts
  int decimales_imp = 0;  // prices
  int decimales_cnt = 0;  // quantities
};

// The process-wide settings, all zero until first stored. Concurrent writers store the same values
// read from the same table. Lock-free; safe from any thread (each value is read atomically; a
// reader racing a writer may see old and new values mixed, which only happens when tganum changed).
DecimalSettings CurrentDecimalSettings();
void SetDecimalSettings(const DecimalSettings& settings);

}  // namespace mg
