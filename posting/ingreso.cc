/*
 * Keeps the upload record by building SQL text in which every value is quoted with QuotedStr. Each
 * write runs inside EnTransaccion, which confirms only when the work returns. Tomar raises
 * bloquear_ while its lookup runs, so those reads name the table with updlock/holdlock and keep
 * what they find locked until Tomar's transaction commits; the insert or resume then runs in that
 * same transaction. CerrojoDispositivo serialises uploads of one device key within the process
 * through a shared, reference-counted map of mutexes. The TZRComprobante methods write
 * ZRPm_IngresoComp rows for posted documents and copies, taking hash, customer and date from the
 * intake context.
 */
#include "posting/ingreso.h"

#include <map>

#include "common/encoding.h"
#include "common/host.h"
#include "common/text.h"

namespace mg {
namespace {

// The character length of the device_id column, used when cutting the device key.
constexpr size_t kLargoClave = 255;

// The first `n` characters of UTF-8 text.
std::string CortarCaracteres(std::string_view texto, size_t n) {
  size_t caracteres = 0;
  for (size_t i = 0; i < texto.size(); ++i) {
    if ((static_cast<unsigned char>(texto[i]) & 0xC0) != 0x80) {
      if (caracteres == n)
        return std::string(texto.substr(0, i));
      ++caracteres;
    }
  }
  return std::string(texto);
}

std::string Q(std::string_view texto) { return QuotedStr(texto); }

// An absent column reads as empty text instead of failing, so every LeerFila column read through
// here tolerates its absence.
std::string Texto(const RowView& row, std::string_view columna) {
  int i = row.fields().IndexOf(columna);
  return i < 0 ? std::string() : row.Value(static_cast<size_t>(i)).ToText();
}

// The columns every read selects. LeerFila reads them by name, so their order here does not
// matter.
constexpr std::string_view kColumnas =
    "id, device_id, tipo, hash, sistema, version, version_interna, vendedor, device, parte1, "
    "parte2, parte3, parte4, estado, motivo, respuesta, intentos, servidor";

}  // namespace

// The first non-empty of device_id and datos wins. Example: empty device_id and datos with usuario
// "ana" gives "vendedor ana".
std::string ClaveDeDispositivo(std::string_view device_id, std::string_view datos,
                               std::string_view usuario) {
  std::string clave;
  if (!device_id.empty())
    clave = device_id;
  else if (!datos.empty())
    clave = datos;
  else
    clave = "vendedor " + std::string(usuario);
  return CortarCaracteres(clave, kLargoClave);
}

std::string ServidorActual(int id_proceso) {
  return NombreEquipo() + " " + std::to_string(id_proceso);
}

// Confirmar is reached only when trabajo returns. An exception skips it and propagates with the
// guard unconfirmed.
void RegistroIngresos::EnTransaccion(const std::function<void()>& trabajo) {
  GuardaTransaccion transaccion(conn_);
  trabajo();
  transaccion.Confirmar();
}

// Receipts read parte1 and parte2; every other tipo reads four parts. The parts are converted from
// UTF-8 back to Windows-1252, the reverse of Guardar. estado is the first character after
// trimming, and 0 when the column is blank.
FilaIngreso RegistroIngresos::LeerFila(const RowView& row) {
  FilaIngreso fila;
  fila.id = row.Value("id").ToInt();
  fila.envio.device_id = Texto(row, "device_id");
  fila.envio.tipo = Texto(row, "tipo");
  fila.envio.sistema = Texto(row, "sistema");
  fila.envio.version = Texto(row, "version");
  fila.envio.version_interna = static_cast<int>(row.Value("version_interna").ToInt());
  fila.envio.vendedor = Texto(row, "vendedor");
  fila.envio.device = Texto(row, "device");
  int partes = fila.envio.tipo == "RECIBO" ? 2 : 4;
  for (int i = 1; i <= partes; ++i)
    fila.envio.partes.push_back(Utf8ToCp1252(Texto(row, "parte" + std::to_string(i))));
  fila.hash = Texto(row, "hash");
  std::string estado = Trim(Texto(row, "estado"));
  fila.estado = estado.empty() ? 0 : estado[0];
  fila.motivo = Texto(row, "motivo");
  fila.respuesta = Texto(row, "respuesta");
  fila.intentos = static_cast<int>(row.Value("intentos").ToInt());
  fila.servidor = Texto(row, "servidor");
  return fila;
}

// The rows come newest first, and LeerFila reads the first one, so repeated uploads of one hash
// yield the latest attempt.
std::optional<FilaIngreso> RegistroIngresos::Buscar(std::string_view device_id,
                                                    std::string_view tipo, std::string_view hash) {
  std::unique_ptr<DataSet> filas =
      conn_.AbrirConsulta("select " + std::string(kColumnas) + " from " + Tabla() +
                          " where device_id = " + Q(device_id) + " and tipo = " + Q(tipo) +
                          " and hash = " + Q(hash) + " order by id desc");
  if (filas->IsEmpty())
    return std::nullopt;
  return LeerFila(*filas);
}

std::optional<FilaIngreso> RegistroIngresos::BuscarPorHash(std::string_view tipo,
                                                           std::string_view hash) {
  std::unique_ptr<DataSet> filas = conn_.AbrirConsulta(
      "select " + std::string(kColumnas) + " from " + Tabla() + " where tipo = " + Q(tipo) +
      " and hash = " + Q(hash) + " order by id desc");
  if (filas->IsEmpty())
    return std::nullopt;
  return LeerFila(*filas);
}

std::optional<FilaIngreso> RegistroIngresos::Leer(int64_t id) {
  std::unique_ptr<DataSet> filas =
      conn_.AbrirConsulta("select " + std::string(kColumnas) + " from " + Tabla() +
                          " where id = " + std::to_string(id));
  if (filas->IsEmpty())
    return std::nullopt;
  return LeerFila(*filas);
}

// The lock hint is added only while bloquear_ is set, i.e. only to the reads Tomar's lookup makes.
std::string RegistroIngresos::Tabla() const {
  return bloquear_ ? "ZRPm_Ingreso with (updlock, holdlock)" : "ZRPm_Ingreso";
}

// bloquear_ is cleared on both the normal and the exception path, so no later read on this object
// keeps locking. Cases: nothing found inserts a new row. 'G' without tomar_grabado is left alone.
// 'P' whose trimmed servidor differs is left alone. Everything else ('E', 'P' by this same server,
// 'G' when tomar_grabado) is resumed under the same id. Example: previa 'P' by "HOST 12 " and
// servidor "HOST 12" match after Trim and are resumed.
RegistroIngresos::Toma RegistroIngresos::Tomar(
    const std::function<std::optional<FilaIngreso>()>& buscar, const Envio& envio,
    std::string_view hash, std::string_view servidor, bool tomar_grabado) {
  Toma toma;
  EnTransaccion([&] {
    bloquear_ = true;
    try {
      toma.previa = buscar();
    } catch (...) {
      bloquear_ = false;
      throw;
    }
    bloquear_ = false;
    if (!toma.previa) {
      toma.id = Guardar(envio, hash, servidor);
      return;
    }
    const FilaIngreso& previa = *toma.previa;
    if ((previa.estado == kEstadoGrabado && !tomar_grabado) ||
        (previa.estado == kEstadoGrabando && Trim(previa.servidor) != Trim(servidor)))
      return;
    Reanudar(previa.id, servidor);
    toma.id = previa.id;
  });
  return toma;
}

// At most four parts are stored; absent ones are stored empty. They are converted to UTF-8 and the
// descriptive fields are cut to 255 characters. device_id is not cut here; ClaveDeDispositivo has
// already cut it. The row starts in 'P' with one attempt.
int64_t RegistroIngresos::Guardar(const Envio& envio, std::string_view hash,
                                  std::string_view servidor) {
  std::string partes[4];
  for (size_t i = 0; i < 4 && i < envio.partes.size(); ++i)
    partes[i] = Cp1252ToUtf8(envio.partes[i]);
  std::string filtro = " where device_id = " + Q(envio.device_id) + " and tipo = " + Q(envio.tipo) +
                       " and hash = " + Q(hash);
  int64_t id = 0;
  EnTransaccion([&] {
    conn_.Ejecutar(
        "insert into ZRPm_Ingreso (device_id, tipo, hash, sistema, version, version_interna, "
        "vendedor, device, parte1, parte2, parte3, parte4, recibido, estado, motivo, respuesta, "
        "intentos, servidor, actualizado) values (" +
        Q(envio.device_id) + ", " + Q(envio.tipo) + ", " + Q(hash) + ", " +
        Q(CortarCaracteres(envio.sistema, 255)) + ", " + Q(CortarCaracteres(envio.version, 255)) +
        ", " + std::to_string(envio.version_interna) + ", " +
        Q(CortarCaracteres(envio.vendedor, 255)) + ", " + Q(CortarCaracteres(envio.device, 255)) +
        ", " + Q(partes[0]) + ", " + Q(partes[1]) + ", " + Q(partes[2]) + ", " + Q(partes[3]) +
        ", getdate(), 'P', '', '', 1, " + Q(servidor) + ", getdate())");
    // The row just written: the transaction holds it, so no other upload can be taken for it.
    id = conn_.LeerEnteroEstricto("select max(id) from ZRPm_Ingreso" + filtro);
    // Throwing here, inside the transaction, leaves it unconfirmed, so no row is returned without
    // an id.
    if (id <= 0)
      throw db::DbError("no se pudo leer el número del envío guardado");
  });
  return id;
}

// Keeps the row's id and count, adding one attempt. The server takes over with its own name.
void RegistroIngresos::Reanudar(int64_t id, std::string_view servidor) {
  EnTransaccion([&] {
    conn_.Ejecutar("update ZRPm_Ingreso set estado = 'P', intentos = intentos + 1, servidor = " +
                   Q(servidor) + ", actualizado = getdate() where id = " + std::to_string(id));
  });
}

// motivo is cut to 1000 characters; respuesta is written as given.
void RegistroIngresos::Terminar(int64_t id, char estado, std::string_view motivo,
                                std::string_view respuesta) {
  EnTransaccion([&] {
    conn_.Ejecutar("update ZRPm_Ingreso set estado = " + Q(std::string(1, estado)) + ", motivo = " +
                   Q(CortarCaracteres(motivo, 1000)) + ", respuesta = " + Q(respuesta) +
                   ", actualizado = getdate() where id = " + std::to_string(id));
  });
}

// Identifiers are queried in groups of 100, e.g. 250 give three queries of 100, 100 and 50. An
// empty list runs no query and returns nothing. Rows are in id order within each group. A null
// fecha leaves the date empty; any other is written as yyyymmdd.
std::vector<DocumentoGrabado> RegistroIngresos::Documentos(
    std::string_view device_id, std::string_view tipo,
    const std::vector<std::string>& identificadores) {
  std::vector<DocumentoGrabado> documentos;
  // In groups, so that a large upload costs a few statements, not one per document.
  constexpr size_t kPorConsulta = 100;
  for (size_t desde = 0; desde < identificadores.size(); desde += kPorConsulta) {
    std::string lista;
    for (size_t i = desde; i < identificadores.size() && i < desde + kPorConsulta; ++i)
      lista += (lista.empty() ? "" : ", ") + Q(identificadores[i]);
    std::unique_ptr<DataSet> filas = conn_.AbrirConsulta(
        "select id_ingreso, nro_pedido, hash, cod_client, fecha, t_comp, n_comp "
        "from ZRPm_IngresoComp where device_id = " +
        Q(device_id) + " and tipo = " + Q(tipo) + " and nro_pedido in (" + lista + ") order by id");
    for (filas->First(); !filas->Eof(); filas->Next()) {
      DocumentoGrabado doc;
      doc.tipo = std::string(tipo);
      doc.id_ingreso = filas->Value("id_ingreso").ToInt();
      doc.nro_pedido = Texto(*filas, "nro_pedido");
      doc.hash = Texto(*filas, "hash");
      doc.cod_client = Texto(*filas, "cod_client");
      const Variant& fecha = filas->Value("fecha");
      if (!fecha.IsNull())
        doc.fecha = fecha.ToDateTime().Format("yyyymmdd");
      doc.t_comp = Trim(Texto(*filas, "t_comp"));
      doc.n_comp = Trim(Texto(*filas, "n_comp"));
      documentos.push_back(std::move(doc));
    }
  }
  return documentos;
}

// Uses the raw connection's Execute to get the affected row count, and a negative count becomes 0.
// Only rows whose servidor equals this text exactly are touched, without the trimming Tomar
// applies.
int RegistroIngresos::RecuperarInterrumpidos(std::string_view servidor) {
  int64_t filas = 0;
  EnTransaccion([&] {
    filas = conn_.Conexion().Execute(
        "update ZRPm_Ingreso set estado = 'E', motivo = 'Interrumpido', actualizado = getdate() "
        "where estado = 'P' and servidor = " +
        Q(servidor));
  });
  return static_cast<int>(filas < 0 ? 0 : filas);
}

namespace {

// Guards only the map. It is never held while waiting for a device's own mutex.
std::mutex& MapaMutex() {
  static std::mutex mutex;
  return mutex;
}
// Device key -> its lock and the number of intakes holding or waiting for it.
std::map<std::string, std::pair<std::shared_ptr<std::mutex>, int>>& Cerrojos() {
  static std::map<std::string, std::pair<std::shared_ptr<std::mutex>, int>> mapa;
  return mapa;
}

}  // namespace

// The count is raised under the map mutex before waiting, so the entry cannot be erased while
// someone waits. Otherwise a later arrival could create a second mutex and run alongside. The
// device mutex is locked after the map mutex is released, so waiting on one device does not block
// others.
CerrojoDispositivo::CerrojoDispositivo(const std::string& device_id) : device_id_(device_id) {
  {
    std::lock_guard<std::mutex> lock(MapaMutex());
    auto& entrada = Cerrojos()[device_id_];
    if (!entrada.first)
      entrada.first = std::make_shared<std::mutex>();
    ++entrada.second;
    mutex_ = entrada.first;
  }
  mutex_->lock();
}

// Unlocks first, then drops this intake's count. The last holder or waiter erases the entry, so
// the map holds only keys in use.
CerrojoDispositivo::~CerrojoDispositivo() {
  mutex_->unlock();
  std::lock_guard<std::mutex> lock(MapaMutex());
  auto entrada = Cerrojos().find(device_id_);
  if (entrada != Cerrojos().end() && --entrada->second.second == 0)
    Cerrojos().erase(entrada);
}

// Writes nothing unless the caller's connection is this component's own Conn and an intake context
// exists. The row then joins the caller's open transaction. The document is looked up under the
// same tipo and nro that are written.
void TZRComprobante::MarcarGrabado(TZRConn& conn, std::string_view tipo, std::string_view nro,
                                   std::string_view t_comp, std::string_view n_comp) {
  if (&conn != Conn.get() || !contexto_)
    return;
  InsertarMarca(conn, tipo, nro, tipo, nro, t_comp, n_comp);
}

// A document missing from the context gives empty hash and customer and a null fecha. A CLIENTE
// row stores n_comp as its customer code.
void TZRComprobante::InsertarMarca(TZRConn& conn, std::string_view tipo, std::string_view nro,
                                   std::string_view tipo_doc, std::string_view nro_doc,
                                   std::string_view t_comp, std::string_view n_comp) {
  ContextoIngreso::Documento doc;
  auto encontrado = contexto_->documentos.find(ClaveDocumento(tipo_doc, nro_doc));
  if (encontrado != contexto_->documentos.end())
    doc = encontrado->second;
  // A customer's row keeps the code it was given.
  std::string cliente = tipo == "CLIENTE" ? std::string(n_comp) : doc.cod_client;
  conn.Ejecutar(
      "insert into ZRPm_IngresoComp (id_ingreso, device_id, tipo, nro_pedido, hash, cod_client, "
      "fecha, t_comp, n_comp, grabado) values (" +
      std::to_string(contexto_->id_ingreso) + ", " + Q(contexto_->device_id) + ", " + Q(tipo) +
      ", " + Q(nro) + ", " + Q(doc.hash) + ", " + Q(cliente) + ", " +
      (doc.fecha.empty() ? std::string("null") : Q(doc.fecha)) + ", " + Q(t_comp) + ", " +
      Q(n_comp) + ", getdate())");
}

namespace {

// Example: nro "123" and base "B" give "123@B", the nro_pedido of a COPIA row.
std::string IdentificadorCopia(std::string_view nro, std::string_view base) {
  return std::string(nro) + "@" + std::string(base);
}

}  // namespace

// A copy counts as done only when a COPIA row exists with this identifier and the order's current
// hash. An order resent with a different hash under the same number is therefore copied again.
// Without a context this always answers false.
bool TZRComprobante::CopiaHecha(std::string_view nro, std::string_view base) {
  if (!contexto_)
    return false;
  std::string hash;
  auto doc = contexto_->documentos.find(ClaveDocumento("PEDIDO", nro));
  if (doc != contexto_->documentos.end())
    hash = doc->second.hash;
  return Conn->LeerEnteroEstricto(
             "select count(*) from ZRPm_IngresoComp where device_id = " + Q(contexto_->device_id) +
             " and tipo = 'COPIA' and nro_pedido = " + Q(IdentificadorCopia(nro, base)) +
             " and hash = " + Q(hash)) > 0;
}

// Runs in its own transaction on Conn. The row takes hash, customer and date from the PEDIDO
// entry, which is what lets CopiaHecha's hash match find it.
void TZRComprobante::MarcarCopia(std::string_view nro, std::string_view base,
                                 std::string_view t_comp, std::string_view n_comp) {
  if (!contexto_)
    return;
  GuardaTransaccion transaccion(*Conn);
  InsertarMarca(*Conn, "COPIA", IdentificadorCopia(nro, base), "PEDIDO", nro, t_comp, n_comp);
  transaccion.Confirmar();
}

}  // namespace mg
