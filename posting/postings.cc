#include "posting/postings.h"

#include "posting/clientes_nuevos.h"
#include "posting/grabar_pedidos.h"
#include "posting/recibos.h"
#include "posting/tzr_comprobante.h"

namespace mg {

Postings DefaultPostings() { return {GrabarClientes, GrabarDatos, GrabarRecibos}; }

// Each posting replaces its body below with a call to its own file.

bool GrabarClientes(TZRComprobante& comprobante) { return GrabarClientesNuevos(comprobante); }

bool GrabarDatos(TZRComprobante& comprobante) { return GrabarDatosPedidos(comprobante); }

bool GrabarRecibos(TZRComprobante& comprobante) { return GrabarRecibosIngreso(comprobante); }

}  // namespace mg
