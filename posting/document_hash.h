#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/dataset.h"

namespace mg {

// Content hashes of uploads and of the documents in them, which the intake record keys on: a
// replayed upload or a document sent again is known by its hash. All are SHA-256 in lower-case
// hex. Thread-safe.

// A payload part as a posting log gives it back: every line trimmed (CR dropped), joined with
// CR LF, without empty lines at either end. Hashing this form makes a log re-post find the upload
// it came from.
std::string NormalizarParte(std::string_view parte);

// The hash of an upload: its parts, normalised, each preceded by its length in bytes.
std::string HashEnvio(const std::vector<std::string>& partes);

// The hash of one document, independent of the order of columns and of rows: each row is its
// columns by lower-case name with their values as read (the computed Renglones columns left
// out); the document is its main row followed by its linked rows in sorted order.
// An order header with its Renglones (same nro_pedido) and Textos (n_comp = nro_pedido).
std::string HashPedido(const RowView& pedido, const DataSet& renglones, const DataSet& textos);
// A receipt with its Imputaciones (same uuid).
std::string HashRecibo(const RowView& recibo, const DataSet& imputaciones);
// A ClientesNuevos row.
std::string HashCliente(const RowView& cliente);

}  // namespace mg
