#pragma once

#include "server/request.h"

namespace mg {

// GRABAR_PEDIDO: announces "DATOS_PEDIDO" (internal version below 33) or "DATOS_PEDIDO_CLIENTE",
// reads three or four cipher frames (orders, lines, texts and, from 33, customers; an empty
// fourth means none), runs the exactly-once intake (posting/intake.h), pushes "REFRESH" to the
// other devices when the posting ran and succeeded, writes the order posting log and sends the
// answer. A log that cannot be written is a forced log line; the answer still goes.
void RunGrabarPedido(Request& request);

// GRABAR_RECIBO: announces "DATOS_RECIBO", reads two cipher frames (receipts, applications),
// runs the intake and answers "RECIBO_OK" (after writing the receipt posting log) or
// "RECIBO_ERROR".
void RunGrabarRecibo(Request& request);

}  // namespace mg
