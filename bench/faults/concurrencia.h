#pragma once

// Devices posting at once to the real server, and two server processes on one company database:
// the helpers the concurrency tests (tests/faults) and faults_bench's figures share, and those
// figures. No test framework here.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "posting/ingreso.h"

namespace mg::faults {

// Sends every upload on its own connection and thread, all released at the same moment; the
// answers in the order of `envios` (nullopt: none came), each to the port of the same index in
// `puertos` (one port: all to it).
std::vector<std::optional<std::string>> SubirALaVez(const std::vector<uint16_t>& puertos,
                                                    const std::vector<Envio>& envios,
                                                    int timeout_ms = 60000);

// A document an order answer lists.
struct DocumentoRespondido {
  std::string nro_pedido, t_comp, n_comp;
  bool operator==(const DocumentoRespondido&) const = default;
};
// The documents of an order answer's "comprobantes", each listed once (an order copied into
// further databases is listed once per database); empty for any other answer.
std::vector<DocumentoRespondido> DocumentosDeRespuesta(const std::string& respuesta);

// The number of an ERP document number text: its last 8 digits (-1 when they are not digits).
int64_t NumeroDeSerie(const std::string& n_comp);
// A typed number of the devices' invoice series 23 (letter B, point of sale 21).
std::string NumeroFactura(int64_t n);

// A receipt of customer 800201 paying `efectivo` in cash on its three pending due dates (60, 70
// and 100 in the demo).
Envio ReciboTresVencimientos(const std::string& uuid, const std::string& device,
                             const std::string& efectivo = "20");
// The uploads of `por_tipo` devices of each kind, one document each (identifiers and devices
// carry `ronda`: "mixto-pedido-a0"...): device i sends an order of customer 800105 committing
// i + 1 units of article 800102 in warehouse 01 (series 10), an invoice of seller 02 of as many
// units with the typed number `primera_factura` + i (series 23), a delivery note of seller 01 of
// as many (series 30), and ReciboTresVencimientos (series 40).
std::vector<Envio> EnviosMixtos(const std::string& ronda, int por_tipo, int64_t primera_factura);

// Runs `sql` on the company database of a data folder. Raises std::runtime_error.
void EjecutarEnEmpresa(const std::string& carpeta_datos, const std::string& sql);

// posting_scaling_10: orders per second with 10 devices sending at once over one device alone,
// each device with its own seller, order series and customer (sellers 11.., series 61..,
// customers 8005xx, copies of seller 01, series 10 and customer 800105), `pedidos` orders per
// device; the median of `repeticiones` runs. Prints a report line per run.
double EscaladoPedidos(const std::string& programa, int pedidos, int repeticiones);

// duplicates_20: documents posted more than once and numbers given twice when 20 devices (orders,
// invoices, delivery notes and receipts, five each) send their uploads twice at the same moment
// to one server, and then each to two server processes on one company at the same moment. Prints
// what it found.
int DuplicadosVeinte(const std::string& programa);

}  // namespace mg::faults
