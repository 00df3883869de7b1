#pragma once

// The crash harness: one upload against a server that kills itself with SIGKILL just before a
// chosen statement of the intake (the test-only server mobilegate_fallas), then the device's
// retry against the real server restarted on the same databases, checked against a run of the
// same upload where nothing failed.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/faults/hogar_demo.h"
#include "tests/faults/faults_support.h"

namespace mg::faults {

// Both companies of a data folder, without the intake's upload rows (checked on their own) and
// the registered devices (whose times every request moves).
using Bases = std::map<std::string, Volcado>;
Bases VolcarDatos(const std::string& carpeta_datos);

// Where the server dies: before the `en`-th statement of the intake (counted from the statement
// that stores the upload), or before the first one containing `texto` (ignoring case).
struct Muerte {
  int64_t en = 0;
  std::string texto;
};

struct ResultadoMuerte {
  bool murio = false;                     // the server killed itself (else it answered)
  std::optional<std::string> respuesta;   // the answer of the first attempt, if any
  Bases al_morir;                         // the databases right after the death
  std::vector<std::string> al_reiniciar;  // the upload's record (estado|motivo) after the restart
  bool cuarentena_avisada = false;        // the restarted server logged the quarantine
  std::optional<std::string> reintento;   // the device's retry
  std::optional<std::string> repeticion;  // the same upload once more
  Bases final_;                           // after the retry
  std::vector<std::string> registro;      // the upload's record after the retry
  std::string salida;                     // what the dying server wrote
};
ResultadoMuerte MorirYReintentar(const Envio& envio, const Muerte& muerte);

// The run without failures: its answer, the states each company passes through between the
// intake's commits (before the upload, after each commit) and the final state. Runs the intake in
// this process on a copy of the same demo home, with the server's settings and time.
struct ResultadoLimpio {
  std::string respuesta;
  std::vector<Bases> estados;
  Bases final_;
  int64_t sentencias = 0;  // statements of the intake
};
ResultadoLimpio SubirSinFallas(const Envio& envio);

// Checks a death against the clean run (through gtest): at the death each company is in one of
// the clean run's states (every document whole or absent); after the restart the upload is either
// not stored, posted, or kept ('E', "Interrumpido") and the operator told so; the retry gets the
// clean answer and leaves the clean state with the upload posted once; a replay gets the same
// answer again.
void VerificarMuerte(const ResultadoMuerte& r, const ResultadoLimpio& limpio);

}  // namespace mg::faults
