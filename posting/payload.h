#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/dataset.h"

namespace mg {

// The payload datasets of an upload: what columns each must carry, how each value is read, and
// the check that runs on them before anything is posted. Everything a device sends is checked
// here first, so the postings can read the columns they need without testing for them.

// How the server reads a column's values.
enum class ClasePayload { kTexto, kEntero, kDecimal, kFecha, kLogico };

// When a column must be present.
enum class Requisito {
  kSiempre,     // always
  kOpcional,    // may be absent; reads as empty text, 0 or false
  kOcasional,   // Pedidos: when a header is for the occasional customer "000000"
  kConKit,      // Renglones: when cod_articu_kit is present
  kConTComp,    // Recibos: when t_comp is present
  kConLeyenda,  // Pedidos: leyenda_2 to leyenda_5 when leyenda_1 is present (read as a group)
  kClienteN,    // ClientesNuevos: when a row is a new customer ("N")
  kClienteM,    // ClientesNuevos: when a row is a changed customer ("M")
  kDomicilioN,  // ClientesNuevos: a new customer with a non-empty domicilio
};

struct ColumnaPayload {
  std::string_view nombre;
  ClasePayload clase;
  Requisito requisito;
};

// The six datasets, by the names the messages use.
inline constexpr std::string_view kPedidos = "Pedidos";
inline constexpr std::string_view kRenglones = "Renglones";
inline constexpr std::string_view kTextos = "Textos";
inline constexpr std::string_view kClientesNuevos = "ClientesNuevos";
inline constexpr std::string_view kRecibos = "Recibos";
inline constexpr std::string_view kImputaciones = "Imputaciones";

// The columns the server reads of each dataset. A dataset may carry further columns.
std::span<const ColumnaPayload> ColumnasPedidos();
std::span<const ColumnaPayload> ColumnasRenglones();
std::span<const ColumnaPayload> ColumnasTextos();
std::span<const ColumnaPayload> ColumnasClientesNuevos();
std::span<const ColumnaPayload> ColumnasRecibos();
std::span<const ColumnaPayload> ColumnasImputaciones();

// The decimal columns the server adds to Renglones for the order amounts; a device must not send
// them.
inline constexpr std::string_view kColumnasCalculadas[] = {
    "IMPORTE_SIN_IMPUESTOS", "IMPORTE_CON_IMPUESTOS", "IMPORTE_PROPORCIONADO"};

// The occasional (walk-in) customer code of a header.
inline constexpr std::string_view kClienteOcasional = "000000";

// Checks one dataset against its columns: every column that is required (for the rows that
// need it) is present, and every value of a column the server reads converts to the column's
// kind (an empty value reads as 0, empty or false). Returns the first fault as the text the
// operator sees, e.g. "Valor no válido en Renglones.precio, fila 3: 'abc'"; nullopt when the
// dataset is fit. Does not move the dataset's cursor.
std::optional<std::string> ValidarDataset(std::string_view nombre, const DataSet& datos,
                                          std::span<const ColumnaPayload> columnas);

// Checks the order datasets (clientes may be null: no customers part) as ValidarDataset does,
// and also: Renglones carries none of the computed columns; nro_pedido of Pedidos is never
// empty nor repeated. nullopt when all are fit.
std::optional<std::string> ValidarPedidos(const DataSet& pedidos, const DataSet& renglones,
                                          const DataSet& textos, const DataSet* clientes);
// Checks the receipt datasets; uuid of Recibos is never empty nor repeated.
std::optional<std::string> ValidarRecibos(const DataSet& recibos, const DataSet& imputaciones);

// Adds the three computed decimal columns to a Renglones dataset.
void AgregarColumnasCalculadas(DataSet& renglones);

}  // namespace mg
