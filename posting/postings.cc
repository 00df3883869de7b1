#include "posting/postings.h"

#include "posting/recibos.h"
#include "posting/tzr_comprobante.h"

namespace mg {

Postings DefaultPostings() { return {GrabarClientes, GrabarDatos, GrabarRecibos}; }

// Each posting replaces its body below with a call to its own file.

bool GrabarClientes(TZRComprobante& comprobante) {
  comprobante.Informar("Grabación no disponible");
  return false;
}

bool GrabarDatos(TZRComprobante& comprobante) {
  comprobante.Informar("Grabación no disponible");
  return false;
}

bool GrabarRecibos(TZRComprobante& comprobante) { return GrabarRecibosIngreso(comprobante); }

}  // namespace mg
