#include "posting/intake.h"

#include <chrono>
#include <exception>
#include <set>
#include <thread>

#include "common/text.h"
#include "posting/document_hash.h"

namespace mg {
namespace {

constexpr std::string_view kOrigen = "ClaseTGComprobante.Ingresar";

std::string Texto(const RowView& row, std::string_view columna) {
  int i = row.fields().IndexOf(columna);
  return i < 0 ? std::string() : Trim(row.Value(static_cast<size_t>(i)).ToText());
}

std::string Fecha(const RowView& row, std::string_view columna) {
  int i = row.fields().IndexOf(columna);
  if (i < 0)
    return "";
  const Variant& v = row.Value(static_cast<size_t>(i));
  if (v.IsNull())
    return "";
  if (const DateTime* d = v.AsDateTimePtr())
    return d->Format("yyyymmdd");
  std::optional<DateTime> d = DateTime::Parse(Trim(v.ToText()));
  return d ? d->Format("yyyymmdd") : "";
}

// The documents of one kind in an upload and what became of each against the record.
class Clasificador {
 public:
  Clasificador(TZRComprobante& comp, RegistroIngresos& registro, ContextoIngreso& contexto,
               bool operador)
      : comp_(comp), registro_(registro), contexto_(contexto), operador_(operador) {}

  // Hashes every document of `datos` (tipo, identifier column, date column) into the context.
  void Registrar(std::string_view tipo, DataSet& datos, std::string_view id_col,
                 std::string_view fecha_col,
                 const std::function<std::string(const RowView&)>& hash) {
    std::vector<std::string> ids;
    for (size_t f = 0; f < datos.StoredRowCount(); ++f) {
      RowRef row = datos.StoredRow(f);
      std::string id = Texto(row, id_col);
      ContextoIngreso::Documento doc;
      doc.hash = hash(row);
      doc.cod_client = Texto(row, "cod_client");
      if (!fecha_col.empty())
        doc.fecha = Fecha(row, fecha_col);
      contexto_.documentos[ClaveDocumento(tipo, id)] = doc;
      ids.push_back(id);
    }
    for (DocumentoGrabado& g : registro_.Documentos(contexto_.device_id, tipo, ids))
      grabados_.push_back(std::move(g));
  }

  // Walks the documents of `datos`: drops those this device posted with the same content (only
  // when `quitar_grabados`; orders keep them so their copies can still be tried) and holds those
  // with another content under the same identifier, customer and date. Returns whether any was
  // dropped.
  bool Revisar(std::string_view tipo, DataSet& datos, std::string_view id_col,
               bool quitar_grabados) {
    bool quitado = false;
    datos.SetIndexFieldNames("");
    datos.First();
    while (!datos.Eof()) {
      std::string id = Texto(datos, id_col);
      const ContextoIngreso::Documento& doc = contexto_.documentos[ClaveDocumento(tipo, id)];
      const DocumentoGrabado* igual = nullptr;
      const DocumentoGrabado* editado = nullptr;
      for (const DocumentoGrabado& g : grabados_) {
        if (g.tipo != tipo || g.nro_pedido != id)
          continue;
        if (g.hash == doc.hash)
          igual = &g;
        else if (g.cod_client == doc.cod_client && g.fecha == doc.fecha)
          editado = &g;
      }
      bool quitar = false;
      if (igual) {
        comp_.Informar("Comprobante ya grabado: " + id + " - " + igual->t_comp + " " +
                       igual->n_comp);
        if (igual->id_ingreso == contexto_.id_ingreso)
          previos_.push_back({id, igual->t_comp, igual->n_comp});
        quitar = quitar_grabados;
      } else if (editado && !operador_) {
        // An edited resend of a posted document: posting it would post it twice.
        comp_.Informar("Comprobante retenido: " + id);
        retenidos_ += (retenidos_.empty() ? "" : ", ") + id;
        quitar = true;
      }
      if (quitar) {
        datos.Delete();
        quitado = true;
      } else {
        datos.Next();
      }
    }
    return quitado;
  }

  std::vector<DocumentoGrabado>& grabados() { return grabados_; }
  std::vector<TZRComprobante::Comprobante>& previos() { return previos_; }
  const std::string& retenidos() const { return retenidos_; }

 private:
  TZRComprobante& comp_;
  RegistroIngresos& registro_;
  ContextoIngreso& contexto_;
  bool operador_;
  std::vector<DocumentoGrabado> grabados_;
  std::vector<TZRComprobante::Comprobante> previos_;
  std::string retenidos_;
};

// Loads the parts, checks every document against the record and posts. Returns the posting's
// result; `motivo` gets why it failed or what it held.
bool Procesar(TZRComprobante& comp, const Envio& envio, int64_t id, bool operador,
              std::string* motivo) {
  const std::vector<std::string>& p = envio.partes;
  auto parte = [&p](size_t i) {
    return i < p.size() ? std::string_view(p[i]) : std::string_view();
  };
  bool pedidos = envio.tipo == "PEDIDO";
  std::optional<std::string> error =
      pedidos ? comp.CargarPedidos(parte(0), parte(1), parte(3), parte(2))
              : comp.CargarRecibos(parte(0), parte(1));
  if (error) {
    comp.Informar(*error);
    *motivo = *error;
    return false;
  }
  if (!comp.Conn->Conectado() && !comp.Conn->Conectar(true))
    throw db::DbError("no se pudo conectar con la base de datos");
  RegistroIngresos registro(*comp.Conn);
  ContextoIngreso contexto;
  contexto.id_ingreso = id;
  contexto.device_id = envio.device_id;
  Clasificador clasificador(comp, registro, contexto, operador);
  bool quitado = false;
  if (pedidos) {
    DataSet& renglones = *comp.Renglones;
    DataSet& textos = *comp.Textos;
    clasificador.Registrar("PEDIDO", *comp.Pedidos, "nro_pedido", "fecha_pedi",
                           [&](const RowView& row) { return HashPedido(row, renglones, textos); });
    if (comp.ClientesNuevos) {
      clasificador.Registrar("CLIENTE", *comp.ClientesNuevos, "uuid_cliente", "",
                             [](const RowView& row) { return HashCliente(row); });
    }
    quitado = clasificador.Revisar("PEDIDO", *comp.Pedidos, "nro_pedido", false);
  } else {
    DataSet& imputaciones = *comp.Imputaciones;
    clasificador.Registrar("RECIBO", *comp.Recibos, "uuid", "fecha",
                           [&](const RowView& row) { return HashRecibo(row, imputaciones); });
    quitado = clasificador.Revisar("RECIBO", *comp.Recibos, "uuid", true);
  }
  comp.SetContexto(std::move(contexto));
  comp.SetYaGrabados(std::move(clasificador.grabados()));
  comp.SetPrevios(std::move(clasificador.previos()));
  comp.SetSinDocumentosNuevos(quitado);
  bool ok = pedidos ? comp.ProcesarPedidos() : comp.ProcesarRecibosCargados();
  if (!clasificador.retenidos().empty())
    *motivo = "Comprobante retenido: " + clasificador.retenidos();
  return ok;
}

}  // namespace

ResultadoIngreso Ingresar(const Envio& envio, const OpcionesIngreso& opciones) {
  bool pedidos = envio.tipo == "PEDIDO";
  ResultadoIngreso r;
  r.respuesta = pedidos ? std::string(kRespuestaInicial) : "RECIBO_ERROR";
  std::string hash = HashEnvio(envio.partes);
  // The last message a posting reported is the reason an upload ends quarantined.
  std::string ultimo_mensaje;
  LogCallback log = [&](const std::string& texto, bool forzado) {
    ultimo_mensaje = texto;
    if (opciones.log)
      opciones.log(texto, forzado);
  };
  CerrojoDispositivo cerrojo(envio.device_id);
  TZRComprobante comp(opciones.fabrica, log);
  if (opciones.grabaciones)
    comp.Grabaciones = *opciones.grabaciones;

  Envio guardado = envio;
  try {
    if (!comp.Conn->Conectar(true))
      throw db::DbError("no se pudo conectar con la base de datos");
    RegistroIngresos registro(*comp.Conn);
    auto buscar = [&]() -> std::optional<FilaIngreso> {
      if (opciones.id_ingreso > 0) {
        std::optional<FilaIngreso> fila = registro.Leer(opciones.id_ingreso);
        if (!fila)
          throw db::DbError("no existe el envío " + std::to_string(opciones.id_ingreso));
        return fila;
      }
      return opciones.operador ? registro.BuscarPorHash(envio.tipo, hash)
                               : registro.Buscar(envio.device_id, envio.tipo, hash);
    };
    const auto limite = std::chrono::steady_clock::now() + opciones.espera_otro_servidor;
    RegistroIngresos::Toma toma;
    while (true) {
      toma = registro.Tomar(buscar, envio, hash, opciones.servidor, opciones.operador);
      if (toma.id > 0 || toma.previa->estado != kEstadoGrabando)
        break;
      // Another server is posting this very upload (the device sent it again through it): its
      // answer is this one's too once it ends; posting it here as well would only fail on its
      // documents and leave a second, wrong answer.
      if (std::chrono::steady_clock::now() >= limite) {
        comp.Informar("Envío en proceso en otro servidor (" + Trim(toma.previa->servidor) +
                      "): " + envio.device_id);
        return r;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::optional<FilaIngreso>& previa = toma.previa;
    if (toma.id == 0) {
      // An identical upload posted before: the device gets the same answer, nothing is posted.
      r.respuesta = previa->respuesta;
      r.estado = kEstadoGrabado;
      r.id_ingreso = previa->id;
      r.repetido = true;
      comp.Informar("Envío ya grabado, se repite su respuesta: " + envio.device_id);
      return r;
    }
    r.id_ingreso = toma.id;
    if (previa)
      guardado.device_id = previa->envio.device_id;
  } catch (const std::exception& e) {
    comp.Conn->RegistrarError(e, true, kOrigen, false);
    comp.Informar("No se pudo guardar el envío: " + std::string(e.what()));
    return r;
  }

  std::string motivo;
  bool ok = false;
  try {
    ok = Procesar(comp, guardado, r.id_ingreso, opciones.operador, &motivo);
  } catch (const std::exception& e) {
    comp.Conn->RegistrarError(e, true, kOrigen, false);
    comp.Informar("Error: " + std::string(e.what()));
    ok = false;
  }
  r.grabo = ok;
  r.comprobantes = comp.Comprobantes;
  if (pedidos)
    r.respuesta = comp.Respuesta;
  else
    r.respuesta = ok ? "RECIBO_OK" : "RECIBO_ERROR";
  r.estado = ok && motivo.empty() ? kEstadoGrabado : kEstadoRetenido;
  if (!ok && motivo.empty())
    motivo = ultimo_mensaje.empty() ? "Grabación fallida" : ultimo_mensaje;
  try {
    // A posting that left its transaction open does not commit it with the upload's end.
    comp.Conn->CancelarTransaccion();
    if (!comp.Conn->Conectado() && !comp.Conn->Conectar(true))
      throw db::DbError("no se pudo conectar con la base de datos");
    RegistroIngresos(*comp.Conn).Terminar(r.id_ingreso, r.estado, motivo, r.respuesta);
  } catch (const std::exception& e) {
    comp.Conn->RegistrarError(e, false, kOrigen, false);
    comp.Informar("No se pudo guardar el resultado del envío: " + std::string(e.what()));
  }
  return r;
}

ResultadoIngreso Repostear(Envio envio, int64_t id_ingreso, OpcionesIngreso opciones) {
  opciones.operador = true;
  opciones.id_ingreso = id_ingreso;
  if (id_ingreso > 0 && envio.partes.empty()) {
    // The stored parts, read on a connection of their own before the intake takes its lock.
    std::unique_ptr<TZRConn> conn = opciones.fabrica ? opciones.fabrica() : nullptr;
    std::optional<FilaIngreso> fila;
    try {
      if (conn && conn->Conectar(true))
        fila = RegistroIngresos(*conn).Leer(id_ingreso);
    } catch (const std::exception& e) {
      if (opciones.log)
        opciones.log("Error: " + std::string(e.what()), true);
    }
    if (!fila) {
      if (opciones.log)
        opciones.log("No existe el envío " + std::to_string(id_ingreso), true);
      ResultadoIngreso r;
      r.respuesta = envio.tipo == "RECIBO" ? "RECIBO_ERROR" : std::string(kRespuestaInicial);
      return r;
    }
    envio = fila->envio;
  }
  return Ingresar(envio, opciones);
}

}  // namespace mg
