// A database error at any statement of an intake: the N-th statement of the intake of one upload
// fails. Each database then holds one of the states the intake passes through between its
// commits (every document whole or absent: a customer, an order, its copy into the second
// company, a receipt are each their own transaction), the intake record never says posted for
// what is not, and the device's retry ends in exactly the state of an intake that never failed,
// with the same answer. The normal suite fails every MG_FALLAS_PASO-th statement; the soak build
// fails every one.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "posting/intake.h"
#include "posting/posting_test_support.h"
#include "tests/faults/faults_support.h"

#ifndef MG_FALLAS_PASO
#define MG_FALLAS_PASO 1
#endif

namespace mg::faults {
namespace {

using testing::EmpresaDePrueba;

const std::vector<std::string> kBases = {erpgen::kDemoCompanyDatabase, erpgen::kDemoSecondDatabase};
// The intake record is compared on its own: its row stays, with the state and reason.
const std::vector<std::string> kRegistro = {"ZRPm_Ingreso"};

std::string Carpeta(const EmpresaDePrueba& empresa) {
  return empresa.Conexion()->Servidor.substr(std::string("sqlite:").size());
}

std::map<std::string, Volcado> VolcarBases(const EmpresaDePrueba& empresa) {
  std::map<std::string, Volcado> volcados;
  for (const std::string& base : kBases)
    volcados[base] = Volcar(Carpeta(empresa) + "/" + base + ".db", kRegistro);
  return volcados;
}

OpcionesIngreso Opciones(EmpresaDePrueba& empresa) {
  OpcionesIngreso opciones;
  opciones.fabrica = [&empresa] { return empresa.Conexion(); };
  opciones.servidor = "faults 1000";
  return opciones;
}

struct Caso {
  const char* nombre;
  Envio envio;
};

// The uploads: an order with its copy into the second company, an order for a customer created in
// the same upload, a receipt paying two due dates, two invoices with their stock movements, two
// delivery notes (the second copied into the second company), a quotation. Delivery notes and
// quotations go apart: a failed delivery note does not keep the quotations of its upload from
// posting, so together they could leave a state that no prefix of a clean intake passes through.
std::vector<Caso> Casos() {
  return {
      {"order with copy", PedidoConCopia()},
      {"new customer", PedidoConClienteNuevo()},
      {"receipt", ReciboDosVencimientos()},
      {"invoices", FacturasConStock()},
      {"delivery notes", RemitosConCopia()},
      {"quotation", EnvioPedido(R"(
         cotizacion C1 cliente=800101 vendedor=01 fecha=15/05/2024
         renglon 800104 cantidad=1 precio=1000 texto="Validez 10 días"
       )")},
  };
}

class DbErrorsTest : public ::testing::TestWithParam<size_t> {
 protected:
  void SetUp() override {
    testing::HomeDemo();  // built before the clock stands still
    SetClockForTesting(&reloj_);
  }
  void TearDown() override { SetClockForTesting(nullptr); }

  RelojFijo reloj_{*DateTime::FromParts({2024, 5, 15, 11, 0, 0, 0})};
};

// Every N from 1 in steps of MG_FALLAS_PASO (1 in the soak build: every statement).
TEST_P(DbErrorsTest, EveryStatementFailing) {
  const Caso caso = Casos()[GetParam()];
  // The intake that never fails: how many statements it runs, the state after each of its
  // commits (the states a failure may leave: each document is whole or absent) and at the end.
  EmpresaDePrueba limpia;
  std::vector<std::map<std::string, Volcado>> estados = {VolcarBases(limpia)};
  ContadorSentencias contador;
  bool tras_confirmar = false;
  contador.al_pasar = [&](int64_t, std::string_view sql) {
    if (tras_confirmar)
      estados.push_back(VolcarBases(limpia));
    tras_confirmar = sql == "COMMIT TRANSACTION";
  };
  ResultadoIngreso bueno;
  {
    ObservarConexiones observar(&contador);
    bueno = Ingresar(caso.envio, Opciones(limpia));
  }
  ASSERT_TRUE(bueno.grabo) << bueno.respuesta;
  ASSERT_EQ(bueno.estado, kEstadoGrabado);
  const std::map<std::string, Volcado> despues = VolcarBases(limpia);
  estados.push_back(despues);
  const int64_t total = contador.Contadas();
  ASSERT_GT(total, 10);

  for (int64_t n = 1; n <= total; n += MG_FALLAS_PASO) {
    SCOPED_TRACE("sentencia " + std::to_string(n) + ": " + contador.Sentencia(n));
    EmpresaDePrueba empresa;
    ContadorSentencias falla(n);
    ResultadoIngreso r;
    {
      ObservarConexiones observar(&falla);
      r = Ingresar(caso.envio, Opciones(empresa));
    }
    const std::map<std::string, Volcado> ahora = VolcarBases(empresa);
    bool completo = true;
    for (const std::string& base : kBases) {
      bool coherente = false;
      for (const auto& estado : estados)
        coherente = coherente || Diferencias(ahora.at(base), estado.at(base)).empty();
      EXPECT_TRUE(coherente) << base << " quedó con un comprobante a medias; frente al final:\n"
                             << Diferencias(ahora.at(base), despues.at(base));
      completo = completo && Diferencias(ahora.at(base), despues.at(base)).empty();
    }
    const std::vector<std::string> registro =
        empresa.Filas("select estado from ZRPm_Ingreso order by id");
    if (r.estado == kEstadoGrabado) {
      EXPECT_TRUE(completo) << "el envío quedó grabado sin todos sus comprobantes";
      EXPECT_EQ(SinRepetidos(r.respuesta), SinRepetidos(bueno.respuesta));
    } else {
      EXPECT_NE(r.respuesta, bueno.respuesta) << "un envío retenido respondió como grabado";
      EXPECT_TRUE(registro.empty() || registro[0] != "G") << registro[0];
    }

    // The device sends the same upload again: it ends as if nothing had failed.
    ResultadoIngreso reintento = Ingresar(caso.envio, Opciones(empresa));
    EXPECT_EQ(reintento.estado, kEstadoGrabado);
    EXPECT_EQ(SinRepetidos(reintento.respuesta), SinRepetidos(bueno.respuesta));
    const std::map<std::string, Volcado> final_ = VolcarBases(empresa);
    for (const std::string& base : kBases)
      EXPECT_EQ(Diferencias(final_.at(base), despues.at(base)), "") << base;
    EXPECT_EQ(empresa.Filas("select estado from ZRPm_Ingreso"), std::vector<std::string>{"G"});
    if (::testing::Test::HasFailure())
      break;  // the first failing statement is the one to read
  }
}

std::string NombreCaso(const ::testing::TestParamInfo<size_t>& info) {
  static const char* const kNombres[] = {"Pedido",   "ClienteNuevo", "Recibo",
                                         "Facturas", "Remitos",      "Cotizacion"};
  return kNombres[info.param];
}

// The two builds list their tests under different names: ctest sets labels by name, and the
// walk over every statement is the soak's.
#if MG_FALLAS_PASO == 1
#define MG_FALLAS_SERIE CadaSentencia
#else
#define MG_FALLAS_SERIE Documentos
#endif
#define MG_FALLAS_INSTANCIAR(serie)                                                        \
  INSTANTIATE_TEST_SUITE_P(serie, DbErrorsTest, ::testing::Values(0u, 1u, 2u, 3u, 4u, 5u), \
                           NombreCaso)
MG_FALLAS_INSTANCIAR(MG_FALLAS_SERIE);

}  // namespace
}  // namespace mg::faults
