#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/db/tzr_conn.h"
#include "posting/tzr_comprobante.h"

namespace mg {

// The exactly-once record of device uploads in the company database: ZRPm_Ingreso (one row per
// upload as received, with its state) and ZRPm_IngresoComp (one row per document posted, written
// by MarcarGrabado inside the document's transaction). Every upload is stored and committed
// before anything of it is posted; a replay gets the stored answer; a crash leaves each document
// whole or absent.

// Upload states.
inline constexpr char kEstadoGrabando = 'P';
inline constexpr char kEstadoGrabado = 'G';
inline constexpr char kEstadoRetenido = 'E';

// One upload as received: what the posting log's header keeps (lines 5 to 9) and the payload
// parts as the device sent them (Windows-1252; four for orders, the fourth empty for devices
// below internal version 33; two for receipts).
struct Envio {
  std::string tipo;       // "PEDIDO" or "RECIBO"
  std::string device_id;  // the record's device key
  std::string sistema;
  std::string version;
  int version_interna = 0;
  std::string vendedor;  // the request's usuario
  std::string device;    // the request's device_id member as sent
  std::vector<std::string> partes;
};

// A row of ZRPm_Ingreso.
struct FilaIngreso {
  int64_t id = 0;
  Envio envio;  // parts back in Windows-1252
  std::string hash;
  char estado = 0;
  std::string motivo;
  std::string respuesta;
  int intentos = 0;
  std::string servidor;
};

// The record's device key of a request: its device_id member, else datos, else "vendedor " +
// usuario; cut to the 255 characters the record's column holds.
std::string ClaveDeDispositivo(std::string_view device_id, std::string_view datos,
                               std::string_view usuario);

// This process as the record names it: the computer's name, a blank and the process number.
std::string ServidorActual(int id_proceso);

// Reads and writes the record on one connection (not thread-safe: the connection's thread).
// Reads and writes raise db::DbError; none of them leaves a transaction open.
class RegistroIngresos {
 public:
  explicit RegistroIngresos(TZRConn& conn) : conn_(conn) {}

  // The latest upload of this device, tipo and hash.
  std::optional<FilaIngreso> Buscar(std::string_view device_id, std::string_view tipo,
                                    std::string_view hash);
  // The latest upload of this tipo and hash from any device (a log re-post).
  std::optional<FilaIngreso> BuscarPorHash(std::string_view tipo, std::string_view hash);
  std::optional<FilaIngreso> Leer(int64_t id);

  // Stores a new upload in state 'P' (one attempt, by `servidor`) and commits; returns its id.
  int64_t Guardar(const Envio& envio, std::string_view hash, std::string_view servidor);
  // Takes an upload up again: state 'P', one more attempt, by `servidor`; committed.
  void Reanudar(int64_t id, std::string_view servidor);

  // What Tomar found and did.
  struct Toma {
    std::optional<FilaIngreso> previa;  // the row `buscar` found, as it was
    int64_t id = 0;  // the row this intake now holds in state 'P'; 0 when it took none
  };
  // Looks the upload up with `buscar` (run on this record, whose reads then lock what they find)
  // and, in the same transaction, takes it for `servidor`: a new row when none was found, else the
  // found row again (Reanudar). Left as found (id 0): a row already posted ('G', unless
  // `tomar_grabado`) and a row another server is posting ('P' by another `servidor`). Two
  // processes that take the same upload at once are serialised by the lock, so the second finds
  // the first's row. Committed.
  Toma Tomar(const std::function<std::optional<FilaIngreso>()>& buscar, const Envio& envio,
             std::string_view hash, std::string_view servidor, bool tomar_grabado);
  // Ends an upload with its state, reason and answer; committed.
  void Terminar(int64_t id, char estado, std::string_view motivo, std::string_view respuesta);

  // The documents of tipo `tipo` that this device posted under any of `identificadores`.
  std::vector<DocumentoGrabado> Documentos(std::string_view device_id, std::string_view tipo,
                                           const std::vector<std::string>& identificadores);

  // The uploads `servidor` left in state 'P' (it stopped while posting) become 'E'
  // "Interrumpido". Returns how many.
  int RecuperarInterrumpidos(std::string_view servidor);

 private:
  FilaIngreso LeerFila(const RowView& row);
  void EnTransaccion(const std::function<void()>& trabajo);
  // The table as its reads name it: with update locks held to the end of the transaction while
  // Tomar looks an upload up.
  std::string Tabla() const;

  TZRConn& conn_;
  bool bloquear_ = false;
};

// One upload per device key at a time inside this process: identical uploads that arrive
// together are taken one after the other, so the second finds the first's answer.
class CerrojoDispositivo {
 public:
  explicit CerrojoDispositivo(const std::string& device_id);
  ~CerrojoDispositivo();
  CerrojoDispositivo(const CerrojoDispositivo&) = delete;
  CerrojoDispositivo& operator=(const CerrojoDispositivo&) = delete;

 private:
  std::string device_id_;
  std::shared_ptr<std::mutex> mutex_;
};

}  // namespace mg
