#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "server/wire/frames.h"

namespace mg::bench {

// What the hardware and the two libraries need at least to answer a table request, measured in
// this process with nothing of the server in between.

// Steps a statement once on a company database of the embedded stand-in, the way the server
// reads it: translated by the T-SQL layer, prepared on a plain SQLite handle and stepped to the
// end, every column of every row read as text. Opening the database is not counted.
struct Timing {
  double seconds = 0;      // elapsed
  double cpu_seconds = 0;  // CPU time of the measuring thread
};
struct StepResult : Timing {
  size_t rows = 0;
};
// `folder` holds the database files (<folder>/<database>.db). Raises std::runtime_error when the
// database does not open or the statement fails.
StepResult StepStatement(const std::string& folder, const std::string& database,
                         const std::string& sql);

// Compresses each text on its own with raw deflate of `compression`'s engine and level, straight
// through the library (one compressor for every text, as a connection keeps one), and returns the
// time it took. Raises std::bad_alloc when the compressor cannot be allocated.
Timing DeflateTexts(const std::vector<std::string>& texts, const FrameCompression& compression);

}  // namespace mg::bench
