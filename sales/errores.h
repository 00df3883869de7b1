#pragma once

#include <stdexcept>

namespace mg::sales {

// A refusal of a sales document (a missing series, a number already used, a check that fails),
// carrying the system's fixed Spanish text. Raised before or while the document is written; the
// posting that catches it rolls back what it began, and a receipt turns it into MensajeError.
class ErrorComprobante : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace mg::sales
