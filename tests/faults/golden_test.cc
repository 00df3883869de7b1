// Golden scenarios: each file of tests/faults/golden is one case, uploads as devices send them
// and the ERP rows they must leave, worked out by hand. One runner posts them through the
// exactly-once intake on a fresh copy of the demo company with the clock standing still.
//
// A case file is read line by line:
//   # text                      what the case shows (comments)
//   antes[@BASE] SQL            a statement run before the uploads (setup)
//   pedido / factura / remito / cotizacion / renglon / cliente / omitir
//                               lines of an order upload (tools/devicesim/pedido_desc.h)
//   recibo key=value ...        a receipt of a receipt upload (keys of `devicesim recibo`)
//   parte N TEXT                part N (from 1) of the next upload is TEXT as written, for what
//                               a description cannot say (an unreadable or malformed table)
//   enviar [DEVICE]             sends the upload gathered so far (default device "golden")
//   respuesta TEXT              the last answer is exactly TEXT
//   respuesta~ TEXT             the last answer contains TEXT
//   estado G|E                  the last upload's state in the intake record
//   mensaje TEXT                a message of the last upload contains TEXT
//   serie[@BASE] T N            series T (gva43) will give number N next (setup)
//   proximo[@BASE] T N          series T will give number N next
//   consulta[@BASE] SQL         then one "= row" line per expected row (values joined by " | ");
//                               no "=" line: no rows
// BASE is the company database (empresa_demo unless given).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/encoding.h"
#include "common/series_codec.h"
#include "common/text.h"
#include "posting/intake.h"
#include "posting/posting_test_support.h"
#include "tests/faults/faults_support.h"

namespace mg::faults {
namespace {

namespace fs = std::filesystem;
using testing::EmpresaDePrueba;

fs::path CarpetaCasos() { return fs::path(MG_SOURCE_DIR) / "tests" / "faults" / "golden"; }

std::vector<std::string> Casos() {
  std::vector<std::string> nombres;
  for (const auto& entrada : fs::directory_iterator(CarpetaCasos())) {
    if (entrada.path().extension() == ".caso")
      nombres.push_back(entrada.path().stem().string());
  }
  std::sort(nombres.begin(), nombres.end());
  return nombres;
}

// Words separated by blanks; double quotes group ("" inside for a quote).
std::vector<std::string> Palabras(const std::string& linea) {
  std::vector<std::string> palabras;
  std::string actual;
  bool comillas = false, hay = false;
  for (size_t i = 0; i < linea.size(); ++i) {
    char c = linea[i];
    if (comillas) {
      if (c == '"' && i + 1 < linea.size() && linea[i + 1] == '"') {
        actual += '"';
        ++i;
      } else if (c == '"') {
        comillas = false;
      } else {
        actual += c;
      }
    } else if (c == '"') {
      comillas = hay = true;
    } else if (c == ' ' || c == '\t') {
      if (hay)
        palabras.push_back(actual);
      actual.clear();
      hay = false;
    } else {
      actual += c;
      hay = true;
    }
  }
  if (hay)
    palabras.push_back(actual);
  return palabras;
}

// "consulta@empresa_demo2" -> "empresa_demo2"; the company database when none is given.
std::string Base(const std::string& palabra) {
  size_t arroba = palabra.find('@');
  return arroba == std::string::npos ? std::string(erpgen::kDemoCompanyDatabase)
                                     : palabra.substr(arroba + 1);
}

class Ejecucion {
 public:
  explicit Ejecucion(const std::string& caso) : caso_(caso) {}

  void Linea(int numero, const std::string& linea);
  void Terminar() { CerrarConsulta(); }

 private:
  void Enviar(const std::string& device);
  void CerrarConsulta();

  std::string caso_;
  EmpresaDePrueba empresa_;
  std::string pedido_;
  std::vector<devicesim::ReciboSimulado> recibos_;
  std::map<size_t, std::string> partes_;  // parts of the next upload given as they are
  ResultadoIngreso ultimo_;
  std::vector<std::string> mensajes_;
  bool enviado_ = false;
  // The query waiting for its rows.
  std::string consulta_, base_;
  int linea_consulta_ = 0;
  std::vector<std::string> filas_;
};

void Ejecucion::Linea(int numero, const std::string& texto) {
  const std::string linea = Trim(texto);
  if (linea.rfind("= ", 0) == 0 || linea == "=") {
    ASSERT_FALSE(consulta_.empty()) << caso_ << ":" << numero << ": fila sin consulta";
    // Blanks at the end of a row are values (an empty last column).
    std::string fila = texto.substr(texto.find('=') + 1);
    if (!fila.empty() && fila.back() == '\r')
      fila.pop_back();
    filas_.push_back(fila.empty() ? fila : fila.substr(1));
    return;
  }
  CerrarConsulta();
  if (linea.empty() || linea[0] == '#')
    return;
  const size_t blanco = linea.find(' ');
  const std::string palabra = linea.substr(0, blanco);
  const std::string resto = blanco == std::string::npos ? "" : Trim(linea.substr(blanco + 1));
  SCOPED_TRACE(caso_ + ":" + std::to_string(numero) + ": " + linea);
  if (palabra == "pedido" || palabra == "factura" || palabra == "remito" ||
      palabra == "cotizacion" || palabra == "renglon" || palabra == "cliente" ||
      palabra == "omitir") {
    pedido_ += linea + "\n";
  } else if (palabra == "recibo") {
    std::map<std::string, std::string> opciones;
    for (const std::string& p : Palabras(resto)) {
      size_t igual = p.find('=');
      opciones[p.substr(0, igual)] = igual == std::string::npos ? "" : p.substr(igual + 1);
    }
    std::string error;
    std::optional<devicesim::ReciboSimulado> recibo = devicesim::ReciboDeOpciones(opciones, &error);
    ASSERT_TRUE(recibo) << error;
    recibos_.push_back(*recibo);
  } else if (palabra == "parte") {
    const size_t blanco_parte = resto.find(' ');
    const size_t n = std::stoul(resto.substr(0, blanco_parte));
    ASSERT_GE(n, 1u) << "las partes se cuentan desde 1";
    partes_[n] = blanco_parte == std::string::npos ? "" : resto.substr(blanco_parte + 1);
  } else if (palabra.rfind("antes", 0) == 0) {
    empresa_.Ejecutar(resto, Base(palabra));
  } else if (palabra.rfind("serie", 0) == 0 || palabra.rfind("proximo", 0) == 0) {
    const std::vector<std::string> p = Palabras(resto);
    ASSERT_EQ(p.size(), 2u) << "se espera: talonario número";
    const std::string filtro = " from gva43 where talonario = " + p[0];
    if (palabra[0] == 's') {
      empresa_.Ejecutar(
          "update gva43 set proximo = '" + EncriptarNumero(std::stoll(p[1])) + "'" + filtro,
          Base(palabra));
    } else {
      EXPECT_EQ(DesencriptarNumero(empresa_.Leer("select proximo" + filtro, Base(palabra))),
                std::stoll(p[1]));
    }
  } else if (palabra == "enviar") {
    Enviar(resto.empty() ? "golden" : resto);
  } else if (palabra == "respuesta") {
    ASSERT_TRUE(enviado_);
    EXPECT_EQ(ultimo_.respuesta, resto);
  } else if (palabra == "respuesta~") {
    ASSERT_TRUE(enviado_);
    EXPECT_NE(ultimo_.respuesta.find(resto), std::string::npos) << ultimo_.respuesta;
  } else if (palabra == "estado") {
    ASSERT_TRUE(enviado_);
    EXPECT_EQ(std::string(1, ultimo_.estado ? ultimo_.estado : '-'), resto)
        << "motivo: "
        << empresa_.Leer("select motivo from ZRPm_Ingreso where id = " +
                         std::to_string(ultimo_.id_ingreso));
  } else if (palabra == "mensaje") {
    ASSERT_TRUE(enviado_);
    bool hay = false;
    std::string todos;
    for (const std::string& m : mensajes_) {
      hay = hay || m.find(resto) != std::string::npos;
      todos += "\n  " + m;
    }
    EXPECT_TRUE(hay) << "mensajes:" << todos;
  } else if (palabra.rfind("consulta", 0) == 0) {
    consulta_ = resto;
    base_ = Base(palabra);
    linea_consulta_ = numero;
  } else {
    ADD_FAILURE() << "palabra desconocida: " << palabra;
  }
}

void Ejecucion::Enviar(const std::string& device) {
  ASSERT_TRUE(pedido_.empty() != recibos_.empty()) << "enviar: un pedido o recibos, no ambos";
  Envio envio = pedido_.empty() ? EnvioRecibos(recibos_, device) : EnvioPedido(pedido_, device);
  for (const auto& [n, texto] : partes_) {
    ASSERT_LE(n, envio.partes.size()) << "el envío no tiene la parte " << n;
    envio.partes[n - 1] = Utf8ToCp1252(texto);
  }
  pedido_.clear();
  recibos_.clear();
  partes_.clear();
  mensajes_.clear();
  OpcionesIngreso opciones;
  opciones.fabrica = [this] { return empresa_.Conexion(); };
  opciones.log = [this](const std::string& texto, bool) { mensajes_.push_back(texto); };
  opciones.servidor = "golden 1000";
  ultimo_ = Ingresar(envio, opciones);
  enviado_ = true;
}

void Ejecucion::CerrarConsulta() {
  if (consulta_.empty())
    return;
  SCOPED_TRACE(caso_ + ":" + std::to_string(linea_consulta_) + ": " + consulta_);
  EXPECT_EQ(empresa_.Filas(consulta_, base_), filas_);
  consulta_.clear();
  filas_.clear();
}

class GoldenTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    testing::HomeDemo();
    SetClockForTesting(&reloj_);
  }
  void TearDown() override { SetClockForTesting(nullptr); }

  RelojFijo reloj_{*DateTime::FromParts({2024, 5, 15, 11, 0, 0, 0})};
};

TEST_P(GoldenTest, Caso) {
  std::ifstream archivo(CarpetaCasos() / (GetParam() + ".caso"));
  ASSERT_TRUE(archivo) << GetParam();
  Ejecucion ejecucion(GetParam() + ".caso");
  std::string linea;
  int numero = 0;
  while (std::getline(archivo, linea)) {
    ejecucion.Linea(++numero, linea);
    if (HasFatalFailure())
      return;
  }
  ejecucion.Terminar();
}

INSTANTIATE_TEST_SUITE_P(Golden, GoldenTest, ::testing::ValuesIn(Casos()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string nombre;
                           for (char c : info.param)
                             nombre += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return nombre;
                         });

}  // namespace
}  // namespace mg::faults
