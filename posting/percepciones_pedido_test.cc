/*
 * Runs the perception reads against a demo ERP home that is built once per suite in a temporary
 * directory and only read. The expectations fix the setup rows and their order for two customers
 * in both demo companies, the class counts per article, and that a dropped table makes both reads
 * throw instead of returning nothing.
 */
#include "posting/percepciones_pedido.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tools/erpgen/init_demo.h"

namespace mg {
namespace {

namespace fs = std::filesystem;

// One demo home for the suite, read only.
class PercepcionesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps concurrent runs apart, and the directory is removed first so that
    // anything left behind at that path cannot affect the demo data.
    home_ =
        new fs::path(fs::temp_directory_path() / ("mg_percepciones_" + std::to_string(::getpid())));
    fs::remove_all(*home_);
    erpgen::InitDemo(home_->string(), 0, false, *DateTime::FromParts({2024, 5, 15, 10, 0, 0, 0}));
  }
  static void TearDownTestSuite() {
    fs::remove_all(*home_);
    delete home_;
  }
  void Conectar(const char* base) {
    // Opens the chosen company database under the demo home's data directory through SQLite.
    conn_.Servidor = "sqlite:" + (*home_ / "data").string();
    conn_.BaseDatos = base;
    ASSERT_TRUE(conn_.Conectar(true));
  }
  static fs::path* home_;
  TZRConn conn_;
};
fs::path* PercepcionesTest::home_ = nullptr;

// Flattens each row into one line, so a whole result compares as a vector of strings, order
// included.
std::vector<std::string> Texto(const std::vector<PercepcionCliente>& filas) {
  std::vector<std::string> texto;
  for (const PercepcionCliente& p : filas) {
    texto.push_back(p.tip_impues + " " + p.cod_impues + " base " +
                    std::to_string(p.cod_base_calculo) + " alicuota " +
                    std::to_string(p.cod_alicuo) + " " + p.porcentaje.ToString() + "% min " +
                    p.min_no_imp.ToString() + "/" + p.min_impues.ToString() + " ids " +
                    std::to_string(p.id_percepcion_ventas) + "/" +
                    std::to_string(p.id_percepcion_ventas_alicuota));
  }
  return texto;
}

// The setup comes in the ERP's order, in both demo companies; an address of another customer,
// or a customer without perceptions, has none.
TEST_F(PercepcionesTest, SetupOfTheDeliveryAddress) {
  struct Caso {
    const char* cliente;
    int64_t direccion;
    std::vector<std::string> filas;
  };
  // The last three cases cover a customer without perceptions and two addresses paired with a
  // different customer's code; the query needs both the customer and the address to match.
  const std::vector<Caso> casos = {
      {"800101",
       800101,
       {"IB IBBA base 1 alicuota 1 3% min 1000/10 ids 1/1",
        "IB IBCF base 3 alicuota 1 2% min 500/0 ids 2/2"}},
      {"800104",
       800104,
       {"IB IBBA base 1 alicuota 1 3% min 1000/10 ids 1/1",
        "OT PMUN base 5 alicuota 1 1% min 0/0 ids 3/3"}},
      {"800102", 800102, {}},
      {"800102", 800101, {}},
      {"800101", 800104, {}},
  };
  for (const char* base : {erpgen::kDemoCompanyDatabase, erpgen::kDemoSecondDatabase}) {
    Conectar(base);
    for (const Caso& caso : casos) {
      SCOPED_TRACE(std::string(base) + " " + caso.cliente + " " + std::to_string(caso.direccion));
      EXPECT_EQ(Texto(LeerPercepciones(conn_, caso.cliente, caso.direccion)), caso.filas);
    }
  }
}

TEST_F(PercepcionesTest, ClassesOfTheArticle) {
  Conectar(erpgen::kDemoCompanyDatabase);
  const std::vector<PercepcionCliente> setup = LeerPercepciones(conn_, "800104", 800104);
  // Customer 800104's setup comes as IB first, then OT, so setup[0] counts the IIBB classes and
  // setup[1] the municipal ones.
  ASSERT_EQ(setup.size(), 2u);
  struct Caso {
    const char* articulo;
    int iibb, municipal;
  };
  // An unknown article and a code holding a quote and a comment marker both count 0.
  for (const Caso& caso : std::vector<Caso>{{"800101", 1, 1},
                                            {"800103", 0, 0},
                                            {"800106", 1, 0},
                                            {"no existe", 0, 0},
                                            {"O'Hara; --", 0, 0}}) {
    SCOPED_TRACE(caso.articulo);
    EXPECT_EQ(ContarClasesPercepcion(conn_, caso.articulo, setup[0]), caso.iibb);
    EXPECT_EQ(ContarClasesPercepcion(conn_, caso.articulo, setup[1]), caso.municipal);
  }
}

// A failing read raises; it never passes for "no perceptions".
TEST_F(PercepcionesTest, FailingReadsRaise) {
  Conectar(erpgen::kDemoCompanyDatabase);
  conn_.Conexion().BeginTransaction();  // the suite's company stays whole
  conn_.Ejecutar("drop table gva144");
  EXPECT_THROW(LeerPercepciones(conn_, "800101", 800101), std::exception);
  // Each drop removes the table that its read needs: gva144 for the setup and sta96 for the
  // classes.
  conn_.Ejecutar("drop table sta96");
  EXPECT_THROW(ContarClasesPercepcion(conn_, "800101", PercepcionCliente{}), std::exception);
  conn_.Conexion().Rollback();
}

}  // namespace
}  // namespace mg
