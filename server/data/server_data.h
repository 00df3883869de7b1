#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/dataset.h"
#include "server/data/json_object.h"

namespace mg {

class TZRConn;

// The server data object that starts a synchronisation: how this company and this seller are set
// up. Built from the parameter row (ZRPm_Param), the seller's options (ZRPm_Vendedor) and a
// dozen reads of the ERP tables, member by member in a fixed order that the device application
// relies on.

// The series a seller's devices number documents with, and the kind of the seller's documents.
struct SeriesChoice {
  int64_t remito = 0;
  int64_t recibo = 0;
  int64_t comp = 0;
  int64_t cotizacion = 0;
  std::string kind = "PED";  // "FAC" for sellers that invoice with typed numbers

  bool operator==(const SeriesChoice& other) const = default;
};

// The series of a seller (`seller` nullptr when the seller has no options row): the seller's own
// series when above 0; the delivery-note series falls back to the parameter's, the others to 0.
SeriesChoice ChooseSeries(const RowView* seller, const RowView& param);

// The statements of the server data (pure; `usuario` quoted with quotes doubled).
std::string SellerCountSql(std::string_view usuario);
// The series row of `comprob` ("COT", "REM", "REC") and `talonario`.
std::string SeriesSql(std::string_view comprob, int64_t talonario);
// The series row of the seller's documents: kind "PED" or "FAC", numbers typed on the device.
std::string DocumentSeriesSql(std::string_view kind, int64_t talonario);
// The receipt series of a seller's list of receipt series ("40,41").
std::string ReceiptSeriesListSql(std::string_view talonarios_recibo);

// The `clave_parametros` member: the scrambled parameter unscrambled, enciphered with the
// payload cipher and written as lower-case hexadecimal; empty text when the parameter is empty.
std::string DeviceParameterKey(std::string_view scrambled);

// What to build.
enum class ServerDataUse {
  kDevice,     // the whole object, print templates included (DATOS_SERVIDOR_JSON)
  kStatement,  // the members the endpoint statements read: the print templates are left out
};

// Builds the server data object for `usuario` over `conn` (the company database), with the
// parameter row `param` (no row: every parameter reads as empty) and the seller options
// `sellers` (every row of ZRPm_Vendedor). Stores the three decimal settings process-wide.
// Raises on the first failing query (the caller turns that into an empty answer).
JsonObject BuildServerData(TZRConn& conn, const DataSet& param, const DataSet& sellers,
                           std::string_view usuario, ServerDataUse use);

}  // namespace mg
