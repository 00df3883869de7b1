#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/dataset.h"
#include "common/db/tzr_conn.h"
#include "common/decimal.h"
#include "common/log_sink.h"
#include "posting/postings.h"

namespace mg {

// Creates the connection objects of a posting: fields filled (server, credentials, company
// database), not yet connected. The request's factory on a connection thread, the operator's
// outside a request.
using ConnectionFactory = std::function<std::unique_ptr<TZRConn>()>;

// One document of an upload posted earlier, as the intake record keeps it.
struct DocumentoGrabado {
  std::string tipo;        // "PEDIDO", "RECIBO" or "CLIENTE"
  std::string nro_pedido;  // device identifier: nro_pedido, uuid or uuid_cliente
  std::string t_comp;
  std::string n_comp;
  std::string cod_client;  // as sent; for customers the code given
  std::string fecha;       // document date "YYYYMMDD"; empty when none
  std::string hash;        // of the document as posted
  int64_t id_ingreso = 0;  // the upload that posted it
};

// The key of a document in ContextoIngreso::documentos.
inline std::string ClaveDocumento(std::string_view tipo, std::string_view nro) {
  return std::string(tipo) + "\n" + std::string(nro);
}

// What MarcarGrabado needs to know of the document being marked, set by the intake before the
// postings run: the upload's row and the hash of each document as sent.
struct ContextoIngreso {
  int64_t id_ingreso = 0;
  std::string device_id;
  // Keyed by tipo + "\n" + identifier.
  struct Documento {
    std::string hash;
    std::string cod_client;
    std::string fecha;  // "YYYYMMDD"; empty when the document has no date
  };
  std::map<std::string, Documento> documentos;
};

// The posting object of one upload: the payload datasets, the connections the postings use,
// the answer to the device, and the documents posted. Created per request (or per log viewer
// window), used by one thread, never shared.
//
// On failure the operations report through Informar (always forced) and return false; they never
// raise, except where a comment says so.
class TZRComprobante {
 public:
  // `Conn` gets a connection from `fabrica` for the company database and `ConnAux` one with the
  // same server and credentials and no database; neither is connected yet. `on_log` receives the
  // messages; it may be empty.
  TZRComprobante(ConnectionFactory fabrica, LogCallback on_log);
  ~TZRComprobante();
  TZRComprobante(const TZRComprobante&) = delete;
  TZRComprobante& operator=(const TZRComprobante&) = delete;

  LogCallback OnLog;
  std::unique_ptr<DataSet> Param;       // "select * from ZRPm_Param where id = 1"
  std::unique_ptr<DataSet> Vendedores;  // "select * from ZRPm_Vendedor order by cod_vended"
  std::unique_ptr<TZRConn> Conn;        // company database; the engine works on it too
  std::unique_ptr<TZRConn> ConnAux;     // copies into further company databases
  std::string Respuesta;                // answer of an order intake (JSON text)
  std::string UltimoComprobante;        // ERP number of the last document posted
  // One entry per document posted in this intake, in posting order.
  struct Comprobante {
    std::string nro_pedido, t_comp, n_comp;
  };
  std::vector<Comprobante> Comprobantes;
  std::unique_ptr<DataSet> Pedidos, Renglones, Textos, ClientesNuevos;
  std::unique_ptr<DataSet> Recibos, Imputaciones;

  // The posting slots this object runs; the shipped ones unless a test replaces them.
  Postings Grabaciones = DefaultPostings();

  // Parses the four order payload texts (Windows-1252 XML tables; clientes may be empty: no
  // customers) into Pedidos, Renglones (with the computed columns), Textos and ClientesNuevos and
  // checks them (payload.h). Returns the fault; then no dataset is kept.
  std::optional<std::string> CargarPedidos(std::string_view pedidos, std::string_view renglones,
                                           std::string_view clientes, std::string_view textos);
  // The same for the two receipt payload texts.
  std::optional<std::string> CargarRecibos(std::string_view recibos, std::string_view imputaciones);

  // Order intake from the four payload texts: CargarPedidos, then ProcesarPedidos. False when a
  // part does not load (Respuesta stays PEDIDO_ERROR, the fault is reported) or as
  // ProcesarPedidos.
  bool GrabarPedidos(std::string_view pedidos, std::string_view renglones,
                     std::string_view clientes, std::string_view textos);
  // Posts the loaded order datasets (customers first, then the headers) and sets Respuesta.
  // True when the posting ran and succeeded. An error escaping a slot is recorded
  // (RegistrarError, Informar) and ends it as a failed posting.
  bool ProcesarPedidos();
  // Receipt intake from the two payload texts: CargarRecibos, then ProcesarRecibosCargados.
  bool ProcesarRecibos(std::string_view recibos, std::string_view imputaciones);
  // Posts the loaded receipt datasets (GrabarRecibos slot).
  bool ProcesarRecibosCargados();

  // Reconnects Conn to the company database and reloads Param and Vendedores. False when the
  // connection or a read fails (reported).
  bool LeerParametros();
  // Hands `text` to OnLog when set. Postings always force their messages.
  void Informar(std::string_view text, bool force = true);
  // Appends a posted document to Comprobantes.
  void AgregarComprobante(std::string_view nro_pedido, std::string_view t_comp,
                          std::string_view n_comp);
  // Releases the four order datasets.
  void LiberarDatos();

  // Records that the document (tipo, nro) was posted as t_comp n_comp. Postings call it inside
  // the document's transaction, before commit, on the connection the document was written to:
  // on Conn it inserts the document's row of the intake record (so the ERP rows and the mark
  // commit together, and a second posting of the same document fails on the record's unique
  // key); on any other connection it does nothing. For customers n_comp is the code given.
  // Raises db::DbError when the insert fails. Does nothing when no intake is running.
  void MarcarGrabado(TZRConn& conn, std::string_view tipo, std::string_view nro,
                     std::string_view t_comp, std::string_view n_comp);
  // The earlier posting of document (tipo, nro) with the same content by this device, when the
  // intake found one: the postings skip the company database for it (an order still tries its
  // copies into the further databases).
  std::optional<DocumentoGrabado> YaGrabado(std::string_view tipo, std::string_view nro) const;
  // The copies of a document ("PEDIDO", nro) into the further databases of database2 commit in
  // those databases, apart from the document. When the copy has no duplicate test of its own
  // (delivery notes), each is recorded in the company's intake record once it is committed:
  // tipo "COPIA", the identifier followed by "@" and the database, the document's hash. So an
  // upload taken up again makes only the copies still missing without looking into the further
  // databases; a copy committed there but not yet recorded here (a stop in between) is found by
  // the copy's own record in that database (GrabarRemitos). CopiaHecha: this content was
  // copied into `base` before (false when no intake is running). MarcarCopia records it in a
  // transaction of its own on Conn (nothing when no intake is running). Both raise db::DbError.
  bool CopiaHecha(std::string_view nro, std::string_view base);
  void MarcarCopia(std::string_view nro, std::string_view base, std::string_view t_comp,
                   std::string_view n_comp);

  // The code of the customer `uuid` this device created in an earlier upload, if any.
  std::optional<std::string> ClienteCreado(std::string_view uuid) const;

  // Set by the intake before the postings run: the upload and its documents' hashes, the
  // documents of this device posted before under the same identifiers, and the documents of
  // this upload posted by an earlier run of it (a resumed upload), which lead the answer's
  // comprobantes and count for last_comp. `sin_documentos_nuevos`: the intake dropped documents
  // as posted before or held, so an empty dataset is an answered upload, not a failure.
  void SetContexto(ContextoIngreso contexto) { contexto_ = std::move(contexto); }
  const std::optional<ContextoIngreso>& Contexto() const { return contexto_; }
  void SetYaGrabados(std::vector<DocumentoGrabado> grabados) { ya_grabados_ = std::move(grabados); }
  void SetPrevios(std::vector<Comprobante> previos) { previos_ = std::move(previos); }
  void SetSinDocumentosNuevos(bool valor) { sin_documentos_nuevos_ = valor; }

 private:
  bool ProcesarClientes(std::vector<std::pair<std::string, std::string>>* clientes);
  // Inserts a row of the intake record for document (tipo_doc, nro_doc) under (tipo, nro).
  void InsertarMarca(TZRConn& conn, std::string_view tipo, std::string_view nro,
                     std::string_view tipo_doc, std::string_view nro_doc, std::string_view t_comp,
                     std::string_view n_comp);
  bool AsignarCliente();
  void ArmarRespuesta(bool ok, bool con_comprobantes,
                      const std::vector<std::pair<std::string, std::string>>& clientes);

  std::string base_tango_;
  std::optional<ContextoIngreso> contexto_;
  std::vector<DocumentoGrabado> ya_grabados_;
  std::vector<Comprobante> previos_;
  bool sin_documentos_nuevos_ = false;
  bool pedidos_rechazados_ = false;  // an order or customer of the upload was not posted
};

// The current exchange rate: "select max(cotiz) as TT from gva16" read on `conn` (the caller's
// own connection, so connection threads never touch the main thread's), when above 0; else 1.
// A failed read gives 1.
Decimal CotizacionActual(TZRConn& conn);

// The answer before any work is done.
inline constexpr std::string_view kRespuestaInicial =
    R"({"comando":"PEDIDO_ERROR","last_comp":""})";

}  // namespace mg
