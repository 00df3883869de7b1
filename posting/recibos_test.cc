// Receipt intakes posted on a copy of a small demo company: each scenario gives the receipts and
// applications a device sends, the intake's result and what the ERP tables hold afterwards.
#include "posting/recibos.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/config.h"
#include "common/series_codec.h"
#include "posting/test_payloads.h"
#include "posting/tzr_comprobante.h"
#include "tools/erpgen/test_company.h"

namespace mg {
namespace {

using testpayloads::Col;
using testpayloads::Row;
using testpayloads::Table;
using Rows = std::vector<std::string>;

// The fixed example invoices of the demo (customers 8002xx), dated around 15 May 2024.
constexpr const char* kFactura = "A0000300800201";      // due 05/05/2024 60.00, 04/06/2024 70.00
constexpr const char* kFactura2 = "A0000300800202";     // due 25/05/2024 100.00
// Belongs to customer 800202, so a receipt of 800201 naming it finds no pending due date, because
// the lookup filters on the customer.
constexpr const char* kOtraFactura = "B0000300800203";  // customer 800202, 30/05/2024 45.50

// Built once per process and shared by every test; Reset copies its "empresa" database afresh.
erpgen::TestCompany& Company() {
  static erpgen::TestCompany company;
  return company;
}

// The defaults give a receipt of no money for customer 800201 dated 15/05/2024; cases set only the
// fields they vary.
struct Recibo {
  std::string uuid;
  std::string efectivo = "0", cheque = "0", fondo1 = "0", fondo2 = "0";
  std::string cliente = "800201";
  std::string fecha = "15/05/2024";
  std::string talonario = "", n_comp = "";  // sent only when some receipt has them (t_comp column)
  std::string observacion = "", leyenda_1 = "";
};

// The member order lets {"r1", kFactura, "05/05/2024"} fill uuid, number and due date, with type
// FAC.
struct Imputacion {
  std::string uuid, n_comp, fecha_vto;
  std::string t_comp = "FAC";
};

// Numbering columns are sent for every receipt once any receipt has a series, and one without gets
// "0". Since the t_comp column is then present, the intake reads numbers for all of them.
std::string RecibosXml(const std::vector<Recibo>& recibos) {
  bool numerados = false;
  for (const Recibo& r : recibos)
    numerados = numerados || !r.talonario.empty();
  std::vector<Col> cols = {{"uuid", "7"},     {"cod_client", "7"},    {"cod_vended", "7"},
                           {"fecha", "4"},    {"observacion", "7"},   {"efectivo", "9"},
                           {"cheque", "9"},   {"cuenta_fondo1", "9"}, {"cuenta_fondo2", "9"},
                           {"leyenda_1", "7"}};
  if (numerados) {
    cols.push_back({"t_comp", "7"});
    cols.push_back({"talonario", "2"});
    cols.push_back({"n_comp", "7"});
  }
  std::vector<Row> rows;
  for (const Recibo& r : recibos) {
    // The row order must match cols; the seller is always "01".
    Row row = {r.uuid,     r.cliente, "01",     r.fecha,  r.observacion,
               r.efectivo, r.cheque,  r.fondo1, r.fondo2, r.leyenda_1};
    if (numerados) {
      row.push_back("REC");
      row.push_back(r.talonario.empty() ? "0" : r.talonario);
      row.push_back(r.n_comp);
    }
    rows.push_back(row);
  }
  return Table(cols, rows);
}

std::string ImputacionesXml(const std::vector<Imputacion>& imputaciones) {
  std::vector<Row> rows;
  for (const Imputacion& i : imputaciones)
    rows.push_back({i.uuid, i.t_comp, i.n_comp, i.fecha_vto});
  return Table({{"uuid", "7"}, {"t_comp", "7"}, {"n_comp", "7"}, {"fecha_vto", "4"}}, rows);
}

class RecibosTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  // A fresh copy of the company with the server's parameters.
  void Reset() {
    // The test's own connection is dropped before the copy replaces the database, then reopened on
    // the fresh copy.
    conn_.reset();
    Company().Copy("empresa");
    conn_ = Company().Connect("empresa");
    // The server's parameters as the demo sets them: cash on account 1, cheques on 2, further
    // accounts 3 and 4, receipts in series 40.
    conn_->Ejecutar(
        "create table ZRPm_Param (id int, talonario_recibo int, cuenta_efectivo float, "
        "cuenta_cheque float, cuenta_fondo1 float, cuenta_fondo2 float)");
    // One parameter row: series 40, and accounts 1 to 4 for cash, cheque and the two further
    // amounts.
    conn_->Ejecutar("insert into ZRPm_Param values (1, 40, 1, 2, 3, 4)");
    conn_->Ejecutar("create table ZRPm_Vendedor (cod_vended varchar(10))");
    UpdateCurrentConfig([](Config& c) { c.Tesoreria = true; });
  }
  void TearDown() override {
    // The configuration is process-wide and cases switch treasury off, so it is restored after
    // each test.
    UpdateCurrentConfig([](Config& c) { c.Tesoreria = true; });
  }

  // Runs one intake as the request handler does; the log lines are kept.
  bool Post(const std::vector<Recibo>& recibos, const std::vector<Imputacion>& imputaciones) {
    // Each intake gets its own connection to the copy through the factory; every text told is
    // appended to log_, and the forced flag is ignored.
    TZRComprobante comprobante(
        [] {
          auto c = std::make_unique<TZRConn>();
          c->Servidor = Company().Servidor();
          c->BaseDatos = "empresa";
          return c;
        },
        [this](const std::string& text, bool) { log_.push_back(text); });
    return comprobante.ProcesarRecibos(RecibosXml(recibos), ImputacionesXml(imputaciones));
  }

  // Each row's values are joined by "|", the form the Efecto strings are written in.
  Rows Query(const std::string& sql) {
    Rows rows;
    auto data = conn_->AbrirConsulta(sql);
    for (data->First(); !data->Eof(); data->Next()) {
      std::string row;
      for (size_t i = 0; i < data->FieldCount(); ++i)
        row += (i ? "|" : "") + data->Value(i).ToText();
      rows.push_back(row);
    }
    return rows;
  }
  std::string One(const std::string& sql) {
    Rows rows = Query(sql);
    // Returns the first row only, or "" when there is none.
    return rows.empty() ? "" : rows[0];
  }
  bool Logged(const std::string& text) const {
    for (const std::string& line : log_) {
      // Substring match, so "Recibo Grabado" also matches a line carrying a number.
      if (line.find(text) != std::string::npos)
        return true;
    }
    return false;
  }

  std::unique_ptr<TZRConn> conn_;
  std::vector<std::string> log_;
};

// What one intake left: applications, due dates, the invoice, receipts, lines, balances.
struct Efecto {
  Rows aplicaciones;    // "due date|applied" of kFactura
  Rows vencimientos;    // estado_vto of kFactura's due dates in date order
  std::string factura;  // estado of kFactura
  Rows recibos;         // "estado|importe|talonario" of the new receipts
  Rows lineas;          // "d_h|cod_cta|renglon|monto" of the new treasury lines
  std::string saldo;    // saldo_cc of customer 800201
};

TEST_F(RecibosTest, PostsTheReceiptsOfAnIntake) {
  struct Caso {
    const char* name;
    std::vector<Recibo> recibos;
    std::vector<Imputacion> imputaciones;
    const char* prep;  // statement run before the intake, or null
    bool tesoreria;
    bool ok;
    Efecto efecto;
    const char* mensaje;  // a log line that must appear
  };
  // v1 is kFactura's due date of 60.00, v2 its 70.00.
  const Imputacion v1{"r1", kFactura, "05/05/2024"}, v2{"r1", kFactura, "04/06/2024"};
  // Customer 800201 starts owing 230 (kFactura's 60 and 70 plus kFactura2's 100), so each saldo is
  // 230 less the receipt: 100 gives 130 and 150 gives 80. With 100 over v1 and v2 the due dates
  // take 60 and 40 and the receipt is IMP; 150 takes 60 and 70 and leaves 20, so it is CTA. Every
  // refused case expects the starting state back: no applications, 230 owed, no receipts and no
  // lines.
  const std::vector<Caso> casos = {
      {"cash and cheque over two due dates",
       {{.uuid = "r1", .efectivo = "80", .cheque = "20"}},
       {v1, v2},
       nullptr,
       true,
       true,
       {{"2024-05-05 00:00:00|60", "2024-06-04 00:00:00|40"},
        {"PAG", "PEN"},
        "PEN",
        {"IMP|100|40"},
        {"D|1|1|80", "D|2|2|20", "H|10|0|100"},
        "130"},
       "Recibo Grabado: X0000300"},
      {"more than both due dates: the invoice is paid, the rest on account",
       {{.uuid = "r1", .efectivo = "150"}},
       {v2, v1},
       nullptr,
       true,
       true,
       {{"2024-05-05 00:00:00|60", "2024-06-04 00:00:00|70"},
        {"PAG", "PAG"},
        "CAN",
        {"CTA|150|40"},
        {"D|1|1|150", "H|10|0|150"},
        "80"},
       "Recibo Grabado"},
      {"applications that match nothing: all on account",
       {{.uuid = "r1", .efectivo = "30"}},
       {{"r1", kOtraFactura, "30/05/2024"},
        {"r1", kFactura, "06/05/2024"},
        {"r9", kFactura, "05/05/2024"}},
       nullptr,
       true,
       true,
       {{}, {"PEN", "PEN"}, "PEN", {"CTA|30|40"}, {"D|1|1|30", "H|10|0|30"}, "200"},
       "Recibo Grabado"},
      {"receipts of no money: nothing posted",
       {{.uuid = "r1"}, {.uuid = "r2"}},
       {v1},
       nullptr,
       true,
       true,
       {{}, {"PEN", "PEN"}, "PEN", {}, {}, "230"},
       nullptr},
      {"the second of three refused: none is posted",
       {{.uuid = "r1", .efectivo = "60"},
        {.uuid = "r2", .efectivo = "5", .talonario = "20"},
        {.uuid = "r3", .efectivo = "5"}},
       {v1},
       nullptr,
       true,
       false,
       {{}, {"PEN", "PEN"}, "PEN", {}, {}, "230"},
       "Recibos no grabados: Error al leer Talonario TANGO: 20"},
      {"treasury off: no voucher",
       {{.uuid = "r1", .efectivo = "60"}},
       {v1},
       nullptr,
       false,
       true,
       {{"2024-05-05 00:00:00|60"}, {"PAG", "PEN"}, "PEN", {"IMP|60|40"}, {}, "170"},
       "Recibo Grabado"},
      {"cash and cheque on one account add up",
       {{.uuid = "r1", .efectivo = "80", .cheque = "20"}},
       {v1, v2},
       "update ZRPm_Param set cuenta_cheque = 1",
       true,
       true,
       {{"2024-05-05 00:00:00|60", "2024-06-04 00:00:00|40"},
        {"PAG", "PEN"},
        "PEN",
        {"IMP|100|40"},
        {"D|1|1|100", "H|10|0|100"},
        "130"},
       "Recibo Grabado"},
      {"a due date named twice is paid once",
       {{.uuid = "r1", .efectivo = "100"}},
       {v1, v1},
       nullptr,
       true,
       true,
       {{"2024-05-05 00:00:00|60"},
        {"PAG", "PEN"},
        "PEN",
        {"CTA|100|40"},
        {"D|1|1|100", "H|10|0|100"},
        "130"},
       "Recibo Grabado"},
      {"money on an account that is not set: refused",
       {{.uuid = "r1", .efectivo = "10", .fondo1 = "5"}},
       {v1},
       "update ZRPm_Param set cuenta_fondo1 = NULL",
       true,
       false,
       {{}, {"PEN", "PEN"}, "PEN", {}, {}, "230"},
       "Error Control Valores - Total Informado: 15 no coincide con Total Valores: 10 - "
       "Diferencia: 5"},
      {"no usual account on the voucher type",
       {{.uuid = "r1", .efectivo = "10"}},
       {v1},
       "update sba02 set cta_habitu = 0",
       true,
       false,
       {{}, {"PEN", "PEN"}, "PEN", {}, {}, "230"},
       "Error Cuenta Principal 0 no existe"},
      {"a negative amount refuses the intake before anything is written",
       {{.uuid = "r1", .efectivo = "100"}, {.uuid = "r2", .efectivo = "-5", .cheque = "10"}},
       {v1},
       nullptr,
       true,
       false,
       {{}, {"PEN", "PEN"}, "PEN", {}, {}, "230"},
       "Recibo r2: importe negativo en efectivo (-5)"},
      {"an unknown customer",
       {{.uuid = "r1", .efectivo = "10", .cliente = "7'7"}},
       {},
       nullptr,
       true,
       false,
       {{}, {"PEN", "PEN"}, "PEN", {}, {}, "230"},
       "Cliente inexistente: 7'7"},
      {"a due date already settled by someone else counts for nothing",
       {{.uuid = "r1", .efectivo = "60"}},
       {v1},
       "insert into gva07 (t_comp, n_comp, fecha_vto, t_comp_can, n_comp_can, import_can) values "
       "('FAC', 'A0000300800201', '20240505', 'REC', 'X0000399999999', 60)",
       true,
       true,
       {{}, {"PEN", "PEN"}, "PEN", {"CTA|60|40"}, {"D|1|1|60", "H|10|0|60"}, "170"},
       "Recibo Grabado"},
  };
  // Each case starts on a fresh copy, with its own prep statement and treasury setting applied
  // before the intake.
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.name);
    Reset();
    log_.clear();
    // Setting cuenta_cheque to 1 puts cash 80 and cheque 20 on one debit of 100. Setting
    // cuenta_fondo1 to NULL leaves fondo1's 5 on no account, and the engine refuses 15 against 10.
    if (c.prep)
      conn_->Ejecutar(c.prep);
    UpdateCurrentConfig([&](Config& cfg) { cfg.Tesoreria = c.tesoreria; });
    // Series 40's next number and the highest gva12 id are taken before the intake, to tell new
    // receipts apart and to see whether the series advanced.
    const std::string proximo = One("select proximo from gva43 where talonario = 40");
    const std::string nuevos =
        " from gva12 where t_comp = 'REC' and id_gva12 > " + One("select max(id_gva12) from gva12");
    // In "the second of three refused", r2 names series 20, which the engine fails to read. r1,
    // posted earlier in the same transaction, is rolled back too.
    EXPECT_EQ(Post(c.recibos, c.imputaciones), c.ok);
    const Efecto& e = c.efecto;
    // The prep row of the "already settled" case is applied by receipt X0000399999999 and is
    // excluded here, so only this intake's applications count.
    EXPECT_EQ(
        Query("select fecha_vto, import_can from gva07 where n_comp = '" + std::string(kFactura) +
              "' and t_comp_can = 'REC' and n_comp_can <> "
              "'X0000399999999' order by fecha_vto"),
        e.aplicaciones);
    EXPECT_EQ(Query("select estado_vto from gva46 where n_comp = '" + std::string(kFactura) +
                    "' order by fecha_vto"),
              e.vencimientos);
    EXPECT_EQ(One("select estado from gva12 where n_comp = '" + std::string(kFactura) + "'"),
              e.factura);
    EXPECT_EQ(Query("select estado, importe, talonario" + nuevos + " order by n_comp"), e.recibos);
    // Debits (D) carry each treasury account's amount, and one credit (H) on account 10 carries
    // the total; with treasury off no lines are expected.
    EXPECT_EQ(Query("select d_h, cod_cta, renglon, monto from sba05 where cod_comp = 'REC' and "
                    "n_comp in (select n_comp" +
                    nuevos + ") order by d_h, renglon"),
              e.lineas);
    EXPECT_EQ(One("select saldo_cc from gva14 where cod_client = '800201'"), e.saldo);
    // The series advances exactly when some receipt was created.
    EXPECT_EQ(One("select proximo from gva43 where talonario = 40") == proximo, e.recibos.empty());
    if (c.mensaje) {
      EXPECT_TRUE(Logged(c.mensaje)) << ::testing::PrintToString(log_);
    }
    // Numbers are told only after the commit, so a refused intake must log no posted receipt.
    if (!c.ok) {
      EXPECT_FALSE(Logged("Recibo Grabado")) << ::testing::PrintToString(log_);
    }
  }
}

// A number typed on the device is used where the series allows it, and refused when taken.
TEST_F(RecibosTest, NumbersReceiptsFromTheirSeries) {
  // Seventy characters, stored cut to 60 with a log line; observacion carries an apostrophe to
  // check it is stored as typed.
  const std::string leyenda(70, 'x');
  ASSERT_TRUE(
      Post({{.uuid = "r1",
             .efectivo = "10",
             .talonario = "40",
             .n_comp = "X0000300000777",
             .observacion = "D'Amico",
             .leyenda_1 = leyenda},
            {.uuid = "r2", .efectivo = "10", .talonario = "42", .n_comp = "X0004200000777"}},
           {}));
  // r1's typed number in series 40 is kept. r2's typed X0004200000777 in series 42 is not, and
  // that receipt gets 00000001 of its series instead.
  EXPECT_EQ(Query("select n_comp, talonario, estado, observac, len(leyenda_1) from gva12 where "
                  "t_comp = 'REC' and talonario in (40, 42) and cod_client = '800201' order by "
                  "n_comp"),
            (Rows{"X0000300000777|40|CTA|D'Amico|60", "X0004200000001|42|CTA||0"}));
  // The series' next number is one past the typed 777.
  EXPECT_EQ(DesencriptarNumero(One("select proximo from gva43 where talonario = 40")), 778);
  EXPECT_TRUE(Logged("Texto recortado a 60 caracteres en gva12.LEYENDA_1")) << log_.size();
  EXPECT_TRUE(Logged("Recibo Grabado: X0004200000001"));

  log_.clear();
  // A second intake typing the same number is refused, and neither the receipt count nor the
  // series moves.
  EXPECT_FALSE(
      Post({{.uuid = "r3", .efectivo = "10", .talonario = "40", .n_comp = "X0000300000777"}}, {}));
  EXPECT_TRUE(Logged("Ya existe el comprobante REC X0000300000777"));
  EXPECT_EQ(One("select count(*) from gva12 where t_comp = 'REC' and n_comp = 'X0000300000777'"),
            "1");
  EXPECT_EQ(DesencriptarNumero(One("select proximo from gva43 where talonario = 40")), 778);
}

// Devices paying one due date at the same time: never more than its amount is applied.
TEST_F(RecibosTest, ConcurrentReceiptsNeverPayADueDateTwice) {
  std::vector<std::thread> devices;
  // Uses int rather than bool, because std::vector<bool> packs its values into shared bits, so
  // threads each writing their own element could race.
  std::vector<int> ok(4);
  for (int i = 0; i < 4; ++i) {
    devices.emplace_back([this, i, &ok] {
      // Each device has its own intake object and connection, with no log sink.
      TZRComprobante comprobante(
          [] {
            auto c = std::make_unique<TZRConn>();
            c->Servidor = Company().Servidor();
            c->BaseDatos = "empresa";
            return c;
          },
          {});
      const std::string uuid = "c" + std::to_string(i);
      ok[i] = comprobante.ProcesarRecibos(RecibosXml({{.uuid = uuid, .efectivo = "50"}}),
                                          ImputacionesXml({{uuid, kFactura, "05/05/2024"}}));
    });
  }
  for (std::thread& t : devices)
    t.join();
  // All four intakes succeed, yet the 60 due date receives 60 in total over two applications, such
  // as 50 and then 10; the rest of the money stays on account.
  EXPECT_EQ(ok, (std::vector<int>{1, 1, 1, 1}));
  EXPECT_EQ(One("select sum(import_can), count(*) from gva07 where n_comp = '" +
                std::string(kFactura) + "' and fecha_vto = '20240505'"),
            "60|2");
  EXPECT_EQ(One("select estado_vto from gva46 where n_comp = '" + std::string(kFactura) +
                "' and fecha_vto = '20240505'"),
            "PAG");
  // All 200 received lowers the 230 owed to 30.
  EXPECT_EQ(One("select saldo_cc from gva14 where cod_client = '800201'"), "30");
}

}  // namespace
}  // namespace mg
