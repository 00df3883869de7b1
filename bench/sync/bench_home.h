#pragma once

#include <string>

#include "server/wire/frames.h"

namespace mg::bench {

// A home folder holding a generated company for the measurements.
struct BenchHome {
  std::string folder;    // the home folder (config.ini, data/, sql/, Typ/, log/)
  std::string data;      // its database folder
  std::string database;  // the company database name
  bool reused = false;   // it was already there with the same key
  double build_seconds = 0;
};

// The home folder `folder` with a company of `scale` customers and `scale` articles, built by the
// demo generator unless the folder already holds one built with the same `key` (the caller's
// fingerprint of the generator and its scripts; it is stored in the folder). The parameter row is
// then set so that a seller's devices receive every customer, as in a company where any seller
// may visit any customer: the customer table is the whole table at the scale asked for.
// Uses the process-wide home folder setting and module connections while it builds (call it from
// the main thread before anything else runs). Raises std::runtime_error when it cannot be built.
BenchHome PrepareHome(const std::string& folder, int scale, const std::string& key);

// The settings a server runs with in a measurement: the new ones (the defaults: libdeflate,
// pooled database handles, pages compressed on the shared pool), the baseline of the older
// server (zlib, a database handle opened per request, every page compressed by its connection),
// or the new ones with every page compressed by its connection (no compression threads: one
// device's answer runs on one core, the unit against which many devices at once are set).
struct ServerMode {
  std::string name;  // "nuevo", "base", "sin-hilos"
  std::string compresion;
  int conexiones_en_reserva = -1;  // ConexionesEnReserva; below 0: the server's default
  int hilos_compresion = -1;       // HilosCompresion; below 0: the server's default
  FrameCompression compression() const { return FrameCompressionFromConfig(compresion, 9); }
};
ServerMode NewMode();
ServerMode BaselineMode();
ServerMode InlineCompressionMode();

// A home folder beside `home`'s for `mode` (<folder>-<mode name>): the same config.ini with the
// database folder made absolute (both modes read the same databases) and the mode's keys, the
// same sql/ and Typ/ (linked), a log/ of its own. Made again on every call. Raises
// std::runtime_error when it cannot be made.
std::string ModeHome(const BenchHome& home, const ServerMode& mode);

// The statement the server runs for endpoint `path` when device user `usuario` asks for it, built
// by the server's own code on a connection to the home's company. Raises std::runtime_error
// when the server data cannot be read (the server would answer nothing either).
std::string EndpointStatementFor(const BenchHome& home, const std::string& usuario,
                                 const std::string& path);

}  // namespace mg::bench
