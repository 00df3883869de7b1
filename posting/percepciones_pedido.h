#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/db/tzr_conn.h"
#include "posting/importes_pedido.h"

namespace mg {

// The perceptions a customer's delivery address is subject to, read from the ERP's perception
// setup, in the ERP's order (type, then the rank of the calculation base).

// The statement that reads the setup of `cod_client`'s address `id_direccion`.
std::string SentenciaPercepciones(std::string_view cod_client, int64_t id_direccion);
// The statement that lists the perception classes of article `cod_articu` that match one setup
// row; the perception applies once per row it returns.
std::string SentenciaClasesPercepcion(std::string_view cod_articu,
                                      const PercepcionCliente& percepcion);

// Reads the setup rows. Raises db::DbError ("Error al ejecutar sentencia sql: ...") when the
// statement fails: a failed read never passes for "no perceptions".
std::vector<PercepcionCliente> LeerPercepciones(TZRConn& conn, std::string_view cod_client,
                                                int64_t id_direccion);
// How many perception classes of the article match the setup row. Raises like LeerPercepciones.
int ContarClasesPercepcion(TZRConn& conn, std::string_view cod_articu,
                           const PercepcionCliente& percepcion);

}  // namespace mg
