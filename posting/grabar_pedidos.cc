#include "posting/grabar_pedidos.h"

#include <map>
#include <optional>
#include <stdexcept>

#include "common/config.h"
#include "common/db/erp_lookups.h"
#include "common/decimal_settings.h"
#include "common/host.h"
#include "common/text.h"
#include "posting/grabar_comprobantes.h"
#include "posting/pedido_datos.h"
#include "posting/tzr_comprobante.h"

namespace mg {

namespace {

constexpr std::string_view kOrigen = "ClaseTGComprobante.GrabarDatos";

// Outcome of one order in one database.
enum class Destino { kGrabado, kDuplicado };

// The orders of one intake, posted header by header and database by database.
class PosteoPedidos {
 public:
  explicit PosteoPedidos(TZRComprobante& c)
      : c_(c), lineas_(LeerLineas(*c.Renglones)), textos_(LeerTextos(*c.Textos)) {}

  bool Ejecutar();

 private:
  void GrabarCabecera(bool hay_remito, bool hay_cotizacion);
  // Working values, series and customer of the current header; the number of databases to post
  // into (0: skip the header, already reported).
  int Preparar(CabeceraPedido& cabecera, ClienteOcasionalPedido& ocasional);
  void GrabarEnBase(int destino, CabeceraPedido cabecera, const ClienteOcasionalPedido& ocasional);
  Destino Grabar(TZRConn& conn, CabeceraPedido& cabecera, const ClienteOcasionalPedido& ocasional,
                 bool empresa);
  // The column lengths of the database `conn` is connected to, read once per intake.
  const LargosPedido& Largos(TZRConn& conn) {
    std::unique_ptr<LargosPedido>& largos = largos_[conn.BaseDatos];
    if (!largos)
      largos = std::make_unique<LargosPedido>(conn);
    return *largos;
  }
  void InformarError(const std::string& nro_pedido, const std::exception& error,
                     const std::string& base, int destino);

  TZRComprobante& c_;
  std::map<std::string, std::vector<LineaPedido>> lineas_;
  std::map<std::string, std::string> textos_;
  std::vector<std::string> bases_;
  std::map<std::string, std::unique_ptr<LargosPedido>> largos_;
  bool resultado_ = true;
};

bool PosteoPedidos::Ejecutar() {
  const DataSet& param = *c_.Param;
  bases_ = BasesAdicionales(param.Value("database2").ToText(), c_.Conn->BaseDatos);
  DataSet& pedidos = *c_.Pedidos;
  const bool hay_remito = pedidos.FieldIndex("remito") >= 0;
  const bool hay_cotizacion = pedidos.FieldIndex("cotizacion") >= 0;
  for (pedidos.First(); !pedidos.Eof(); pedidos.Next())
    GrabarCabecera(hay_remito, hay_cotizacion);
  // Their failures count in the intake's result.
  if (hay_remito && !GrabarRemitos(c_))
    resultado_ = false;
  if (hay_cotizacion && !GrabarCotizacion(c_))
    resultado_ = false;
  return resultado_;
}

void PosteoPedidos::GrabarCabecera(bool hay_remito, bool hay_cotizacion) {
  const DataSet& pedidos = *c_.Pedidos;
  const std::string nro_pedido = Texto(pedidos, "nro_pedido");
  // Delivery notes and quotations are documents of their own, posted after the orders.
  if ((hay_remito && Entero(pedidos, "remito") == 1) ||
      (hay_cotizacion && Entero(pedidos, "cotizacion") == 1))
    return;
  CabeceraPedido cabecera;
  ClienteOcasionalPedido ocasional;
  int destinos = 0;
  try {
    destinos = Preparar(cabecera, ocasional);
  } catch (const std::exception& error) {
    // A header that cannot be prepared fails like an order that cannot be written.
    InformarError(nro_pedido, error, c_.Conn->BaseDatos, 1);
    return;
  }
  for (int destino = 1; destino <= destinos; ++destino)
    GrabarEnBase(destino, cabecera, ocasional);
}

int PosteoPedidos::Preparar(CabeceraPedido& cabecera, ClienteOcasionalPedido& ocasional) {
  TZRConn& conn = *c_.Conn;
  cabecera = LeerCabecera(*c_.Pedidos, *c_.Param, CotizacionActual(conn));
  const std::optional<int64_t> serie =
      ElegirSerie(conn, *c_.Pedidos, *c_.Param, *c_.Vendedores, cabecera.vendedor);
  if (!serie) {
    c_.Informar("Pedido ya Existe: " + NormalizarNumero(conn, Texto(*c_.Pedidos, "n_comp")) +
                " - Talonario: " + std::to_string(Entero(*c_.Pedidos, "talon_ped")));
    return 0;
  }
  cabecera.serie_pedido = *serie;
  const int con_copias = 1 + int(bases_.size());
  if (cabecera.cod_client == "000000") {
    ocasional = LeerClienteOcasional(*c_.Pedidos);
    return ocasional.n_cuit.empty() ? 1 : con_copias;
  }
  const std::optional<bool> con_cuit = AplicarCliente(conn, *c_.Param, cabecera);
  if (!con_cuit) {
    c_.Informar("ERROR al grabar Pedido Nº Interno: " + cabecera.nro_pedido +
                " - Cliente no Existe: " + cabecera.cod_client);
    // Not posted: the upload is not a success the device may forget.
    resultado_ = false;
    return 0;
  }
  return *con_cuit ? con_copias : 1;
}

void PosteoPedidos::GrabarEnBase(int destino, CabeceraPedido cabecera,
                                 const ClienteOcasionalPedido& ocasional) {
  const bool empresa = destino == 1;
  if (empresa && c_.YaGrabado("PEDIDO", cabecera.nro_pedido))
    return;  // posted by an earlier transmission; only its copies may be missing
  TZRConn* conn = c_.Conn.get();
  if (!empresa) {
    conn = c_.ConnAux.get();
    const std::string& base = bases_[size_t(destino - 2)];
    // The connection stays open from one header to the next while the database is the same.
    if (!conn->Conectado() || conn->BaseDatos != base) {
      conn->Desconectar();
      conn->BaseDatos = base;
      conn->Conectar(true);
    }
    if (!conn->Conectado()) {
      const std::string aviso = "ERROR al grabar Pedido Nº Interno: " + cabecera.nro_pedido +
                                " - No se pudo conectar a la Base: " + conn->BaseDatos + " - " +
                                std::to_string(destino);
      c_.Informar(aviso);
      c_.Conn->RegistrarMensaje(aviso, kOrigen, false);
      return;
    }
  }
  try {
    if (Grabar(*conn, cabecera, ocasional, empresa) == Destino::kDuplicado) {
      c_.Informar("ERROR al grabar Pedido Nº Interno: " + cabecera.nro_pedido +
                  " - El pedido ya está ingresado para el cliente: " + cabecera.cod_client);
    }
  } catch (const std::exception& error) {
    conn->CancelarTransaccion();
    InformarError(cabecera.nro_pedido, error, conn->BaseDatos, destino);
  }
}

Destino PosteoPedidos::Grabar(TZRConn& conn, CabeceraPedido& cabecera,
                              const ClienteOcasionalPedido& ocasional, bool empresa) {
  const std::vector<LineaPedido>& lineas = lineas_[cabecera.nro_pedido];
  CalculoPedido calculo = CalcularPedidoEnBase(conn, cabecera, lineas);
  if (ExistePedido(conn, cabecera, calculo.resultado.total_gravado))
    return Destino::kDuplicado;

  // The column lengths and the header's data are read before the transaction: it holds the
  // database's write lock, and every other device's posting waits for it.
  const LargosPedido& largos = Largos(conn);
  DatosCabecera datos = LeerDatosCabecera(conn, *c_.Param, cabecera, calculo.version);
  GuardaTransaccion transaccion(conn);
  NumerarPedido(conn, *c_.Pedidos, cabecera, datos);
  // Under the series lock: a resend that reached this point meanwhile is found now.
  if (ExistePedido(conn, cabecera, calculo.resultado.total_gravado))
    return Destino::kDuplicado;
  datos.id_direccion_entrega = calculo.id_direccion_entrega;
  datos.total_gravado = calculo.resultado.total_gravado;
  datos.total_exento = calculo.resultado.total_exento;
  datos.total_con_impuestos = calculo.resultado.total_con_impuestos;
  datos.decimales = calculo.decimales;
  datos.usuario = CurrentConfig().UsuarioTango;
  datos.terminal = NombreEquipo();
  datos.ahora = CurrentClock().Now();
  EscribirPedido(conn, cabecera, ocasional, datos, calculo, lineas, textos_, largos,
                 [this](const std::string& aviso) { c_.Informar(aviso); });
  c_.MarcarGrabado(conn, "PEDIDO", cabecera.nro_pedido, "PED", datos.numero);
  transaccion.Confirmar();

  if (empresa)
    EscribirImportesRenglones(*c_.Renglones, lineas, calculo);
  c_.Informar("Pedido Grabado: " + datos.numero);
  c_.UltimoComprobante = datos.numero;
  c_.AgregarComprobante(cabecera.nro_pedido, "PED", datos.numero);
  return Destino::kGrabado;
}

void PosteoPedidos::InformarError(const std::string& nro_pedido, const std::exception& error,
                                  const std::string& base, int destino) {
  c_.Conn->RegistrarError(error, false, kOrigen, false);
  c_.Informar("Error al grabar Pedido Nº Interno: " + nro_pedido + " - Error: " + error.what() +
              " - Base: " + base + " - " + std::to_string(destino));
  resultado_ = false;
}

}  // namespace

std::vector<std::string> BasesAdicionales(std::string_view database2, std::string_view empresa) {
  std::vector<std::string> bases;
  for (const std::string& parte : Split(database2, ",")) {
    std::string base = Trim(parte);
    if (!base.empty() && !EqualsIgnoreCase(base, empresa))
      bases.push_back(std::move(base));
  }
  return bases;
}

bool GrabarDatosPedidos(TZRComprobante& c) {
  try {
    if (!c.LeerParametros() || !c.Pedidos || !c.Renglones || !c.Textos || c.Param->IsEmpty())
      return false;
    // Amounts are rounded to the ERP's decimals: without them nothing is posted.
    if (!LeerDecimalesERP(*c.Conn))
      return false;
    if (EsIngresoDeFacturas(c))
      return GrabarComprobantes(c);
    return PosteoPedidos(c).Ejecutar();
  } catch (const std::exception& error) {
    c.Conn->RegistrarError(error, false, kOrigen, false);
    c.Informar("Error al grabar Pedidos: " + std::string(error.what()));
    return false;
  }
}

}  // namespace mg
