/*
 * Helpers for the end-to-end tests. They connect a device to the server on loopback, build request
 * envelopes, read and verify outbound frames, upload orders and receipts, and read back rows from
 * the company database. Each problem is reported with ADD_FAILURE, so the test goes on and the
 * helper returns nullptr, nullopt or the rows it has. UploadPedido and UploadRecibo each open
 * their own connection through ConnectDevice. That client is released when the function returns.
 */
#include "tests/e2e/e2e_support.h"

#include <gtest/gtest.h>

#include "common/db/tzr_conn.h"
#include "common/text.h"
#include "tests/e2e/frame_layout.h"
#include "tools/devicesim/upload.h"

namespace mg::e2e {

std::unique_ptr<devicesim::DeviceClient> ConnectDevice(uint16_t port) {
  std::string error;
  auto client = devicesim::DeviceClient::Connect("127.0.0.1", port, &error, 10000);
  if (!client)
    ADD_FAILURE() << "no se puede conectar: " << error;
  return client;
}

devicesim::Request NewRequest(const std::string& comando, const std::string& datos) {
  devicesim::Request request;
  request.comando = comando;
  request.datos = datos;
  request.device_id = "e2e";
  return request;
}

std::optional<std::string> ReadCheckedFrame(devicesim::DeviceClient& client) {
  std::optional<std::string> frame = client.ReadRawFrame();
  if (!frame)
    return std::nullopt;
  std::string text;
  // The text is returned even when the layout is wrong. In that case it holds whatever was
  // inflated before the check stopped, or nothing if an earlier check failed, because
  // CheckFrameLayout clears it first.
  std::string wrong = CheckFrameLayout(*frame, &text);
  if (!wrong.empty())
    ADD_FAILURE() << "trama mal formada: " << wrong;
  return text;
}

std::optional<std::string> UploadPedido(uint16_t port, const std::vector<std::string>& parts,
                                        const devicesim::Request& request) {
  auto client = ConnectDevice(port);
  if (!client)
    return std::nullopt;
  std::string error;
  std::optional<std::string> answer = devicesim::UploadPedido(*client, request, parts, &error);
  if (!answer)
    ADD_FAILURE() << "GRABAR_PEDIDO: " << error;
  return answer;
}

std::optional<std::string> UploadRecibo(uint16_t port, const std::vector<std::string>& parts,
                                        const devicesim::Request& request) {
  auto client = ConnectDevice(port);
  if (!client)
    return std::nullopt;
  std::string error;
  std::optional<std::string> answer = devicesim::UploadRecibo(*client, request, parts, &error);
  if (!answer)
    ADD_FAILURE() << "GRABAR_RECIBO: " << error;
  return answer;
}

std::vector<std::string> ReadRows(const std::string& home, const std::string& database,
                                  const std::string& sql) {
  std::vector<std::string> rows;
  TZRConn conn;
  // The connection opens the SQLite files under the home's data folder. The database name picks
  // the file.
  conn.Servidor = "sqlite:" + home + "/data";
  conn.BaseDatos = database;
  if (!conn.Conectar(true)) {
    ADD_FAILURE() << "no se puede abrir " << database;
    return rows;
  }
  try {
    std::unique_ptr<DataSet> data = conn.AbrirConsulta(sql);
    for (data->First(); !data->Eof(); data->Next()) {
      std::string row;
      for (size_t i = 0; i < data->FieldCount(); ++i)
        row += (i ? "|" : "") + Trim(data->Value(i).ToText());
      rows.push_back(std::move(row));
    }
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
  return rows;
}

}  // namespace mg::e2e
