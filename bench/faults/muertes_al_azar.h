#pragma once

// The crash loop at random moments: the real server killed with SIGKILL again and again while
// devices upload orders, invoices and receipts, each device retrying every upload until it is
// answered as posted, as a device on a dropping link does; one restart in four is killed again
// while it starts. Afterwards every answered document must be in the company exactly once and
// whole, every upload recorded as posted, the series and stock balances must agree with the
// documents, and every upload sent once more must get the answer the device got.

#include <string>

namespace mg::faults {

struct OpcionesMuertes {
  std::string programa;  // the server executable
  int dispositivos = 5;
  double segundos = 30;  // how long the server is killed and restarted
  unsigned semilla = 20240515;
  int espera_min_ms = 100, espera_max_ms = 1200;  // between a start and the next kill
};

struct ResultadoMuertes {
  // Documents lost (answered but not in the company), posted more than once or partial, uploads
  // not recorded as posted, replays answered otherwise, and series or stock balances that
  // disagree with the documents: 0 is the goal.
  int perdidos_o_parciales = 0;
  int muertes = 0;
  int documentos = 0;   // documents answered as posted
  int reintentos = 0;   // uploads sent again because no answer, or no posted answer, came
  std::string detalle;  // one line per fault found
};

// Runs the loop on a new copy of the demo home. Raises std::runtime_error when the server does
// not start at all.
ResultadoMuertes MuertesAlAzar(const OpcionesMuertes& opciones);

}  // namespace mg::faults
