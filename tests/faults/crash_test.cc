// The server killed with SIGKILL at telling points of an intake (the test-only server kills
// itself just before a chosen statement), restarted, and the device retrying: at the death each
// company holds every document whole or not at all, the upload is kept for the operator when it
// was interrupted, and the retry posts it exactly once with the answer a run without the death
// gives; a replay gets that answer again. The walk over every statement and the kills at random
// moments are crash_soak_test (label soak).

#include <gtest/gtest.h>

#include "tests/faults/crash_support.h"

namespace mg::faults {
namespace {

struct Caso {
  const char* nombre;
  Envio (*envio)();
  std::vector<const char*> puntos;  // the statements the server dies before
};

// In the middle of a document, just before its mark in the intake record (inside its
// transaction), and after everything is posted but before the upload's end is recorded.
const Caso kCasos[] = {
    {"PedidoConCopia",
     PedidoConCopia,
     {"insert into gva03", "insert into ZRPm_IngresoComp", "update ZRPm_Ingreso set estado"}},
    {"Recibo", ReciboDosVencimientos, {"insert into sba04", "insert into ZRPm_IngresoComp"}},
    {"Facturas", FacturasConStock, {"insert into STA20", "update ZRPm_Ingreso set estado"}},
    // The delivery note's copy into the second company: inside the copy's transaction, just
    // before its record there; and once the copy is committed there, just before the company
    // records it (the copy must not be made again).
    {"RemitosConCopia", RemitosConCopia, {"insert into ZRPm_Copia", "'COPIA', '"}},
};

// Names the case in ctest's listing and in failure messages.
void PrintTo(const Caso& c, std::ostream* os) { *os << c.nombre; }

class CrashTest : public ::testing::TestWithParam<Caso> {};

TEST_P(CrashTest, KilledAtTellingPointsAndRetried) {
  const Caso& caso = GetParam();
  const Envio envio = caso.envio();
  const ResultadoLimpio limpio = SubirSinFallas(envio);
  ASSERT_TRUE(RespuestaGrabada(limpio.respuesta)) << limpio.respuesta;
  for (const char* punto : caso.puntos) {
    SCOPED_TRACE(punto);
    const ResultadoMuerte r = MorirYReintentar(envio, {0, punto});
    EXPECT_TRUE(r.murio) << r.respuesta.value_or("(sin respuesta)");
    EXPECT_FALSE(r.respuesta);
    VerificarMuerte(r, limpio);
  }
}

INSTANTIATE_TEST_SUITE_P(Subidas, CrashTest, ::testing::ValuesIn(kCasos),
                         [](const ::testing::TestParamInfo<Caso>& info) {
                           return std::string(info.param.nombre);
                         });

}  // namespace
}  // namespace mg::faults
