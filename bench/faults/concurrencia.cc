/*
 * Drives the server from many client threads at once to measure how order throughput scales with
 * devices, and whether simultaneous or repeated uploads leave duplicated or missing documents.
 * Each run builds a demo home (HogarDemo) and adjusts its company database directly through
 * TZRConn, adding sellers and series or restarting numbering. It then starts the server as a child
 * process and posts Envio uploads with Subir from threads. EscaladoPedidos times one device
 * against ten on the same server and returns the median ratio. DuplicadosVeinte posts every upload
 * twice, first to one server and then to two servers sharing one company, and afterwards counts
 * document numbers in the database.
 */
#include "bench/faults/concurrencia.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <latch>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "bench/faults/hogar_demo.h"
#include "bench/sync/child_server.h"
#include "common/db/tzr_conn.h"
#include "common/series_codec.h"
#include "common/text.h"
#include "tools/devicesim/receipt_parts.h"
#include "tools/erpgen/init_demo.h"

namespace mg::faults {

std::vector<std::optional<std::string>> SubirALaVez(const std::vector<uint16_t>& puertos,
                                                    const std::vector<Envio>& envios,
                                                    int timeout_ms) {
  std::vector<std::optional<std::string>> respuestas(envios.size());
  // The latch counts one arrival per thread, so no upload starts until every thread is ready and
  // all start as close together as threads allow. With no uploads there are no threads and the
  // result is empty.
  std::latch salida(static_cast<std::ptrdiff_t>(envios.size()));
  std::vector<std::thread> hilos;
  for (size_t i = 0; i < envios.size(); ++i) {
    // A single port is shared by all uploads; otherwise there is one port per upload, and at()
    // throws when the list is shorter.
    const uint16_t puerto = puertos.size() == 1 ? puertos[0] : puertos.at(i);
    hilos.emplace_back([&, i, puerto] {
      salida.arrive_and_wait();
      // Each thread writes only its own slot, and all are joined before the vector is returned.
      respuestas[i] = Subir(puerto, envios[i], timeout_ms);
    });
  }
  for (std::thread& h : hilos)
    h.join();
  return respuestas;
}

std::vector<DocumentoRespondido> DocumentosDeRespuesta(const std::string& respuesta) {
  std::vector<DocumentoRespondido> documentos;
  // Parsing without exceptions yields a discarded value on bad input, which fails is_object, so an
  // unparsable answer gives an empty list.
  const nlohmann::json j = nlohmann::json::parse(respuesta, nullptr, false);
  if (!j.is_object() || !j.contains("comprobantes") || !j["comprobantes"].is_array())
    return documentos;
  for (const auto& c : j["comprobantes"]) {
    // Missing fields become empty strings.
    DocumentoRespondido d{c.value("nro_pedido", ""), c.value("t_comp", ""), c.value("n_comp", "")};
    // Drops repeats and keeps the first occurrence, in answer order.
    if (std::find(documentos.begin(), documentos.end(), d) == documentos.end())
      documentos.push_back(std::move(d));
  }
  return documentos;
}

// Requires the trimmed number's last eight characters to be digits: "B0002100003000" gives
// "00003000", which is 3000. A shorter text or any non-digit there gives -1.
int64_t NumeroDeSerie(const std::string& n_comp) {
  const std::string t = Trim(n_comp);
  if (t.size() < 8)
    return -1;
  int64_t n = 0;
  for (char c : t.substr(t.size() - 8)) {
    if (c < '0' || c > '9')
      return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

std::string NumeroFactura(int64_t n) {
  const std::string numero = std::to_string(n);
  // Pads to eight digits: 3000 gives "B00021" + "0000" + "3000" = "B0002100003000". Longer numbers
  // are kept whole.
  return "B00021" + std::string(numero.size() < 8 ? 8 - numero.size() : 0, '0') + numero;
}

namespace {

using Reloj = std::chrono::steady_clock;

constexpr int kDispositivos = 10;
constexpr int64_t kDesde = 3000;

// The company database of a data folder.
std::unique_ptr<TZRConn> Empresa(const std::string& datos) {
  auto conn = std::make_unique<TZRConn>();
  conn->Servidor = "sqlite:" + datos;
  conn->BaseDatos = erpgen::kDemoCompanyDatabase;
  if (!conn->Conectar(true))
    throw std::runtime_error("no se puede abrir la empresa en " + datos);
  return conn;
}

// The first column of every row of `sql`, trimmed.
std::vector<std::string> Columna(const std::string& datos, const std::string& sql) {
  // Opens a fresh connection per call, dropped when the rows have been read.
  std::unique_ptr<DataSet> filas = Empresa(datos)->AbrirConsulta(sql);
  std::vector<std::string> valores;
  for (filas->First(); !filas->Eof(); filas->Next())
    valores.push_back(Trim(filas->Value(size_t(0)).ToText()));
  return valores;
}

// Inserts a copy of the row of `tabla` that `donde` selects, with the values of `cambios`
// (column -> SQL expression) instead of its own.
void CopiarFila(TZRConn& conn, const std::string& tabla, const std::string& donde,
                const std::map<std::string, std::string>& cambios) {
  // The false condition returns the column list without rows.
  std::unique_ptr<DataSet> vacia = conn.AbrirConsulta("select * from " + tabla + " where 1 = 0");
  std::string columnas, valores;
  for (size_t i = 0; i < vacia->fields().size(); ++i) {
    const std::string& nombre = vacia->fields()[i].name;
    std::string clave = nombre;
    // Keys are matched in lower case, so the keys of cambios must be written in lower case.
    for (char& c : clave)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto cambio = cambios.find(clave);
    columnas += (i ? ", " : "") + nombre;
    // An unchanged column selects itself, copying the source value. A changed one inserts the
    // expression text as given, which is why callers quote string values.
    valores += (i ? ", " : "") + (cambio == cambios.end() ? nombre : cambio->second);
  }
  // One copy per row that donde selects.
  conn.Ejecutar("insert into " + tabla + " (" + columnas + ") select " + valores + " from " +
                tabla + " where " + donde);
}

// Sellers 11.. with their own order series 61.. (numbered by the server) and customers 8005xx,
// copies of seller 01, series 10 and customer 800105.
void PrepararVendedores(const std::string& datos, int cuantos) {
  std::unique_ptr<TZRConn> conn = Empresa(datos);
  for (int i = 0; i < cuantos; ++i) {
    // For i = 0: seller '11', series 61 and customer '800501'.
    const std::string vendedor = "'" + std::to_string(11 + i) + "'", serie = std::to_string(61 + i),
                      cliente = "'" + std::to_string(800501 + i) + "'";
    // max + 1, read just before each copy, so the ids keep growing within the loop.
    auto siguiente = [&](const std::string& tabla) {
      return std::to_string(conn->LeerEnteroEstricto("select max(id_" + tabla + ") from " + tabla) +
                            1);
    };
    CopiarFila(*conn, "ZRPm_Vendedor", "cod_vended = '01'",
               {{"cod_vended", vendedor}, {"talonario_comp", serie}});
    CopiarFila(*conn, "gva43", "talonario = 10",
               {{"id_gva43", siguiente("gva43")},
                {"talonario", serie},
                {"sucursal", serie},
                {"proximo", "'" + EncriptarNumero(1) + "'"}});
    CopiarFila(*conn, "gva23", "cod_vended = '01'",
               {{"id_gva23", siguiente("gva23")},
                {"cod_vended", vendedor},
                {"nombre_ven", "'Vendedor " + std::to_string(11 + i) + "'"}});
    CopiarFila(
        *conn, "gva14", "cod_client = '800105'",
        {{"id_gva14", siguiente("gva14")}, {"cod_client", cliente}, {"cod_vended", vendedor}});
  }
}

// Order `n` of device `d` (its own seller and customer): five lines, two with a text.
Envio PedidoPropio(int d, int n) {
  // Device d uses seller 11 + d and customer 800501 + d, matching PrepararVendedores, so devices
  // do not share a series.
  const std::string vendedor = std::to_string(11 + d);
  std::string desc = "pedido B" + std::to_string(d) + "N" + std::to_string(n) +
                     " cliente=" + std::to_string(800501 + d) + " vendedor=" + vendedor +
                     " fecha=15/05/2024 lista=1 compromete=1\n";
  const char* articulos[] = {"800101", "800102", "800103", "800104", "800105"};
  for (int l = 0; l < 5; ++l) {
    desc += std::string("renglon ") + articulos[l] + " cantidad=" + std::to_string(1 + l % 3) +
            " precio=100" + (l % 2 ? " texto=\"Entrega parcial\"" : "") + "\n";
  }
  return EnvioDeDescripcion(desc, "escala-" + std::to_string(d), vendedor);
}

// Seconds for `dispositivos` devices (0..) to post `pedidos` orders each, all at once; counts
// the answers that are not a success in `fallidas`.
double Medir(uint16_t puerto, int dispositivos, int pedidos, int* desde, int* fallidas) {
  // All orders are built before the clock starts.
  std::vector<std::vector<Envio>> envios(static_cast<size_t>(dispositivos));
  for (int d = 0; d < dispositivos; ++d) {
    for (int n = 0; n < pedidos; ++n)
      envios[size_t(d)].push_back(PedidoPropio(d, *desde + n));
  }
  *desde += pedidos;
  // One counter per thread, summed after the join so threads share no counter.
  std::vector<int> fallas(static_cast<size_t>(dispositivos), 0);
  const auto inicio = Reloj::now();
  std::vector<std::thread> hilos;
  for (int d = 0; d < dispositivos; ++d) {
    hilos.emplace_back([&, d] {
      for (const Envio& e : envios[size_t(d)]) {
        const auto r = Subir(puerto, e, 120000);
        // No answer, or an answer that RespuestaGrabada rejects, counts as a failure.
        if (!r || !RespuestaGrabada(*r))
          ++fallas[size_t(d)];
      }
    });
  }
  for (std::thread& h : hilos)
    h.join();
  // The time includes starting and joining the threads.
  const double segundos = std::chrono::duration<double>(Reloj::now() - inicio).count();
  for (int f : fallas)
    *fallidas += f;
  return segundos;
}

// The server on `hogar`; raises when it gives no port.
std::unique_ptr<bench::ChildServer> Servidor(const std::string& programa, const HogarDemo& hogar,
                                             uint16_t* puerto) {
  auto servidor = Arrancar(programa, hogar, puerto);
  if (!servidor)
    throw std::runtime_error("el servidor no inició en " + hogar.dir());
  return servidor;
}

// Documents beyond `esperados` per kind and numbers given more than once, in the series the runs
// post in (all of them start at kDesde).
int ContarDuplicados(const std::string& datos, int esperados, int* faltan) {
  // One query per kind and series. The invoice lower bound is NumeroFactura(kDesde), so only
  // documents numbered from kDesde on are counted.
  const char* consultas[] = {
      "select nro_pedido from gva21 where TALON_PED = 10 and LEYENDA_2 like 'PEDIDO PDA Nº P%'",
      "select N_COMP from gva12 where T_COMP = 'FAC' and TALONARIO = 23 and N_COMP >= "
      "'B0002100003000'",
      "select N_COMP from sta14 where TCOMP_IN_S = 'RE' and TALONARIO = 30 and N_COMP >= "
      "'R0000300003000'",
      "select N_COMP from gva12 where T_COMP = 'REC' and TALONARIO = 40 and N_COMP >= "
      "'X0000300003000'"};
  int duplicados = 0;
  for (const char* sql : consultas) {
    std::vector<std::string> numeros = Columna(datos, sql);
    const int total = static_cast<int>(numeros.size());
    std::sort(numeros.begin(), numeros.end());
    const int distintos =
        static_cast<int>(std::unique(numeros.begin(), numeros.end()) - numeros.begin());
    // Repeats plus distinct numbers beyond those expected: 7 rows with 6 distinct and 5 expected
    // give (7 − 6) + (6 − 5) = 2.
    duplicados += (total - distintos) + std::max(0, distintos - esperados);
    *faltan += std::max(0, esperados - distintos);
  }
  return duplicados;
}

void NumerarDesde(const std::string& datos) {
  std::unique_ptr<TZRConn> conn = Empresa(datos);
  // All four series restart at kDesde, matching the lower bounds in ContarDuplicados.
  for (const char* talonario : {"10", "23", "30", "40"}) {
    conn->Ejecutar("update gva43 set proximo = '" + EncriptarNumero(kDesde) +
                   "' where talonario = " + talonario);
  }
}

// Counts the answers that are not a success.
int Fallidas(const std::vector<std::optional<std::string>>& respuestas) {
  int n = 0;
  for (const auto& r : respuestas)
    n += !r || !RespuestaGrabada(*r);
  return n;
}

}  // namespace

Envio ReciboTresVencimientos(const std::string& uuid, const std::string& device,
                             const std::string& efectivo) {
  devicesim::ReciboSimulado recibo;
  recibo.uuid = uuid;
  recibo.cod_client = "800201";
  recibo.fecha = "15/05/2024";
  recibo.efectivo = efectivo;
  // Two due dates of one invoice and one of another.
  recibo.imputaciones = {{"FAC", "A0000300800201", "05/05/2024"},
                         {"FAC", "A0000300800201", "04/06/2024"},
                         {"FAC", "A0000300800202", "25/05/2024"}};
  return EnvioDeRecibos(devicesim::PartesRecibos({recibo}), device);
}

std::vector<Envio> EnviosMixtos(const std::string& ronda, int por_tipo, int64_t primera_factura) {
  std::vector<Envio> envios;
  for (int i = 0; i < por_tipo; ++i) {
    // The round prefix and index give each upload its own id, for example "a3".
    const std::string n = ronda + std::to_string(i);
    const std::string renglon =
        "\nrenglon 800102 cantidad=" + std::to_string(i + 1) + " precio=500\n";
    envios.push_back(EnvioDeDescripcion(
        "pedido P" + n + " cliente=800105 vendedor=01 fecha=15/05/2024 lista=1 compromete=1" +
            renglon,
        "mixto-pedido-" + n, "01"));
    // The invoice carries its own number, primera_factura + i. Each i yields four uploads, so
    // por_tipo = 5 gives 20.
    envios.push_back(EnvioDeDescripcion("factura F" + n +
                                            " cliente=800302 vendedor=02 fecha=15/05/2024 lista=1 "
                                            "n_comp=" +
                                            NumeroFactura(primera_factura + i) + renglon,
                                        "mixto-factura-" + n, "02"));
    envios.push_back(EnvioDeDescripcion(
        "remito R" + n + " cliente=800105 vendedor=01 fecha=15/05/2024" + renglon,
        "mixto-remito-" + n, "01"));
    envios.push_back(ReciboTresVencimientos("R" + n, "mixto-recibo-" + n));
  }
  return envios;
}

void EjecutarEnEmpresa(const std::string& carpeta_datos, const std::string& sql) {
  Empresa(carpeta_datos)->Ejecutar(sql);
}

double EscaladoPedidos(const std::string& programa, int pedidos, int repeticiones) {
  HogarDemo hogar;
  PrepararVendedores(hogar.Datos(), kDispositivos);
  uint16_t puerto = 0;
  auto servidor = Servidor(programa, hogar, &puerto);
  int desde = 0, fallidas = 0;
  // Warm-up: two orders per seller, which moves desde to 2.
  Medir(puerto, kDispositivos, 2, &desde, &fallidas);  // warm-up, every seller
  std::vector<double> razones;
  for (int r = 0; r < repeticiones; ++r) {
    // Each side starts with the disk settled: the writeback of the other side's commits lands in
    // neither side's time.
    ::sync();
    // Reads 0 when the server's CPU time is not available.
    const double cpu_0 = servidor->CpuSeconds().value_or(0);
    const double uno = Medir(puerto, 1, pedidos, &desde, &fallidas);
    ::sync();
    const double cpu_1 = servidor->CpuSeconds().value_or(0);
    const double diez = Medir(puerto, kDispositivos, pedidos, &desde, &fallidas);
    const double cpu_10 = servidor->CpuSeconds().value_or(0) - cpu_1;
    // A ratio of 1.0 means ten devices post no faster together than one device alone.
    const double por_segundo_1 = pedidos / uno, por_segundo_10 = kDispositivos * pedidos / diez;
    // The server's processor time per order and the cores it kept busy, on each side: what the
    // ratio is made of (the sync between the sides is in neither).
    std::printf(
        "  1 dispositivo: %.1f pedidos/s (servidor %.2f ms de CPU por pedido, %.2f núcleos); "
        "%d dispositivos: %.1f pedidos/s (%.2f ms, %.2f núcleos); razón %.2f\n",
        por_segundo_1, (cpu_1 - cpu_0) * 1000 / pedidos, (cpu_1 - cpu_0) / uno, kDispositivos,
        por_segundo_10, cpu_10 * 1000 / (kDispositivos * pedidos), cpu_10 / diez,
        por_segundo_10 / por_segundo_1);
    std::fflush(stdout);
    razones.push_back(por_segundo_10 / por_segundo_1);
  }
  std::printf("  respuestas fallidas: %d\n", fallidas);
  if (fallidas > 0)
    throw std::runtime_error(std::to_string(fallidas) + " pedidos sin grabar");
  std::sort(razones.begin(), razones.end());
  // The median after sorting; with an even count, the upper of the two middle values.
  return razones[razones.size() / 2];
}

int DuplicadosVeinte(const std::string& programa) {
  int duplicados = 0;
  {
    // One server: every upload twice at the same moment.
    HogarDemo hogar;
    NumerarDesde(hogar.Datos());
    uint16_t puerto = 0;
    auto servidor = Servidor(programa, hogar, &puerto);
    std::vector<Envio> envios;
    // The 20 uploads each twice, so 40 reach one port at once.
    for (const Envio& e : EnviosMixtos("a", 5, kDesde)) {
      envios.push_back(e);
      envios.push_back(e);
    }
    const auto respuestas = SubirALaVez({puerto}, envios, 120000);
    int faltan = 0;
    // Five documents expected per kind.
    const int d = ContarDuplicados(hogar.Datos(), 5, &faltan);
    std::printf(
        "  un servidor, 20 dispositivos, cada envío dos veces a la vez: %d duplicados, "
        "%d sin grabar, %d respuestas fallidas\n",
        d, faltan, Fallidas(respuestas));
    duplicados += d;
  }
  {
    // Two processes on one company: each upload to both at once.
    HogarDemo a;
    HogarDemo b(a.Datos(), 1010);
    // Numbering is set once, on the data folder both servers use.
    NumerarDesde(a.Datos());
    uint16_t pa = 0, pb = 0;
    auto sa = Servidor(programa, a, &pa);
    auto sb = Servidor(programa, b, &pb);
    std::vector<Envio> envios;
    std::vector<uint16_t> puertos;
    for (const Envio& e : EnviosMixtos("b", 5, kDesde)) {
      // Builds envios and puertos in parallel, so the same upload goes to both servers at once.
      for (uint16_t p : {pa, pb}) {
        envios.push_back(e);
        puertos.push_back(p);
      }
    }
    const auto respuestas = SubirALaVez(puertos, envios, 120000);
    int faltan = 0;
    // Counted in a's data, which b shares.
    const int d = ContarDuplicados(a.Datos(), 5, &faltan);
    std::printf(
        "  dos servidores, 20 dispositivos, cada envío a ambos a la vez: %d duplicados, "
        "%d sin grabar, %d respuestas fallidas\n",
        d, faltan, Fallidas(respuestas));
    duplicados += d;
  }
  return duplicados;
}

}  // namespace mg::faults
