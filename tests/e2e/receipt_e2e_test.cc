// Receipts sent by a device to the real headless server on the demo company: the answer, the ERP
// rows the receipt left (applications, due dates, header, treasury lines, balances) and the
// receipt log.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "common/db/connection.h"
#include "common/decimal.h"
#include "tests/e2e/demo_server_test.h"
#include "tests/e2e/e2e_support.h"
#include "tools/devicesim/receipt_parts.h"
#include "tools/erpgen/init_demo.h"

namespace mg::e2e {
namespace {

namespace fs = std::filesystem;

// The demo's fixed invoice A0000300800201 falls due on 05/05/2024 (60.00) and on 04/06/2024
// (70.00).
class ReceiptE2eTest : public DemoServerTest {
 protected:
  // Sends one receipt intake as a device does; the answer line, or "" when none came.
  static std::string Send(const devicesim::ReciboSimulado& recibo, const std::string& device) {
    auto client = ConnectDevice(port_);
    if (!client)
      return "";
    devicesim::Request request = NewRequest("GRABAR_RECIBO");
    request.usuario = "01";
    request.device_id = device;
    if (!client->Send(request) || client->ReadFrame() != "DATOS_RECIBO")
      return "";
    for (const std::string& part : devicesim::PartesRecibo(recibo)) {
      if (!client->SendCipherFrame(part))
        return "";
    }
    return client->ReadFrame().value_or("");
  }

  static std::vector<std::string> Rows(const std::string& sql) {
    db::ConnectionParams params;
    params.server = "sqlite:" + *home_ + "/data";
    params.database = erpgen::kDemoCompanyDatabase;
    auto conn = db::CreateConnection(params);
    conn->Open();
    std::vector<std::string> rows;
    auto data = conn->Query(sql);
    for (data->First(); !data->Eof(); data->Next()) {
      std::string row;
      for (size_t i = 0; i < data->FieldCount(); ++i)
        row += (i ? "|" : "") + data->Value(i).ToText();
      rows.push_back(row);
    }
    return rows;
  }

  static size_t ReceiptLogs() {
    size_t n = 0;
    for (const auto& entry : fs::directory_iterator(*home_ + "/log"))
      n += entry.path().filename().string().starts_with("log_recibos_");
    return n;
  }

  static devicesim::ReciboSimulado Recibo(const std::string& uuid) {
    devicesim::ReciboSimulado r;
    r.uuid = uuid;
    r.cod_client = "800201";
    r.fecha = "15/05/2024";
    return r;
  }
};

TEST_F(ReceiptE2eTest, CashAndChequeSettleTheFirstDueDateAndPartOfTheSecond) {
  const std::string nuevos = " from gva12 where t_comp = 'REC' and cod_client = '800201'";
  devicesim::ReciboSimulado recibo = Recibo("e2e-1");
  recibo.efectivo = "80";
  recibo.cheque = "20";
  recibo.imputaciones = {{"FAC", "A0000300800201", "05/05/2024"},
                         {"FAC", "A0000300800201", "04/06/2024"}};
  const auto cuentas =
      Rows("select cod_cta, saldo_act from sba01 where cod_cta in (1, 2, 10) order by cod_cta");
  EXPECT_EQ(Send(recibo, "dev-e2e"), "RECIBO_OK");
  EXPECT_EQ(Rows("select fecha_vto, import_can from gva07 where n_comp = 'A0000300800201' order "
                 "by fecha_vto"),
            (std::vector<std::string>{"2024-05-05 00:00:00|60", "2024-06-04 00:00:00|40"}));
  EXPECT_EQ(Rows("select estado_vto from gva46 where n_comp = 'A0000300800201' order by fecha_vto"),
            (std::vector<std::string>{"PAG", "PEN"}));
  EXPECT_EQ(Rows("select estado, importe, talonario" + nuevos),
            (std::vector<std::string>{"IMP|100|40"}));
  EXPECT_EQ(Rows("select d_h, cod_cta, renglon, monto from sba05 where n_comp in (select n_comp" +
                 nuevos + ") order by d_h, renglon"),
            (std::vector<std::string>{"D|1|1|80", "D|2|2|20", "H|10|0|100"}));
  EXPECT_EQ(Rows("select saldo_cc from gva14 where cod_client = '800201'"),
            (std::vector<std::string>{"130"}));
  EXPECT_EQ(ReceiptLogs(), 1u);
  // Treasury balances: +80 cash, +20 cheques, -100 on the customers' account.
  const auto despues =
      Rows("select cod_cta, saldo_act from sba01 where cod_cta in (1, 2, 10) order by cod_cta");
  ASSERT_EQ(despues.size(), 3u);
  const char* movido[] = {"80", "20", "-100"};
  for (size_t i = 0; i < 3; ++i) {
    auto saldo = [](const std::string& row) {
      return *Decimal::Parse(row.substr(row.find('|') + 1));
    };
    EXPECT_EQ(saldo(despues[i]) - saldo(cuentas[i]), *Decimal::Parse(movido[i])) << despues[i];
  }

  // The same upload again gets the stored answer and posts nothing.
  EXPECT_EQ(Send(recibo, "dev-e2e"), "RECIBO_OK");
  EXPECT_EQ(Rows("select count(*)" + nuevos), (std::vector<std::string>{"1"}));

  // A negative amount: refused whole, nothing posted, no log.
  const size_t logs = ReceiptLogs();
  devicesim::ReciboSimulado malo = Recibo("e2e-2");
  malo.efectivo = "10";
  malo.cheque = "-1";
  EXPECT_EQ(Send(malo, "dev-e2e"), "RECIBO_ERROR");
  EXPECT_EQ(Rows("select count(*)" + nuevos), (std::vector<std::string>{"1"}));
  EXPECT_EQ(ReceiptLogs(), logs);
}

// The device simulator's receipt from options: --pagar takes the customer's pending due dates
// from the account download and pays them, earliest first.
TEST_F(ReceiptE2eTest, DevicesimPaysTheCustomersPendingDueDates) {
  std::string output;
  EXPECT_EQ(RunProgram(DevicesimPath(),
                       {"--port", std::to_string(port_), "--usuario", "02", "--device-id",
                        "dev-e2e-sim", "recibo", "--cliente", "800202", "--efectivo", "45.50",
                        "--fecha", "15/05/2024", "--pagar", "si"},
                       &output),
            0)
      << output;
  EXPECT_NE(output.find("RECIBO_OK"), std::string::npos) << output;
  EXPECT_EQ(Rows("select estado_vto, (select estado from gva12 where gva12.n_comp = gva46.n_comp) "
                 "from gva46 where n_comp = 'B0000300800203'"),
            (std::vector<std::string>{"PAG|CAN"}));
  EXPECT_EQ(Rows("select estado, importe from gva12 where t_comp = 'REC' and cod_client = "
                 "'800202'"),
            (std::vector<std::string>{"IMP|45.5"}));
}

}  // namespace
}  // namespace mg::e2e
