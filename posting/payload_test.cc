/*
 * Tests for the upload validators, table-driven. Each case starts from a valid set of tables built
 * by the test_payloads helpers and applies one change. The tables are then rendered to XML and
 * parsed back into DataSets. The validator's error text, or nullopt, is compared with the expected
 * one. Upload holds the tables a case may change, and DropColumn and AddColumn keep every row
 * aligned with its column list. Check feeds the parsed tables to ValidarPedidos, and a last test
 * checks that ValidarPedidos leaves the caller's Pedidos cursor where it was.
 */
#include "posting/payload.h"

#include <gtest/gtest.h>

#include <functional>

#include "common/tables/serialization.h"
#include "posting/test_payloads.h"

namespace mg {
namespace {

using namespace testpayloads;

// When the XML cannot be read, this fails the current test with the parser's message. It still
// returns an empty DataSet, so the caller goes on and reports its own mismatch instead of
// crashing.
DataSet Parse(const std::string& xml) {
  std::string error;
  std::optional<DataSet> data = TryXmlToDataSet(xml, &error);
  EXPECT_TRUE(data) << error;
  return data ? std::move(*data) : DataSet();
}

// A valid order upload as tables, which each case changes.
struct Upload {
  std::vector<Col> pedidos_cols = PedidosCols();
  // Row numbers in the messages are 1-based, so pedidos[1] (A2) is "fila 2". A3 has no lines and
  // A1 has two.
  std::vector<Row> pedidos = {Pedido("A1"), Pedido("A2"), Pedido("A3")};
  std::vector<Col> renglones_cols = RenglonesCols();
  // Three lines by default, so a row pushed by a case is reported as "fila 4".
  std::vector<Row> renglones = {Renglon("A1", 1), Renglon("A1", 2), Renglon("A2", 1)};
  std::vector<Col> clientes_cols = ClientesCols();
  // A single customer row, whose columns the cases change by position.
  std::vector<Row> clientes = {Cliente("u1", "20-1")};
};

// Textos is always sent empty with its standard columns. The customers table goes by pointer;
// DoesNotMoveTheCursor passes nullptr there instead.
std::optional<std::string> Check(const Upload& u) {
  DataSet pedidos = Parse(Table(u.pedidos_cols, u.pedidos));
  DataSet renglones = Parse(Table(u.renglones_cols, u.renglones));
  DataSet textos = Parse(Table(TextosCols(), {}));
  DataSet clientes = Parse(Table(u.clientes_cols, u.clientes));
  return ValidarPedidos(pedidos, renglones, textos, &clientes);
}

// Removes the column and the same position from every row, so each row keeps the column count;
// only the first column with that title goes. When no column has the title the test fails, because
// a misspelled name would otherwise leave the case testing an unchanged upload.
void DropColumn(std::vector<Col>& cols, std::vector<Row>& rows, const std::string& name) {
  for (size_t i = 0; i < cols.size(); ++i) {
    if (cols[i].title == name) {
      cols.erase(cols.begin() + i);
      for (Row& r : rows)
        r.erase(r.begin() + i);
      return;
    }
  }
  FAIL() << name;
}

// Appends the column and gives each existing row the same value, so an optional column reaches all
// rows at once.
void AddColumn(std::vector<Col>& cols, std::vector<Row>& rows, Col col, const std::string& value) {
  cols.push_back(col);
  for (Row& r : rows)
    r.push_back(value);
}

// Each case changes its own fresh Upload, so no change leaks into the next case.
TEST(ValidarPedidosTest, RefusesWhatPostingCouldNotRead) {
  struct Case {
    std::string name;
    std::function<void(Upload&)> change;
    std::optional<std::string> error;
  };
  const std::vector<Case> cases = {
      {"valid upload", [](Upload&) {}, std::nullopt},
      {"missing required column",
       [](Upload& u) { DropColumn(u.renglones_cols, u.renglones, "precio"); },
       "Falta la columna Renglones.precio, fila 1"},
      {"text in a decimal column declared as text",
       [](Upload& u) {
         // Index 4 of the Renglones columns is precio, the column named in the expected message.
         // The added line is row 4 because three lines come before it.
         u.renglones_cols[4].type = "7";
         u.renglones.push_back(Renglon("A3", 1, "0100100", "1", "abc"));
       },
       "Valor no válido en Renglones.precio, fila 4: 'abc'"},
      {"numbers declared as text convert",
       [](Upload& u) {
         // No error is expected. With only the declared types changed, the default values of both
         // columns must still pass.
         u.renglones_cols[1].type = "7";
         u.renglones_cols[4].type = "7";
       },
       std::nullopt},
      {"impossible date in a text column",
       [](Upload& u) {
         // Index 5 of Pedidos is fecha_pedi, per the expected message. The text has a date's
         // shape, but the day does not exist in February, so it is refused.
         u.pedidos_cols[5].type = "7";
         u.pedidos[1][5] = "31/02/2026";
       },
       "Valor no válido en Pedidos.fecha_pedi, fila 2: '31/02/2026'"},
      {"empty identifier", [](Upload& u) { u.pedidos[1][2] = " "; },
       "Identificador vacío en Pedidos.nro_pedido, fila 2"},
      {"repeated identifier", [](Upload& u) { u.pedidos[2][2] = "A1"; },
       "Identificador repetido en Pedidos.nro_pedido, fila 3: 'A1'"},
      {"computed column sent by the device",
       [](Upload& u) {
         // This is one of the three columns EscribirImportesRenglones fills on the server; the
         // message shows its name upper-cased.
         AddColumn(u.renglones_cols, u.renglones, {"importe_con_impuestos", "9"}, "1");
       },
       "Columna no permitida en Renglones: IMPORTE_CON_IMPUESTOS"},
      {"occasional customer without its data", [](Upload& u) { u.pedidos[1][3] = "000000"; },
       "Falta la columna Pedidos.razon_soci, fila 2"},
      {"kit column without parent line",
       [](Upload& u) {
         // The kit column is added with an empty value, yet rengl_padr is still demanded at row 1,
         // so the column's presence alone triggers the check.
         AddColumn(u.renglones_cols, u.renglones, {"cod_articu_kit", "7"}, "");
       },
       "Falta la columna Renglones.rengl_padr, fila 1"},
      {"legend group: leyenda_1 brings the other four",
       [](Upload& u) {
         // LeerCabecera reads the whole legend group once leyenda_1 exists, so the validator
         // demands the group; leyenda_2 is the one reported.
         AddColumn(u.pedidos_cols, u.pedidos, {"leyenda_1", "7"}, "x");
       },
       "Falta la columna Pedidos.leyenda_2, fila 1"},
      {"new customer without tax number",
       [](Upload& u) { DropColumn(u.clientes_cols, u.clientes, "cuit"); },
       "Falta la columna ClientesNuevos.cuit, fila 1"},
      {"new customer without address needs no town",
       [](Upload& u) {
         // Column 5 is blanked before localidad is dropped, and the upload passes, so localidad is
         // only required while that column has a value.
         u.clientes[0][5] = "";
         DropColumn(u.clientes_cols, u.clientes, "localidad");
       },
       std::nullopt},
      {"changed customer needs its two columns", [](Upload& u) { u.clientes[0][2] = "M"; },
       "Falta la columna ClientesNuevos.telefono_2, fila 1"},
      {"bad boolean",
       [](Upload& u) {
         // A text that is no boolean is refused, and the value is quoted in the message.
         AddColumn(u.pedidos_cols, u.pedidos, {"comp_stk", "7"}, "quizás");
       },
       "Valor no válido en Pedidos.comp_stk, fila 1: 'quizás'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Upload upload;
    c.change(upload);
    // Whole optionals are compared, so a case fails on an unexpected error for a valid upload as
    // well as on a different message.
    EXPECT_EQ(Check(upload), c.error);
  }
}

TEST(ValidarRecibosTest, RefusesWhatPostingCouldNotRead) {
  struct Case {
    std::string name;
    std::vector<Col> cols;
    std::vector<Row> rows;
    std::optional<std::string> error;
  };
  // t_comp becomes the last column, so the row built for it must append its value last.
  std::vector<Col> with_series = RecibosCols();
  with_series.push_back({"t_comp", "7"});
  const std::vector<Case> cases = {
      {"valid", RecibosCols(), {Recibo("r1"), Recibo("r2")}, std::nullopt},
      {"repeated uuid",
       RecibosCols(),
       {Recibo("r1"), Recibo("r1")},
       "Identificador repetido en Recibos.uuid, fila 2: 'r1'"},
      {"t_comp brings talonario",
       with_series,
       {[] {
         // REC is given for t_comp, but there is no talonario column, which is the column the
         // expected message names.
         Row r = Recibo("r1");
         r.push_back("REC");
         return r;
       }()},
       "Falta la columna Recibos.talonario, fila 1"},
      {"bad amount",
       RecibosCols(),
       {Recibo("r1", "010001", "12/12/2026", "1,2,3")},
       "Valor no válido en Recibos.efectivo, fila 1: '1,2,3'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Col> cols = c.cols;
    // Only this case retypes index 5 (efectivo, per its message), so its value goes to the amount
    // check as it was typed.
    if (c.name == "bad amount")
      cols[5].type = "7";
    DataSet recibos = Parse(Table(cols, c.rows));
    // Every case shares the same Imputaciones table, with a single row for receipt r1.
    DataSet imputaciones = Parse(Table(ImputacionesCols(), {{"r1", "FAC", "A0001", "01/12/2026"}}));
    EXPECT_EQ(ValidarRecibos(recibos, imputaciones), c.error);
  }
}

// The cursor is moved to the second order before validating. RecNo is 1-based, so it must still
// read 2 afterwards. Passing nullptr for the customers table is also accepted.
TEST(ValidarPedidosTest, DoesNotMoveTheCursor) {
  DataSet pedidos = Parse(Table(PedidosCols(), {Pedido("A1"), Pedido("A2")}));
  DataSet renglones = Parse(Table(RenglonesCols(), {Renglon("A1", 1)}));
  DataSet textos = Parse(Table(TextosCols(), {}));
  pedidos.Next();
  ASSERT_EQ(ValidarPedidos(pedidos, renglones, textos, nullptr), std::nullopt);
  EXPECT_EQ(pedidos.RecNo(), 2u);
}

}  // namespace
}  // namespace mg
