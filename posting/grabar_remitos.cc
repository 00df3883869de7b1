// Delivery notes from devices: each in its own transaction, copied into the further databases
// for customers with a CUIT.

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
  // Copies the posted delivery note into each further database that has not got it yet.
  void Copiar(const TComprobanteVentas& ventas, const std::string& nro_pedido);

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
  const bool grabado = c_.YaGrabado("PEDIDO", nro_pedido).has_value();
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
  if (!grabado) {
    GuardaTransaccion transaccion(conn);
    ventas.GrabarRemitoVenta("P");
    c_.MarcarGrabado(conn, "PEDIDO", nro_pedido, "REM", ventas.NroComprobante);
    transaccion.Confirmar();
    c_.Informar("Remito Grabado: " + ventas.NroComprobante);
    c_.UltimoComprobante = ventas.NroComprobante;
    c_.AgregarComprobante(nro_pedido, "REM", ventas.NroComprobante);
  }
  if (con_cuit)
    Copiar(ventas, nro_pedido);
  return true;
}

void PosteoRemitos::Copiar(const TComprobanteVentas& ventas, const std::string& nro_pedido) {
  TZRConn& aux = *c_.ConnAux;
  for (const std::string& base : bases_) {
    // A copy committed by an earlier transmission is not made twice.
    if (c_.CopiaHecha(nro_pedido, base))
      continue;
    aux.Desconectar();
    aux.BaseDatos = base;
    if (!aux.Conectar(true))
      continue;  // a further database that does not answer is passed over
    TComprobanteVentas copia(aux, "",
                             [this](const std::string& texto, bool f) { c_.Informar(texto, f); });
    CopiarRegistro(ventas, copia);
    // The copy is numbered in that database's own series.
    copia.NroComprobante.clear();
    copia.GrabarRemitoVenta("P");
    // Recorded once the copy is committed there: a stop in between (the one moment the two
    // databases cannot share) would make that copy again when the upload is taken up again.
    c_.MarcarCopia(nro_pedido, base, "REM", copia.NroComprobante);
    c_.Informar("Base: " + base + "\t - Remito Grabado: " + copia.NroComprobante);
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
