/*
 * Supports the intake fault tests by counting statements, dumping databases and building uploads.
 * ContadorSentencias numbers every statement it observes from 1, records its text and returns a
 * chosen action for one number. Volcar turns each table of an SQLite file into sorted row strings
 * with identity and internal-number columns shown as "#", so two databases compare equal whatever
 * values those columns received. Diferencias reports how two such dumps differ, and an empty
 * result means they are equal. SinRepetidos collapses repeated document objects in an answer, and
 * the Envio builders turn short descriptions into order or receipt uploads.
 */
#include "tests/faults/faults_support.h"

#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>

#include "tools/devicesim/pedido_desc.h"

namespace mg::faults {

// The callbacks run while mutex_ is held, so they must not call Contadas or Sentencia: locking a
// std::mutex the thread already owns is undefined.
db::StatementObserver::Action ContadorSentencias::OnStatement(int64_t, std::string_view sql) {
  std::lock_guard<std::mutex> lock(mutex_);
  sentencias_.emplace_back(sql);
  const int64_t numero = static_cast<int64_t>(sentencias_.size());
  if (al_pasar)
    al_pasar(numero, sql);
  // The number is the count after the push, so the first statement is 1 and en_ of 0 never
  // matches; every other statement runs.
  if (numero != en_)
    return Action::kRun;
  if (al_actuar)
    al_actuar(numero, sql);
  return accion_;
}

int64_t ContadorSentencias::Contadas() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int64_t>(sentencias_.size());
}

std::string ContadorSentencias::Sentencia(int64_t n) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Statement n is at index n-1; zero, negative or past-the-end numbers give an empty string.
  return n >= 1 && n <= static_cast<int64_t>(sentencias_.size()) ? sentencias_[size_t(n - 1)]
                                                                 : std::string();
}

namespace {

// NULL becomes the word NULL and a blob becomes x'..' in lowercase hex (byte 0xA3 gives "a3": high
// nibble 10 is 'a', low nibble is '3'); integers and reals come from SQLite's own text conversion.
std::string TextoColumna(sqlite3_stmt* st, int i) {
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL:
      return "NULL";
    case SQLITE_BLOB: {
      const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(st, i));
      std::string hex = "x'";
      static const char* kHex = "0123456789abcdef";
      for (int b = 0; b < sqlite3_column_bytes(st, i); ++b) {
        hex += kHex[p[b] >> 4];
        hex += kHex[p[b] & 15];
      }
      return hex + "'";
    }
    default:
      return reinterpret_cast<const char*>(sqlite3_column_text(st, i));
  }
}

std::vector<std::vector<std::string>> Consultar(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string(sqlite3_errmsg(db)) + ": " + sql);
  std::vector<std::vector<std::string>> filas;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    std::vector<std::string> fila;
    for (int i = 0; i < sqlite3_column_count(st); ++i)
      fila.push_back(TextoColumna(st, i));
    filas.push_back(std::move(fila));
  }
  // The statement is finalized before rc is checked, so it is released on both the success and the
  // error path.
  sqlite3_finalize(st);
  // rc holds the last step's code, so anything but SQLITE_DONE means stepping stopped on an error.
  if (rc != SQLITE_DONE)
    throw std::runtime_error(std::string(sqlite3_errmsg(db)) + ": " + sql);
  return filas;
}

}  // namespace

Volcado Volcar(const std::string& archivo, const std::vector<std::string>& fuera) {
  sqlite3* db = nullptr;
  // Without SQLITE_OPEN_CREATE a missing file fails instead of becoming an empty database; SQLite
  // may hand back a handle even on failure, hence the close.
  if (sqlite3_open_v2(archivo.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    throw std::runtime_error("no se pudo abrir " + archivo);
  }
  // Waits up to 10 s for locks held by other connections instead of failing at once.
  sqlite3_busy_timeout(db, 10000);
  Volcado volcado;
  try {
    for (const auto& t : Consultar(db,
                                   "select name from sqlite_master where type = 'table' and "
                                   "name not like 'sqlite_%'")) {
      const std::string& tabla = t[0];
      if (std::find(fuera.begin(), fuera.end(), tabla) != fuera.end())
        continue;
      // The entry is created before any row is read, so an empty table still appears in the dump.
      std::vector<std::string>& filas = volcado[tabla];
      // Identities and the columns that hold them (named id or id_..., and an invoice's
      // ncomp_in_v, read back from its identity), and the internal numbers the ERP's number
      // provider gives: a value taken by a transaction that rolled back is not given again, so
      // they are left out.
      std::vector<bool> es_id;
      // Column 1 of table_info is the name, listed in the same order as select * returns columns,
      // so es_id[i] matches fila[i].
      for (const auto& columna : Consultar(db, "pragma table_info(\"" + tabla + "\")")) {
        std::string nombre = columna[1];
        for (char& c : nombre)
          c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The name is lowercased first, so ID_Cliente is masked; rfind at 0 is a prefix test, so
        // idioma is not.
        es_id.push_back(nombre == "id" || nombre.rfind("id_", 0) == 0 || nombre == "n_interno" ||
                        nombre == "ncomp_in_v");
      }
      for (const auto& fila : Consultar(db, "select * from \"" + tabla + "\"")) {
        std::string texto;
        for (size_t i = 0; i < fila.size(); ++i)
          texto += (i ? " | " : "") + (i < es_id.size() && es_id[i] ? std::string("#") : fila[i]);
        filas.push_back(std::move(texto));
      }
      // Sorting makes the comparison ignore insertion order and meets set_difference's need for
      // sorted input.
      std::sort(filas.begin(), filas.end());
    }
  } catch (...) {
    sqlite3_close(db);
    throw;
  }
  sqlite3_close(db);
  return volcado;
}

// Tables of a come in map order, then those only in b; a table absent from one dump counts as
// having no rows.
std::string Diferencias(const Volcado& a, const Volcado& b) {
  std::string texto;
  auto filas = [](const Volcado& v, const std::string& t) {
    auto it = v.find(t);
    return it == v.end() ? std::vector<std::string>{} : it->second;
  };
  std::vector<std::string> tablas;
  for (const auto& [t, _] : a)
    tablas.push_back(t);
  for (const auto& [t, _] : b) {
    if (!a.count(t))
      tablas.push_back(t);
  }
  for (const std::string& t : tablas) {
    std::vector<std::string> fa = filas(a, t), fb = filas(b, t);
    if (fa == fb)
      continue;
    std::vector<std::string> solo_a, solo_b;
    // Rows are compared with multiplicity: a row present twice in a and once in b appears once in
    // solo_a.
    std::set_difference(fa.begin(), fa.end(), fb.begin(), fb.end(), std::back_inserter(solo_a));
    std::set_difference(fb.begin(), fb.end(), fa.begin(), fa.end(), std::back_inserter(solo_b));
    texto += "  " + t + ":\n";
    // At most three rows per side are shown: "-" rows are only in a, "+" rows only in b.
    for (size_t i = 0; i < solo_a.size() && i < 3; ++i)
      texto += "    - " + solo_a[i] + "\n";
    for (size_t i = 0; i < solo_b.size() && i < 3; ++i)
      texto += "    + " + solo_b[i] + "\n";
  }
  return texto;
}

// For the list [{a},{b},{a}] the result is [{a},{b}], keeping each object's first position; each
// object ends at its first '}', and an answer without the marker or its closing ']' comes back
// unchanged.
std::string SinRepetidos(const std::string& respuesta) {
  const std::string marca = "\"comprobantes\":[";
  const size_t desde = respuesta.find(marca);
  if (desde == std::string::npos)
    return respuesta;
  const size_t inicio = desde + marca.size();
  const size_t fin = respuesta.find(']', inicio);
  if (fin == std::string::npos)
    return respuesta;
  std::vector<std::string> vistos;
  std::string lista;
  // The loop stops once the next '{' lies past fin; npos is larger than fin, so it also stops when
  // none is left.
  for (size_t a = respuesta.find('{', inicio); a < fin; a = respuesta.find('{', a + 1)) {
    const size_t b = respuesta.find('}', a);
    const std::string objeto = respuesta.substr(a, b - a + 1);
    if (std::find(vistos.begin(), vistos.end(), objeto) != vistos.end())
      continue;
    vistos.push_back(objeto);
    lista += (lista.empty() ? "" : ",") + objeto;
  }
  return respuesta.substr(0, inicio) + lista + respuesta.substr(fin);
}

Envio EnvioPedido(std::string_view descripcion, const std::string& device) {
  const devicesim::PartesPedido partes = devicesim::PartesDesdeDescripcion(descripcion);
  Envio envio;
  envio.tipo = "PEDIDO";
  envio.device_id = device;
  envio.device = device;
  envio.sistema = "faults";
  envio.version = "3.1.0 [40]";
  envio.version_interna = 40;
  envio.vendedor = "01";
  // The part order is pedidos, renglones, textos, clientes.
  envio.partes = {partes.pedidos, partes.renglones, partes.textos, partes.clientes};
  return envio;
}

Envio EnvioRecibos(const std::vector<devicesim::ReciboSimulado>& recibos,
                   const std::string& device) {
  Envio envio;
  envio.tipo = "RECIBO";
  envio.device_id = device;
  envio.device = device;
  envio.sistema = "faults";
  envio.version = "3.1.0 [40]";
  envio.version_interna = 40;
  envio.vendedor = "01";
  envio.partes = devicesim::PartesRecibos(recibos);
  return envio;
}

Envio PedidoConCopia() {
  return EnvioPedido(R"(
    pedido P1 cliente=800101 vendedor=01 fecha=15/05/2024 lista=2 descuento=5
    renglon 800101 cantidad=2 precio=1210 descuento=10
    renglon 800103 cantidad=1 precio=300 texto="Cortar en rodajas"
  )");
}

Envio PedidoConClienteNuevo() {
  return EnvioPedido(R"(
    pedido P2 cliente=U1 vendedor=01 fecha=15/05/2024
    renglon 800101 cantidad=1 precio=1000
    cliente U1 cuit=30-71234567-1 razon="Kiosco Nuevo" domicilio="Calle 1" provincia=01 vendedor=01
  )");
}

Envio ReciboDosVencimientos() {
  devicesim::ReciboSimulado recibo;
  recibo.uuid = "R1";
  recibo.cod_client = "800201";
  recibo.fecha = "15/05/2024";
  recibo.efectivo = "80";
  recibo.cheque = "20";
  recibo.imputaciones = {{"FAC", "A0000300800201", "05/05/2024"},
                         {"FAC", "A0000300800201", "04/06/2024"}};
  return EnvioRecibos({recibo});
}

Envio FacturasConStock() {
  Envio envio = EnvioPedido(R"(
    factura F1 cliente=800301 vendedor=02 fecha=15/05/2024 n_comp=B0002100000701
    renglon 800104 cantidad=7 precio=1000 texto="Retirar en depósito"
    renglon 800103 cantidad=1 precio=144
    factura F2 cliente=800302 vendedor=02 fecha=15/05/2024 n_comp=B0002100000702 deposito=02
    renglon 800301 cantidad=2 precio=1200
  )");
  // Set to 02 so the upload's seller matches the seller of both invoices.
  envio.vendedor = "02";
  return envio;
}

namespace {

// Shared by RemitosConCopia and RemitosYCotizacion, so both uploads carry the same two delivery
// notes.
constexpr std::string_view kDosRemitos = R"(
    remito R1 cliente=800105 vendedor=01 fecha=15/05/2024
    renglon 800103 cantidad=2 precio=300
    remito R2 cliente=800101 vendedor=01 fecha=15/05/2024
    renglon 800102 cantidad=1 precio=500
)";

}  // namespace

Envio RemitosConCopia() { return EnvioPedido(kDosRemitos); }

Envio RemitosYCotizacion() {
  // The quotation is appended to the same description, so it travels in the same upload as the two
  // delivery notes.
  return EnvioPedido(std::string(kDosRemitos) + R"(
    cotizacion C1 cliente=800103 vendedor=01 fecha=15/05/2024
    renglon 800104 cantidad=1 precio=1000
  )");
}

}  // namespace mg::faults
