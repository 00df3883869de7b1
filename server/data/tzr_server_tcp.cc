/*
 * Serves the two data requests of a synchronisation over one company connection, which is either
 * owned or borrowed from the caller. Both constructors call Open. Open connects the database when
 * it is not yet connected and reads the parameter row and the seller options once. A failure in
 * Open is stored in open_error_ instead of being raised. DatosServidor checks that stored error
 * through RequireOpen before it hands the connection and both datasets to BuildServerData. The two
 * Get methods wrap DatosServidor and turn any exception into an empty answer plus a log line.
 */
#include "server/data/tzr_server_tcp.h"

#include <exception>

#include "common/db/tzr_conn.h"
#include "server/data/endpoint_sql.h"
#include "server/wire/envelope.h"

namespace mg {

TZRServerTCP::TZRServerTCP(std::unique_ptr<TZRConn> conn, LogCallback log)
    : log_(std::move(log)), owned_(std::move(conn)), conn_(owned_.get()) {
  Open();
}

TZRServerTCP::TZRServerTCP(TZRConn& conn, LogCallback log) : log_(std::move(log)), conn_(&conn) {
  Open();
}

void TZRServerTCP::Open() {
  try {
    // Conectar runs only when the connection is not already open, so a borrowed connection that
    // arrives connected is used as it is.
    if (!conn_->Conectado() && !conn_->Conectar(true)) {
      open_error_ = "no se pudo conectar con la base de datos " + conn_->BaseDatos;
      return;
    }
    // A throwing query lands in the catch below, so a missing table also becomes open_error_
    // rather than an exception out of the constructor.
    param_ = conn_->AbrirConsulta("select * from ZRPm_Param where id = 1");
    sellers_ = conn_->AbrirConsulta("select * from ZRPm_Vendedor order by cod_vended");
  } catch (const std::exception& e) {
    open_error_ = e.what();
  }
}

TZRServerTCP::~TZRServerTCP() {
  if (owned_)
    owned_->Desconectar();
}

void TZRServerTCP::Log(const std::string& text) const {
  if (log_)
    log_(text, false);
}

void TZRServerTCP::RequireOpen() const {
  if (!open_error_.empty())
    throw std::runtime_error(open_error_);
}

JsonObject TZRServerTCP::DatosServidor(std::string_view usuario, ServerDataUse use) {
  // After a failed Open, param_ or sellers_ may still be null; this check raises the stored
  // message before they are dereferenced.
  RequireOpen();
  return BuildServerData(*conn_, *param_, *sellers_, usuario, use);
}

std::string TZRServerTCP::GetDatosServidor(const Envelope& envelope) {
  try {
    return DatosServidor(envelope.usuario, ServerDataUse::kDevice).ToJson();
  } catch (const std::exception& e) {
    Log(std::string("Error ClaseTCPServer.GetDatosServidor: ") + e.what());
    return {};
  }
}

std::string TZRServerTCP::GetEndpointSql(const Envelope& envelope) {
  try {
    const std::string& path = envelope.datos;
    if (!IsEndpointPath(path))
      return {};
    // The filters read the same server data the device received at the start of its
    // synchronisation (print templates aside, which no statement reads).
    const JsonObject datos = DatosServidor(envelope.usuario, ServerDataUse::kStatement);
    std::string lists;
    if (EndpointUsesPriceLists(path)) {
      std::vector<std::string> customer_lists;
      // Customer price lists are queried only when the server data asks for them; otherwise
      // PriceListText receives an empty vector.
      if (NeedsCustomerPriceLists(datos)) {
        std::unique_ptr<DataSet> rows =
            conn_->AbrirConsulta(CustomerPriceListSql(datos, envelope.usuario));
        for (size_t i = 0; i < rows->StoredRowCount(); ++i) {
          customer_lists.push_back(rows->StoredRow(i).Value(0).ToText());
        }
      }
      lists = PriceListText(datos, customer_lists);
    }
    return EndpointStatement(path, datos, envelope.usuario, lists);
  } catch (const std::exception& e) {
    Log(std::string("Error ClaseTCPServer.GetEndpointSql: ") + e.what());
    return {};
  }
}

}  // namespace mg
