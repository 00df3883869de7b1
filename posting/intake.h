#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/log_sink.h"
#include "posting/ingreso.h"
#include "posting/postings.h"
#include "posting/tzr_comprobante.h"

namespace mg {

// The intake of one upload, exactly once: the upload is stored (ZRPm_Ingreso) and committed
// before anything of it is posted; an upload already posted gets its stored answer again; a
// quarantined one is taken up again on its own row; each document is checked against what this
// device posted before (same identifier and content: not posted again; same identifier,
// customer and date with other content: held, the upload quarantined); then the postings run and
// the upload ends 'G' (posted, nothing held) or 'E' with its reason and answer stored.

struct OpcionesIngreso {
  ConnectionFactory fabrica;  // the connections of the posting
  LogCallback log;            // messages (always forced)
  // The postings to run; the shipped ones when not set (tests inject their own).
  std::optional<Postings> grabaciones;
  // Operator re-post: no stored answer is replayed and nothing is held; only documents posted
  // with the same content are skipped. The stored upload is found by tipo and hash from any
  // device (or is `id_ingreso`).
  bool operador = false;
  int64_t id_ingreso = 0;
  std::string servidor;  // this process in the record (ServidorActual)
  // How long an upload that another server is posting is waited for (its answer is then
  // repeated) before the device is answered with an error to try again later.
  std::chrono::milliseconds espera_otro_servidor{20000};
};

struct ResultadoIngreso {
  bool grabo = false;      // the posting ran and returned true
  std::string respuesta;   // the answer: order JSON, or "RECIBO_OK" / "RECIBO_ERROR"
  char estado = 0;         // 'G' or 'E'; 0 when the upload could not be stored (nothing posted)
  int64_t id_ingreso = 0;  // its row
  bool repetido = false;   // the stored answer of an upload posted before
  // The documents this run posted, in posting order (a partly failed posting lists the ones that
  // went through; the log viewers drop them from their view).
  std::vector<TZRComprobante::Comprobante> comprobantes;
};

// Runs the intake of `envio` (tipo "PEDIDO" or "RECIBO"). Never raises: every error ends in the
// error answer, reported through `opciones.log` and, when it came from the database, errores.log.
// Uploads of one device key are taken one at a time within the process.
ResultadoIngreso Ingresar(const Envio& envio, const OpcionesIngreso& opciones);

// The operator's re-post of a stored upload (`id_ingreso` > 0; its parts unless `envio` brings
// parts) or of a log's upload (`id_ingreso` 0: found by tipo and hash; when none is stored, a new
// upload row is stored under `envio.device_id`). Documents posted before with the same content
// are skipped; everything else posts.
ResultadoIngreso Repostear(Envio envio, int64_t id_ingreso, OpcionesIngreso opciones);

}  // namespace mg
