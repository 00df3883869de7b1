// Label soak. The server killed with SIGKILL before every statement of an intake in turn (N = 1,
// 1 + MG_CRASH_PASO, ... until the intake ends before the N-th) of orders, receipts, invoices,
// delivery notes and a quotation, restarted, and the device retrying: at each death every company
// is in a state the intake passes through between its commits, and the retry posts the upload
// exactly once with the answer of a run without the death. Then the server killed at random
// moments while devices upload orders, invoices and receipts (MG_CRASH_SEGUNDOS, default 120 s):
// no document lost, posted twice or left partial.

#include <gtest/gtest.h>

#include <cstdlib>

#include "bench/faults/muertes_al_azar.h"
#include "tests/faults/crash_support.h"

namespace mg::faults {
namespace {

int64_t Paso() {
  const char* paso = std::getenv("MG_CRASH_PASO");
  return paso && std::atoll(paso) > 0 ? std::atoll(paso) : 1;
}

struct Subida {
  const char* nombre;
  Envio (*envio)();
};

const Subida kSubidas[] = {
    {"Pedido", PedidoConCopia},
    {"ClienteNuevo", PedidoConClienteNuevo},
    {"Recibo", ReciboDosVencimientos},
    {"Facturas", FacturasConStock},
    {"RemitosYCotizacion", RemitosYCotizacion},
};

// Names the case in ctest's listing and in failure messages.
void PrintTo(const Subida& c, std::ostream* os) { *os << c.nombre; }

class CrashSoakTest : public ::testing::TestWithParam<Subida> {};

TEST_P(CrashSoakTest, EveryStatementOfTheIntake) {
  const Envio envio = GetParam().envio();
  const ResultadoLimpio limpio = SubirSinFallas(envio);
  ASSERT_TRUE(RespuestaGrabada(limpio.respuesta)) << limpio.respuesta;
  for (int64_t n = 1;; n += Paso()) {
    SCOPED_TRACE("muerte antes de la sentencia " + std::to_string(n));
    const ResultadoMuerte r = MorirYReintentar(envio, {n, ""});
    if (!r.murio) {
      // The intake ended before the n-th statement: the server answered as a clean run does.
      EXPECT_EQ(SinRepetidos(r.respuesta.value_or("")), SinRepetidos(limpio.respuesta)) << r.salida;
      EXPECT_GT(n, 10);
      break;
    }
    VerificarMuerte(r, limpio);
    if (HasFailure())
      break;  // the first failing point is the one to read
  }
}

INSTANTIATE_TEST_SUITE_P(Subidas, CrashSoakTest, ::testing::ValuesIn(kSubidas),
                         [](const ::testing::TestParamInfo<Subida>& info) {
                           return std::string(info.param.nombre);
                         });

TEST(CrashSoakRandomTest, KilledAtRandomMomentsUnderLoad) {
  const char* segundos = std::getenv("MG_CRASH_SEGUNDOS");
  OpcionesMuertes opciones;
  opciones.programa = MG_MOBILEGATE_PATH;
  opciones.segundos = segundos ? std::atof(segundos) : 120.0;
  const ResultadoMuertes r = MuertesAlAzar(opciones);
  EXPECT_EQ(r.perdidos_o_parciales, 0) << r.detalle;
  EXPECT_GT(r.muertes, 3);
  EXPECT_GT(r.documentos, 10);
}

}  // namespace
}  // namespace mg::faults
