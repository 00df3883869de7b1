#include "bench/faults/muertes_al_azar.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bench/faults/hogar_demo.h"
#include "common/series_codec.h"
#include "tools/devicesim/receipt_parts.h"

namespace mg::faults {
namespace {

using Reloj = std::chrono::steady_clock;

// The articles and the customers the documents use: orders commit stock of one article, invoices
// take another out of warehouse 01, receipts are paid on account.
constexpr const char* kArticuloPedido = "800101";
constexpr const char* kArticuloFactura = "800102";

enum class Tipo { kPedido, kFactura, kRecibo };

// One document of the loop and what it must leave.
struct Documento {
  Tipo tipo = Tipo::kPedido;
  std::string id;      // nro_pedido or receipt uuid
  std::string numero;  // an invoice's typed number
  int cantidad = 0;
  Envio envio;
  std::string respuesta;  // the answer that said posted
};

Documento NuevoDocumento(int dispositivo, int k) {
  Documento doc;
  const std::string device = "azar-" + std::to_string(dispositivo);
  doc.id = "D" + std::to_string(dispositivo) + "N" + std::to_string(k);
  doc.cantidad = 1 + k % 4;
  const std::string cantidad = std::to_string(doc.cantidad);
  switch (k % 3) {
    case 0:
      doc.tipo = Tipo::kPedido;
      doc.envio = EnvioDeDescripcion("pedido " + doc.id +
                                         " cliente=800105 vendedor=01 fecha=15/05/2024 lista=1\n"
                                         "renglon " +
                                         std::string(kArticuloPedido) + " cantidad=" + cantidad +
                                         " precio=100\nrenglon 800103 cantidad=1 precio=10\n",
                                     device);
      break;
    case 1: {
      doc.tipo = Tipo::kFactura;
      // The devices' invoice series takes the numbers they type: each device its own range.
      char numero[32];
      std::snprintf(numero, sizeof(numero), "B00021%08d", 200000 + dispositivo * 10000 + k);
      doc.numero = numero;
      doc.envio = EnvioDeDescripcion(
          "factura " + doc.id + " cliente=800302 vendedor=02 fecha=15/05/2024 n_comp=" +
              doc.numero + "\nrenglon " + kArticuloFactura + " cantidad=" + cantidad +
              " precio=500\nrenglon 800103 cantidad=1 precio=144\n",
          device, "02");
      break;
    }
    default: {
      doc.tipo = Tipo::kRecibo;
      devicesim::ReciboSimulado recibo;
      recibo.uuid = doc.id;
      recibo.cod_client = "800201";
      recibo.fecha = "15/05/2024";
      recibo.efectivo = cantidad;
      doc.envio = EnvioDeRecibos(devicesim::PartesRecibos({recibo}), device);
      break;
    }
  }
  return doc;
}

// The first value of the first row ("" when none).
std::string Valor(const std::string& datos, const std::string& sql) {
  const std::vector<std::string> filas = LeerFilas(datos, sql);
  return filas.empty() ? std::string() : filas[0].substr(0, filas[0].find('|'));
}

int64_t Numero(const std::string& texto) {
  try {
    return std::stoll(texto);
  } catch (const std::exception&) {
    return -1;
  }
}

// The server that devices talk to, restarted after each kill; port 0 while it is down.
class Servidor {
 public:
  Servidor(const std::string& programa, const HogarDemo& hogar)
      : programa_(programa), hogar_(hogar) {}

  // Starts it (a few attempts: a start may meet the files of the process just killed).
  void Arrancar() {
    for (int intento = 0; intento < 3; ++intento) {
      uint16_t p = 0;
      proceso_ = faults::Arrancar(programa_, hogar_, &p);
      if (proceso_) {
        std::lock_guard<std::mutex> lock(mutex_);
        puerto_ = p;
        cambio_.notify_all();
        return;
      }
    }
    throw std::runtime_error("el servidor no inició");
  }
  // Starts it and kills it after `ms`, whether it listens by then or not: a crash while it starts
  // (schema update, interrupted uploads put in quarantine).
  void MatarAlArrancar(int ms) {
    auto proceso = Lanzar(programa_, hogar_);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    proceso->Kill();
  }
  void Matar() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      puerto_ = 0;
    }
    proceso_->Kill();
    proceso_.reset();
  }
  void Detener() {
    if (proceso_)
      proceso_->Stop();
    proceso_.reset();
  }
  // Waits for a running server; 0 after `hasta`.
  uint16_t Puerto(Reloj::time_point hasta) {
    std::unique_lock<std::mutex> lock(mutex_);
    cambio_.wait_until(lock, hasta, [&] { return puerto_ != 0; });
    return puerto_;
  }

 private:
  const std::string programa_;
  const HogarDemo& hogar_;
  std::unique_ptr<bench::ChildServer> proceso_;
  std::mutex mutex_;
  std::condition_variable cambio_;
  uint16_t puerto_ = 0;
};

// Checks what the answered documents left. Adds one line to `detalle` per fault; returns the
// number of faults.
int Verificar(const std::string& datos, const std::vector<Documento>& documentos,
              const std::map<std::string, std::string>& inicio, std::string* detalle) {
  int fallas = 0;
  auto falla = [&](const std::string& texto) {
    ++fallas;
    *detalle += texto + "\n";
  };
  int64_t comprometido = 0, facturado = 0;
  int recibos = 0;
  for (const Documento& doc : documentos) {
    switch (doc.tipo) {
      case Tipo::kPedido: {
        comprometido += doc.cantidad;
        const std::vector<std::string> filas = LeerFilas(
            datos,
            "select count(*), sum((select count(*) from gva03 r where r.NRO_PEDIDO = "
            "p.NRO_PEDIDO and r.TALON_PED = p.TALON_PED)), sum((select count(*) from "
            "PEDIDO_IMPUESTO i where i.ID_GVA21 = p.ID_GVA21)) from gva21 p where p.LEYENDA_2 = "
            "'PEDIDO PDA Nº " +
                doc.id + "'");
        const std::string f = filas.empty() ? "" : filas[0];
        // Once, with its two lines and at least its VAT row.
        if (f.rfind("1|2|", 0) != 0 || f == "1|2|0")
          falla("pedido " + doc.id + " (veces|renglones|impuestos): " + f);
        break;
      }
      case Tipo::kFactura: {
        facturado += doc.cantidad;
        const std::string n = "'" + doc.numero + "'";
        const std::string f =
            Valor(datos, "select count(*) from gva12 where T_COMP = 'FAC' and N_COMP = " + n) +
            "|" +
            Valor(datos, "select count(*) from gva53 where T_COMP = 'FAC' and N_COMP = " + n) +
            "|" +
            Valor(datos, "select count(*) from gva42 where T_COMP = 'FAC' and N_COMP = " + n) +
            "|" + Valor(datos, "select count(*) from STA14 where N_COMP = " + n) + "|" +
            Valor(datos,
                  "select count(*) from STA20 m join STA14 s on s.TCOMP_IN_S = m.TCOMP_IN_S and "
                  "s.NCOMP_IN_S = m.NCOMP_IN_S where s.N_COMP = " +
                      n);
        // Once, two lines, its VAT rows, one stock movement with two lines.
        if (f.rfind("1|2|", 0) != 0 || f.find("|0|") != std::string::npos ||
            f.substr(f.size() - 4) != "|1|2")
          falla("factura " + doc.id + " " + doc.numero +
                " (veces|renglones|impuestos|movimientos|renglones de stock): " + f);
        break;
      }
      case Tipo::kRecibo: {
        ++recibos;
        const std::string numero = Valor(
            datos, "select n_comp from ZRPm_IngresoComp where tipo = 'RECIBO' and nro_pedido = '" +
                       doc.id + "'");
        const std::string n = "'" + numero + "'";
        const std::string f =
            Valor(datos, "select count(*) from gva12 where T_COMP = 'REC' and N_COMP = " + n) +
            "|" +
            Valor(datos, "select count(*) from sba04 where COD_COMP = 'REC' and N_COMP = " + n);
        if (numero.empty() || f != "1|1")
          falla("recibo " + doc.id + " " + numero + " (veces|comprobantes de tesorería): " + f);
        break;
      }
    }
  }
  // Nothing beyond the answered documents: no receipt posted twice under two numbers, no upload
  // left unfinished.
  const int64_t nuevos_recibos =
      Numero(Valor(datos, "select count(*) from gva12 where T_COMP = 'REC'")) -
      Numero(inicio.at("recibos"));
  if (nuevos_recibos != recibos)
    falla(std::to_string(nuevos_recibos) + " recibos nuevos para " + std::to_string(recibos) +
          " respondidos");
  const std::string sin_terminar =
      Valor(datos, "select count(*) from ZRPm_Ingreso where estado <> 'G'");
  if (sin_terminar != "0")
    falla(sin_terminar + " envíos sin grabar en el registro");
  // Stock: committed by the orders, taken out by the invoices.
  const int64_t comp = Numero(Valor(
      datos, std::string("select cant_comp from sta19 where cod_deposi = '01' and cod_articu = '") +
                 kArticuloPedido + "'"));
  if (comp != Numero(inicio.at("comprometido")) + comprometido)
    falla("stock comprometido " + std::to_string(comp) + ", esperado " + inicio.at("comprometido") +
          " + " + std::to_string(comprometido));
  const int64_t stock = Numero(
      Valor(datos,
            std::string("select cant_stock from sta19 where cod_deposi = '01' and cod_articu = '") +
                kArticuloFactura + "'"));
  if (stock != Numero(inicio.at("stock")) - facturado)
    falla("stock " + std::to_string(stock) + ", esperado " + inicio.at("stock") + " - " +
          std::to_string(facturado));
  // The numbered series: the next number follows the last document.
  const struct {
    const char* nombre;
    const char* ultimo;
    int talonario;
  } series[] = {
      {"pedidos", "select max(NRO_PEDIDO) from gva21 where TALON_PED = 10", 10},
      {"recibos", "select max(N_COMP) from gva12 where T_COMP = 'REC' and TALONARIO = 40", 40},
  };
  for (const auto& s : series) {
    const std::string ultimo = Valor(datos, s.ultimo);
    const int64_t proximo = DesencriptarNumero(
        Valor(datos, "select proximo from gva43 where talonario = " + std::to_string(s.talonario)));
    const int64_t n = ultimo.size() >= 8 ? Numero(ultimo.substr(ultimo.size() - 8)) : -1;
    if (proximo != n + 1)
      falla(std::string("el talonario de ") + s.nombre + " da " + std::to_string(proximo) +
            " tras el " + ultimo);
  }
  return fallas;
}

}  // namespace

ResultadoMuertes MuertesAlAzar(const OpcionesMuertes& opciones) {
  ResultadoMuertes resultado;
  HogarDemo hogar;
  const std::string datos = hogar.Datos();
  const std::map<std::string, std::string> inicio = {
      {"recibos", Valor(datos, "select count(*) from gva12 where T_COMP = 'REC'")},
      {"comprometido",
       Valor(datos, std::string("select cant_comp from sta19 where cod_deposi = '01' and "
                                "cod_articu = '") +
                        kArticuloPedido + "'")},
      {"stock", Valor(datos, std::string("select cant_stock from sta19 where cod_deposi = '01' "
                                         "and cod_articu = '") +
                                 kArticuloFactura + "'")},
  };
  Servidor servidor(opciones.programa, hogar);
  servidor.Arrancar();

  std::atomic<bool> fin{false};
  std::atomic<int> reintentos{0};
  std::mutex mutex;
  std::vector<Documento> respondidos;
  std::string perdidos;
  int sin_respuesta = 0;
  auto trabajar = [&](int d) {
    for (int k = 0; !fin; ++k) {
      Documento doc = NuevoDocumento(d, k);
      // Retried until answered as posted, as a device does; a device gives up on a document a
      // minute after the kills end.
      std::optional<Reloj::time_point> limite;
      bool grabado = false;
      while (!grabado) {
        if (fin && !limite)
          limite = Reloj::now() + std::chrono::seconds(60);
        if (limite && Reloj::now() > *limite)
          break;
        const uint16_t puerto = servidor.Puerto(Reloj::now() + std::chrono::seconds(5));
        if (puerto == 0)
          continue;
        std::optional<std::string> r = Subir(puerto, doc.envio, 30000);
        grabado = r && RespuestaGrabada(*r);
        if (grabado)
          doc.respuesta = *r;
        if (!grabado) {
          ++reintentos;
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
      }
      std::lock_guard<std::mutex> lock(mutex);
      if (grabado) {
        respondidos.push_back(std::move(doc));
      } else {
        perdidos += "sin respuesta grabada: " + doc.id + "\n";
        ++sin_respuesta;
      }
    }
  };
  std::vector<std::thread> hilos;
  for (int d = 0; d < opciones.dispositivos; ++d)
    hilos.emplace_back(trabajar, d);

  std::mt19937 azar(opciones.semilla);
  std::uniform_int_distribution<int> espera(opciones.espera_min_ms, opciones.espera_max_ms);
  const auto hasta = Reloj::now() + std::chrono::duration<double>(opciones.segundos);
  std::string error;
  try {
    while (Reloj::now() < hasta) {
      std::this_thread::sleep_for(std::chrono::milliseconds(espera(azar)));
      servidor.Matar();
      ++resultado.muertes;
      // One restart in four dies again while it starts.
      if (resultado.muertes % 4 == 0) {
        servidor.MatarAlArrancar(std::uniform_int_distribution<int>(0, 300)(azar));
        ++resultado.muertes;
      }
      servidor.Arrancar();
    }
  } catch (const std::exception& e) {
    error = e.what();
  }
  fin = true;
  for (std::thread& h : hilos)
    h.join();
  // A device that lost the answer sends the upload again: it gets the same answer, and nothing
  // more is posted.
  int repeticiones_distintas = 0;
  if (error.empty()) {
    const uint16_t puerto = servidor.Puerto(Reloj::now());
    for (const Documento& doc : respondidos) {
      const std::optional<std::string> r = Subir(puerto, doc.envio, 30000);
      if (r != doc.respuesta) {
        ++repeticiones_distintas;
        perdidos += "repetición de " + doc.id + ": " + r.value_or("sin respuesta") + " en vez de " +
                    doc.respuesta + "\n";
      }
    }
  }
  servidor.Detener();
  if (!error.empty())
    throw std::runtime_error(error);

  resultado.documentos = static_cast<int>(respondidos.size());
  resultado.reintentos = reintentos;
  resultado.detalle = perdidos;
  resultado.perdidos_o_parciales =
      sin_respuesta + Verificar(datos, respondidos, inicio, &resultado.detalle);
  return resultado;
}

}  // namespace mg::faults
