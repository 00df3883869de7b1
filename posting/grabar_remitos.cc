// Delivery notes from devices: each in its own transaction, copied into the further databases
// for customers with a CUIT.

#include <optional>
#include <string>
#include <vector>

#include "common/text.h"
#include "posting/documento_dispositivo.h"
#include "posting/grabar_comprobantes.h"
#include "posting/grabar_pedidos.h"
#include "posting/tzr_comprobante.h"

namespace mg {

namespace {

constexpr std::string_view kOrigen = "ClaseTGComprobante.GrabarRemitos";

// The copies made into a further database, recorded in that database by the copy's own
// transaction: one row per document of a device (its identifier and content hash) and company
// it came from, holding the number the copy got there. The copy and its row commit together, so
// whatever stops the intake after that commit (before the company learns of the copy), the
// upload taken up again finds the copy here instead of making it twice. Created by the first
// copy into a database, inside that copy's transaction.
constexpr std::string_view kCrearTablaCopias =
    "if not exists (select * from sysobjects where name = 'ZRPm_Copia') create table ZRPm_Copia ("
    "id int identity(1,1) not null primary key, "
    "origen nvarchar(128) not null, "
    "device_id nvarchar(255) not null, "
    "nro_pedido nvarchar(255) not null, "
    "hash varchar(64) not null, "
    "t_comp varchar(10) null default '', "
    "n_comp nvarchar(50) null default '', "
    "n_comp_origen nvarchar(50) null default '', "
    "grabado datetime null, "
    "constraint UX_ZRPm_Copia unique (origen, device_id, nro_pedido, hash))";

// The delivery notes of one intake.
class PosteoRemitos {
 public:
  explicit PosteoRemitos(TZRComprobante& c)
      : c_(c),
        lineas_(LeerLineas(*c.Renglones)),
        textos_(LeerTextosDocumento(*c.Textos)),
        bases_(BasesAdicionales(c.Param->Value("database2").ToText(), c.Conn->BaseDatos)) {}

  // Raises on the first error; the delivery notes posted before it stay.
  bool Ejecutar();

 private:
  // Posts the current header; false when it was passed over as failed.
  bool Grabar(TComprobanteVentas& ventas);
  // Copies the delivery note posted as `n_comp` into each further database that has not got it
  // yet.
  void Copiar(const TComprobanteVentas& ventas, const std::string& nro_pedido,
              const std::string& n_comp);
  // What tells the copy of a document apart in ZRPm_Copia: the company it was posted in, the
  // device, its identifier and the hash of its content.
  struct ClaveCopia {
    std::string origen, device_id, nro_pedido, hash;
  };
  // That of `nro_pedido` of this upload; nullopt when no intake is running (an operator's
  // re-post), which leaves nothing to tell one upload from another by.
  std::optional<ClaveCopia> Clave(const std::string& nro_pedido) const;

  TZRComprobante& c_;
  std::map<std::string, std::vector<LineaPedido>> lineas_;
  TextosDocumento textos_;
  std::vector<std::string> bases_;
};

bool PosteoRemitos::Ejecutar() {
  DataSet& pedidos = *c_.Pedidos;
  TComprobanteVentas ventas(*c_.Conn, "",
                            [this](const std::string& texto, bool f) { c_.Informar(texto, f); });
  bool resultado = true;
  for (pedidos.First(); !pedidos.Eof(); pedidos.Next()) {
    if (Entero(pedidos, "remito") == 1)
      resultado &= Grabar(ventas);
  }
  return resultado;
}

bool PosteoRemitos::Grabar(TComprobanteVentas& ventas) {
  TZRConn& conn = *c_.Conn;
  const DataSet& pedidos = *c_.Pedidos;
  const std::string nro_pedido = Texto(pedidos, "nro_pedido");
  const std::string cliente = Texto(pedidos, "cod_client");
  const ClienteDocumento datos_cliente = LeerClienteDocumento(conn, cliente);
  // The walk-in customer's data come with the header.
  if (!datos_cliente.existe && cliente != "000000") {
    c_.Informar("ERROR al grabar Remito Nº Interno: " + nro_pedido +
                " - Cliente no Existe: " + cliente);
    return false;
  }
  // Posted in the company by an earlier transmission of this upload: only copies may be missing.
  const std::optional<DocumentoGrabado> anterior = c_.YaGrabado("PEDIDO", nro_pedido);
  const bool grabado = anterior.has_value();
  if (grabado && bases_.empty())
    return true;
  ventas.Inicializar();
  LlenarCabecera(conn, pedidos, *c_.Param, *c_.Vendedores, datos_cliente, TipoDocumento::kRemito,
                 ventas);
  const bool con_cuit = cliente == "000000" ? !Trim(ventas.ClienteOcasional.n_cuit).empty()
                                            : !datos_cliente.cuit.empty();
  if (grabado && !con_cuit)
    return true;
  if (conn.LeerEnteroEstricto("select count(*) as TT from gva23 where cod_vended = " +
                              QuotedStr(ventas.CodVendedor)) == 0)
    throw ErrorPedido("Código Vendedor Inválido");
  auto propias = lineas_.find(nro_pedido);
  LlenarRenglones(conn, TipoDocumento::kRemito, nro_pedido,
                  propias == lineas_.end() ? std::vector<LineaPedido>() : propias->second, textos_,
                  datos_cliente.cobra_internos, ventas);
  std::string n_comp = grabado ? anterior->n_comp : std::string();
  if (!grabado) {
    GuardaTransaccion transaccion(conn);
    ventas.GrabarRemitoVenta("P");
    c_.MarcarGrabado(conn, "PEDIDO", nro_pedido, "REM", ventas.NroComprobante);
    transaccion.Confirmar();
    c_.Informar("Remito Grabado: " + ventas.NroComprobante);
    c_.UltimoComprobante = ventas.NroComprobante;
    c_.AgregarComprobante(nro_pedido, "REM", ventas.NroComprobante);
    n_comp = ventas.NroComprobante;
  }
  if (con_cuit)
    Copiar(ventas, nro_pedido, n_comp);
  return true;
}

std::optional<PosteoRemitos::ClaveCopia> PosteoRemitos::Clave(const std::string& nro_pedido) const {
  const std::optional<ContextoIngreso>& contexto = c_.Contexto();
  if (!contexto)
    return std::nullopt;
  ClaveCopia clave{c_.Conn->BaseDatos, contexto->device_id, nro_pedido, ""};
  auto doc = contexto->documentos.find(ClaveDocumento("PEDIDO", nro_pedido));
  if (doc != contexto->documentos.end())
    clave.hash = doc->second.hash;
  return clave;
}

void PosteoRemitos::Copiar(const TComprobanteVentas& ventas, const std::string& nro_pedido,
                           const std::string& n_comp) {
  TZRConn& aux = *c_.ConnAux;
  const std::optional<ClaveCopia> clave = Clave(nro_pedido);
  for (const std::string& base : bases_) {
    // A copy the company knows of is not looked for again.
    if (c_.CopiaHecha(nro_pedido, base))
      continue;
    aux.Desconectar();
    aux.BaseDatos = base;
    if (!aux.Conectar(true))
      continue;  // a further database that does not answer is passed over
    std::string numero;
    bool hecha = false;
    {
      GuardaTransaccion transaccion(aux);
      if (clave) {
        aux.Ejecutar(kCrearTablaCopias);
        // Made by an earlier transmission that stopped before the company recorded it.
        numero = Trim(aux.LeerTextoEstricto(
            "select n_comp from ZRPm_Copia where origen = " + QuotedStr(clave->origen) +
            " and device_id = " + QuotedStr(clave->device_id) + " and nro_pedido = " +
            QuotedStr(clave->nro_pedido) + " and hash = " + QuotedStr(clave->hash)));
        hecha = !numero.empty();
      }
      if (!hecha) {
        TComprobanteVentas copia(
            aux, "", [this](const std::string& texto, bool f) { c_.Informar(texto, f); });
        CopiarRegistro(ventas, copia);
        // The copy is numbered in that database's own series.
        copia.NroComprobante.clear();
        copia.GrabarRemitoVenta("P");
        numero = copia.NroComprobante;
        if (clave) {
          aux.Ejecutar(
              "insert into ZRPm_Copia (origen, device_id, nro_pedido, hash, t_comp, n_comp, "
              "n_comp_origen, grabado) values (" +
              QuotedStr(clave->origen) + ", " + QuotedStr(clave->device_id) + ", " +
              QuotedStr(clave->nro_pedido) + ", " + QuotedStr(clave->hash) + ", 'REM', " +
              QuotedStr(numero) + ", " + QuotedStr(n_comp) + ", getdate())");
        }
      }
      transaccion.Confirmar();
    }
    // The company's own record of the copy, so that the next transmission need not look there.
    c_.MarcarCopia(nro_pedido, base, "REM", numero);
    c_.Informar("Base: " + base + "\t - Remito " + (hecha ? "ya Grabado: " : "Grabado: ") + numero);
    aux.Desconectar();
  }
}

}  // namespace

bool GrabarRemitos(TZRComprobante& c) {
  if (!c.LeerParametros() || !c.Pedidos || !c.Renglones || !c.Textos || c.Param->IsEmpty())
    return false;
  if (c.Pedidos->FieldIndex("remito") < 0)
    return true;
  std::string n_comp;
  try {
    return PosteoRemitos(c).Ejecutar();
  } catch (const std::exception& error) {
    c.Conn->CancelarTransaccion();
    c.ConnAux->CancelarTransaccion();
    n_comp = Texto(*c.Pedidos, "n_comp");
    c.Conn->RegistrarError(error, false, std::string(kOrigen) + " - " + n_comp, false);
    c.Informar("ERROR al grabar Remito Nº Interno: " + Texto(*c.Pedidos, "nro_pedido") +
               " - Error: " + error.what());
    return false;
  }
}

}  // namespace mg
