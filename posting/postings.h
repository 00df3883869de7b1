#pragma once

#include <functional>

namespace mg {

class TZRComprobante;

// The postings an intake runs, one slot each. Each works on the datasets loaded in the
// TZRComprobante, reports through its Informar, records what it posted with AgregarComprobante
// and, inside each document's transaction, MarcarGrabado; it returns true when everything it was
// given was posted. A slot skips the company database for a document that YaGrabado reports
// (orders still try their copies into the further databases), and leaves alone the customer rows
// whose estado is neither "N" nor "M" (the intake gives "R" to customers this device created
// before). A slot never raises: errors that escape one are caught by the intake, which then
// treats the slot as failed.
using Grabacion = std::function<bool(TZRComprobante& comprobante)>;

struct Postings {
  Grabacion GrabarClientes;  // new and changed customers of ClientesNuevos: codes and estado
  Grabacion GrabarDatos;     // the headers of Pedidos as orders, invoices, delivery notes...
  Grabacion GrabarRecibos;   // the receipts of Recibos with their Imputaciones
};

// The shipped postings (the functions below).
Postings DefaultPostings();

// The shipped slots. A slot whose posting is not part of this build reports
// "Grabación no disponible" and returns false.
bool GrabarClientes(TZRComprobante& comprobante);
bool GrabarDatos(TZRComprobante& comprobante);
bool GrabarRecibos(TZRComprobante& comprobante);

}  // namespace mg
