#include "posting/tzr_comprobante.h"

#include <exception>

#include "common/tables/json_text.h"
#include "common/tables/serialization.h"
#include "common/text.h"
#include "common/utils.h"
#include "posting/payload.h"

namespace mg {
namespace {

constexpr std::string_view kOrigen = "ClaseTGComprobante";

std::string Texto(const RowView& row, std::string_view column) {
  int i = row.fields().IndexOf(column);
  return i < 0 ? std::string() : Trim(row.Value(static_cast<size_t>(i)).ToText());
}

}  // namespace

TZRComprobante::TZRComprobante(ConnectionFactory fabrica, LogCallback on_log)
    : OnLog(std::move(on_log)) {
  if (fabrica) {
    Conn = fabrica();
    ConnAux = fabrica();
  }
  if (!Conn)
    Conn = std::make_unique<TZRConn>();
  if (!ConnAux)
    ConnAux = std::make_unique<TZRConn>();
  base_tango_ = Conn->BaseDatos;
  ConnAux->BaseDatos.clear();
  Respuesta = kRespuestaInicial;
}

TZRComprobante::~TZRComprobante() {
  // Datasets first, then the connections (an open transaction is rolled back).
  LiberarDatos();
  Recibos.reset();
  Imputaciones.reset();
  ConnAux->Desconectar();
  Conn->Desconectar();
}

void TZRComprobante::Informar(std::string_view text, bool force) {
  if (OnLog)
    OnLog(std::string(text), force);
}

void TZRComprobante::AgregarComprobante(std::string_view nro_pedido, std::string_view t_comp,
                                        std::string_view n_comp) {
  Comprobantes.push_back({std::string(nro_pedido), std::string(t_comp), std::string(n_comp)});
}

void TZRComprobante::LiberarDatos() {
  Pedidos.reset();
  Renglones.reset();
  Textos.reset();
  ClientesNuevos.reset();
}

bool TZRComprobante::LeerParametros() {
  Param.reset();
  Vendedores.reset();
  // A connection already open on the company database is kept: an intake reads the parameters
  // before each kind of document, and opening costs more than the statements of an invoice (the
  // stand-in reads its whole schema on every open). Only this function points `Conn` at a
  // database, so an open `Conn` with the company's name is on the company database. A kept
  // connection that no longer answers is opened again once.
  const bool abierta = Conn->Conectado() && Conn->BaseDatos == base_tango_;
  Conn->BaseDatos = base_tango_;
  if (!abierta && !Conn->Conectar(true)) {
    // Without the company database nothing can be posted; the posting's log says why, so the
    // operator is not left with a held upload and no reason.
    const std::string mensaje =
        "No se pudo conectar con la base " + base_tango_ + ": " + Conn->ErrorConexion();
    Conn->RegistrarMensaje(mensaje, std::string(kOrigen) + ".LeerParametros", false);
    Informar("Error: " + mensaje);
    return false;
  }
  try {
    try {
      Param = Conn->AbrirConsulta("select * from ZRPm_Param where id = 1");
    } catch (const std::exception&) {
      if (!abierta || Conn->TransaccionAbierta() || !Conn->Conectar(true))
        throw;
      Param = Conn->AbrirConsulta("select * from ZRPm_Param where id = 1");
    }
    Vendedores = Conn->AbrirConsulta("select * from ZRPm_Vendedor order by cod_vended");
    return true;
  } catch (const std::exception& e) {
    Conn->RegistrarError(e, false, std::string(kOrigen) + ".LeerParametros", false);
    Informar("Error: " + std::string(e.what()));
    Param.reset();
    Vendedores.reset();
    return false;
  }
}

std::optional<std::string> TZRComprobante::CargarPedidos(std::string_view pedidos,
                                                         std::string_view renglones,
                                                         std::string_view clientes,
                                                         std::string_view textos) {
  LiberarDatos();
  auto parse = [](std::string_view nombre, std::string_view xml,
                  std::unique_ptr<DataSet>* destino) -> std::optional<std::string> {
    std::string error;
    std::optional<DataSet> datos = TryXmlToDataSet(xml, &error);
    if (!datos)
      return "No se pudo leer " + std::string(nombre) + ": " + error;
    *destino = std::make_unique<DataSet>(std::move(*datos));
    return std::nullopt;
  };
  std::optional<std::string> error = parse(kPedidos, pedidos, &Pedidos);
  if (!error)
    error = parse(kRenglones, renglones, &Renglones);
  if (!error)
    error = parse(kTextos, textos, &Textos);
  if (!error && !Trim(clientes).empty())
    error = parse(kClientesNuevos, clientes, &ClientesNuevos);
  if (!error)
    error = ValidarPedidos(*Pedidos, *Renglones, *Textos, ClientesNuevos.get());
  if (error) {
    LiberarDatos();
    return error;
  }
  AgregarColumnasCalculadas(*Renglones);
  return std::nullopt;
}

std::optional<std::string> TZRComprobante::CargarRecibos(std::string_view recibos,
                                                         std::string_view imputaciones) {
  Recibos.reset();
  Imputaciones.reset();
  std::string error;
  std::optional<DataSet> r = TryXmlToDataSet(recibos, &error);
  if (!r)
    return "No se pudo leer " + std::string(kRecibos) + ": " + error;
  std::optional<DataSet> i = TryXmlToDataSet(imputaciones, &error);
  if (!i)
    return "No se pudo leer " + std::string(kImputaciones) + ": " + error;
  if (std::optional<std::string> error = ValidarRecibos(*r, *i))
    return error;
  Recibos = std::make_unique<DataSet>(std::move(*r));
  Imputaciones = std::make_unique<DataSet>(std::move(*i));
  return std::nullopt;
}

bool TZRComprobante::GrabarPedidos(std::string_view pedidos, std::string_view renglones,
                                   std::string_view clientes, std::string_view textos) {
  Respuesta = kRespuestaInicial;
  if (std::optional<std::string> error = CargarPedidos(pedidos, renglones, clientes, textos)) {
    Informar(*error);
    return false;
  }
  return ProcesarPedidos();
}

bool TZRComprobante::ProcesarRecibos(std::string_view recibos, std::string_view imputaciones) {
  if (std::optional<std::string> error = CargarRecibos(recibos, imputaciones)) {
    Informar(*error);
    return false;
  }
  return ProcesarRecibosCargados();
}

bool TZRComprobante::ProcesarRecibosCargados() {
  if (!Recibos || !Imputaciones)
    return false;
  // Every receipt was posted before (a replayed or resumed upload): nothing left to do.
  if (sin_documentos_nuevos_ && Recibos->IsEmpty())
    return true;
  try {
    return Grabaciones.GrabarRecibos && Grabaciones.GrabarRecibos(*this);
  } catch (const std::exception& e) {
    Conn->RegistrarError(e, true, std::string(kOrigen) + ".GrabarRecibos", false);
    Informar("Error: " + std::string(e.what()));
    return false;
  }
}

bool TZRComprobante::ProcesarPedidos() {
  if (!Pedidos || !Renglones || !Textos)
    return false;
  std::vector<std::pair<std::string, std::string>> clientes;
  try {
    if (ClientesNuevos && !ProcesarClientes(&clientes))
      return false;
  } catch (const std::exception& e) {
    Conn->RegistrarError(e, true, std::string(kOrigen) + ".GrabarClientes", false);
    Informar("Error: " + std::string(e.what()));
    ArmarRespuesta(false, false, clientes);
    return false;
  }
  if (Pedidos->IsEmpty()) {
    // Headers the intake record dropped (posted before or held) leave an answer that carries the
    // customers and the documents of this upload posted earlier.
    if (sin_documentos_nuevos_ && !pedidos_rechazados_) {
      ArmarRespuesta(true, true, clientes);
      return true;
    }
    if (clientes.empty())
      return false;
    // An order dropped for its customer was not posted: the device must not take the answer for
    // a success and forget it.
    ArmarRespuesta(!pedidos_rechazados_, false, clientes);
    return !pedidos_rechazados_;
  }
  Pedidos->SetIndexFieldNames("t_comp;n_comp;nro_pedido");
  Renglones->SetIndexFieldNames("nro_pedido;n_renglon");
  Textos->SetIndexFieldNames("t_comp;n_comp;n_renglon");
  bool ok = false;
  try {
    ok = Grabaciones.GrabarDatos && Grabaciones.GrabarDatos(*this) && !pedidos_rechazados_;
  } catch (const std::exception& e) {
    Conn->RegistrarError(e, true, std::string(kOrigen) + ".GrabarDatos", false);
    Informar("Error: " + std::string(e.what()));
    ok = false;
  }
  if (ok) {
    ArmarRespuesta(true, true, clientes);
  } else if (!Comprobantes.empty() || !previos_.empty()) {
    ArmarRespuesta(false, true, clientes);
  } else {
    Respuesta = kRespuestaInicial;
  }
  return ok;
}

// Customers first (codes and estado), then each header that names a customer of this upload is
// pointed at its code, or dropped when the customer could not be taken.
bool TZRComprobante::ProcesarClientes(std::vector<std::pair<std::string, std::string>>* clientes) {
  DataSet& nuevos = *ClientesNuevos;
  // A customer this device created before with the same data is not created again: the slot
  // leaves an "R" row alone and the rule below gives it its code back.
  for (nuevos.First(); !nuevos.Eof(); nuevos.Next()) {
    if (std::optional<DocumentoGrabado> previo =
            YaGrabado("CLIENTE", Texto(nuevos, "uuid_cliente"))) {
      nuevos.Edit();
      nuevos.SetValue("estado", Variant(std::string("R")));
      nuevos.SetValue("cod_client", Variant(previo->n_comp));
      nuevos.Post();
    }
  }
  if (Grabaciones.GrabarClientes)
    Grabaciones.GrabarClientes(*this);
  // "R" for a customer this device already created (an earlier transmission) is that customer.
  for (nuevos.First(); !nuevos.Eof(); nuevos.Next()) {
    if (Texto(nuevos, "estado") != "R")
      continue;
    if (std::optional<std::string> codigo = ClienteCreado(Texto(nuevos, "uuid_cliente"))) {
      nuevos.Edit();
      nuevos.SetValue("estado", Variant(std::string("N")));
      nuevos.SetValue("cod_client", Variant(*codigo));
      nuevos.Post();
    }
  }
  Pedidos->First();
  while (!Pedidos->Eof()) {
    if (!AsignarCliente()) {
      Pedidos->Delete();
      pedidos_rechazados_ = true;
    } else
      Pedidos->Next();
  }
  for (nuevos.First(); !nuevos.Eof(); nuevos.Next()) {
    if (Texto(nuevos, "estado") != "N")
      continue;
    if (Texto(nuevos, "cod_client").empty())
      pedidos_rechazados_ = true;  // not created: the device must send it again
    else
      clientes->push_back({Texto(nuevos, "uuid_cliente"), Texto(nuevos, "cod_client")});
  }
  return true;
}

// The current header's customer, when it is one of ClientesNuevos. False when the header is to
// be dropped.
bool TZRComprobante::AsignarCliente() {
  DataSet& nuevos = *ClientesNuevos;
  std::string cliente = Texto(*Pedidos, "cod_client");
  for (nuevos.First(); !nuevos.Eof(); nuevos.Next()) {
    if (Texto(nuevos, "uuid_cliente") != cliente)
      continue;
    std::string estado = Texto(nuevos, "estado");
    std::string codigo = Texto(nuevos, "cod_client");
    if (estado == "N" && codigo.empty()) {
      // The customer's posting failed: its order has no customer to go to.
      Informar("Cliente Nuevo no grabado: " + Texto(nuevos, "razon_soci") +
               " - Pedido Rechazado: " + Texto(*Pedidos, "nro_pedido"));
      return false;
    } else if (estado == "N") {
      Pedidos->Edit();
      Pedidos->SetValue("cod_client", Variant(codigo));
      Pedidos->Post();
    } else if (estado == "R") {
      std::string sql = "select count(*) as TT from gva14 where cod_client = " + QuotedStr(codigo) +
                        "  and cod_vended = " + QuotedStr(Texto(*Pedidos, "cod_vended")) +
                        "  and fecha_alta >= " + FechaSQLCorta(Pedidos->Value("fecha_pedi"));
      // A failing count fails the intake, never reads as "not registered".
      if (Conn->LeerEnteroEstricto(sql) > 0) {
        Pedidos->Edit();
        Pedidos->SetValue("cod_client", Variant(codigo));
        Pedidos->Post();
      } else {
        Informar("Cliente Nuevo Rechazado: " + Texto(nuevos, "razon_soci") +
                 " - Existe Nº Documento: " + Texto(nuevos, "cuit") + " - Código Cliente Tango: " +
                 codigo + " - Pedido Rechazado: " + Texto(*Pedidos, "n_comp"));
        return false;
      }
    } else if (estado == "E") {
      Informar("Cliente Nuevo Rechazado: " + Texto(nuevos, "razon_soci") +
               " - Existe Código Generado: " + codigo);
      return false;
    }
    break;
  }
  return true;
}

void TZRComprobante::ArmarRespuesta(
    bool ok, bool con_comprobantes,
    const std::vector<std::pair<std::string, std::string>>& clientes) {
  std::string last_comp;
  if (ok) {
    last_comp = UltimoComprobante;
    if (last_comp.empty() && Comprobantes.empty() && !previos_.empty())
      last_comp = previos_.back().n_comp;
  }
  JsonWriter w;
  w.BeginObject();
  w.Member("comando", ok || con_comprobantes ? "PEDIDO_OK" : "PEDIDO_ERROR");
  w.Member("last_comp", last_comp);
  if (!clientes.empty()) {
    w.Key("clientes").BeginArray();
    for (const auto& [uuid, codigo] : clientes)
      w.BeginObject().Member("uuid_cliente", uuid).Member("cod_client", codigo).EndObject();
    w.EndArray();
  }
  if (con_comprobantes) {
    w.Key("comprobantes").BeginArray();
    for (const std::vector<Comprobante>* lista : {&previos_, &Comprobantes}) {
      for (const Comprobante& c : *lista) {
        w.BeginObject()
            .Member("nro_pedido", c.nro_pedido)
            .Member("t_comp", c.t_comp)
            .Member("n_comp", c.n_comp)
            .EndObject();
      }
    }
    w.EndArray();
  }
  w.EndObject();
  Respuesta = w.Take();
}

std::optional<DocumentoGrabado> TZRComprobante::YaGrabado(std::string_view tipo,
                                                          std::string_view nro) const {
  if (!contexto_)
    return std::nullopt;
  auto doc = contexto_->documentos.find(ClaveDocumento(tipo, nro));
  if (doc == contexto_->documentos.end())
    return std::nullopt;
  for (const DocumentoGrabado& g : ya_grabados_) {
    if (g.tipo == tipo && g.nro_pedido == nro && g.hash == doc->second.hash)
      return g;
  }
  return std::nullopt;
}

std::optional<std::string> TZRComprobante::ClienteCreado(std::string_view uuid) const {
  for (const DocumentoGrabado& g : ya_grabados_) {
    if (g.tipo == "CLIENTE" && g.nro_pedido == uuid)
      return g.n_comp;
  }
  return std::nullopt;
}

Decimal CotizacionActual(TZRConn& conn) {
  Decimal cotizacion = conn.LeerDecimal("select max(cotiz) as TT from gva16", Decimal());
  return cotizacion > Decimal() ? cotizacion : Decimal::FromInt(1);
}

}  // namespace mg
