/*
 * Tests the trace parser and the write classifier on a hand-written applog text. It then captures
 * three calls made on one copy of a test company, checks that the capture restored the settings,
 * and replays the statements on a second copy to see the update take effect there.
 */
#include "bench/capture/sentencias.h"

#include <gtest/gtest.h>

#include "common/config.h"
#include "common/db/tzr_conn.h"
#include "common/home.h"
#include "tools/erpgen/test_company.h"

namespace mg::bench {
namespace {

TEST(Sentencias, TrazaDeApplog) {
  // Covers a CRLF line, a line without the marker, and a statement whose own text contains
  // "Mensaje: ", which must survive whole.
  const std::string texto =
      "Fecha/Hora: 20240515 10:30:00\tAplicación: x\tIDProceso: 1\tTerminal: t\tUsuario: u\t"
      "Mensaje: select 1\r\n"
      "línea ajena\n"
      "Fecha/Hora: 20240515 10:30:01\tAplicación: x\tIDProceso: 1\tTerminal: t\tUsuario: u\t"
      "Mensaje: update t set a = 'Mensaje: b'\n";
  EXPECT_EQ(SentenciasDeTraza(texto),
            (std::vector<std::string>{"select 1", "update t set a = 'Mensaje: b'"}));
  EXPECT_TRUE(EsEscritura("  INSERT into t values (1)"));
  EXPECT_TRUE(EsEscritura("exec P_ProviderId_Serializable 'GVA14', 1"));
  EXPECT_FALSE(EsEscritura("select count(*) from t"));
}

// A capture sees what a TZRConn runs, in order, restores the settings it changed, and the replay
// runs the same statements on another copy.
TEST(Sentencias, CapturaYReproduccion) {
  erpgen::TestCompany empresa;
  empresa.Copy("a");
  // The capture runs on copy a and the replay on copy b, so the final check on b can only pass if
  // the replay wrote the update.
  empresa.Copy("b");
  auto conn = empresa.Connect("a");
  const std::string home = HomeFolder();
  auto sentencias = CapturarSentencias([&] {
    conn->LeerEnteroEstricto("select count(*) from gva43");
    conn->Ejecutar("update gva16 set dias_vigen = 30");
    conn->AbrirConsulta("select talonario from gva43 order by talonario");
  });
  // One traced statement per call, in call order, so the update is the second.
  ASSERT_EQ(sentencias.size(), 3u);
  EXPECT_EQ(sentencias[1], "update gva16 set dias_vigen = 30");
  EXPECT_EQ(HomeFolder(), home);
  // Assumes the test starts with tracing off: a restored level is then zero.
  EXPECT_EQ(CurrentDebugLevel(), 0);
  auto b = empresa.Open("b");
  // The count yields one row and the talonario query at least one more, so more than one shows
  // both selects returned data.
  EXPECT_GT(ReproducirSentencias(*b, sentencias), 1);
  EXPECT_EQ(b->ReadScalar("select dias_vigen from gva16")->ToInt(), 30);
}

}  // namespace
}  // namespace mg::bench
