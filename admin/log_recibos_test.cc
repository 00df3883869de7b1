#include "admin/log_recibos.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <QTableView>

#include "admin/admin_test_home.h"
#include "posting/posting_log.h"
#include "tools/devicesim/receipt_parts.h"

namespace mg::gui {
namespace {

devicesim::ReciboSimulado Recibo(const std::string& uuid, const std::string& n_comp) {
  devicesim::ReciboSimulado r;
  r.uuid = uuid;
  r.cod_client = "800201";
  r.fecha = "15/05/2024";
  r.efectivo = "10";
  r.talonario = "40";
  r.n_comp = n_comp;
  r.imputaciones = {{"FAC", "A0000300800201", "05/05/2024"}};
  return r;
}

class LogRecibosTest : public ServerHomeTest {
 protected:
  static std::string Recibos() {
    return home_->FirstRow("select count(*) from gva12 where t_comp = 'REC'");
  }
  static void Grabar(TfrmLogREC& form, std::deque<bool> respuestas) {
    home_->dialogs().answers = std::move(respuestas);
    form.Grabar();
    form.Esperar();
  }
};

// A receipt that repeats a posted number is quarantined (a failed receipt upload leaves no log);
// the operator loads it from the quarantined uploads, types another number and posts it.
TEST_F(LogRecibosTest, QuarantinedReceiptPostsWithTheEditedNumber) {
  auto device = AdminTestHome::Device("visor-rec", "vrec1");
  std::string log;
  ASSERT_EQ(
      home_->UploadRecibo(devicesim::PartesRecibo(Recibo("vr-1", "X0000300000500")), device, &log),
      "RECIBO_OK");
  ASSERT_FALSE(log.empty());
  ASSERT_EQ(home_->UploadRecibo(devicesim::PartesRecibo(Recibo("vr-2", "X0000300000500")), device,
                                nullptr),
            "RECIBO_ERROR");
  const std::string antes = Recibos();

  TfrmLogREC form;
  bool opened = false;
  AnswerSelection("device_id", "visor-rec", &opened);
  form.LeerPendientes();
  ASSERT_TRUE(opened);
  EXPECT_TRUE(home_->dialogs().shown.empty());
  QAbstractItemModel* m = form.GrillaRecibos()->model();
  ASSERT_EQ(m->rowCount(), 1);
  QStringList titulos;
  for (int c = 0; c < m->columnCount(); ++c)
    titulos << m->headerData(c, Qt::Horizontal).toString();
  EXPECT_EQ(titulos, (QStringList{"Cliente", "Vendedor", "Fecha", "Talonario", "Tipo", "Número",
                                  "Efectivo", "Cheque"}));
  EXPECT_EQ(m->index(0, 2).data().toString(), "15/05/2024");
  EXPECT_EQ(m->index(0, 6).data().toString().right(3).mid(1), "00");  // two decimals
  EXPECT_EQ(form.GrillaImputaciones()->model()->rowCount(), 1);
  // Only the series and the number can be edited, and look so; no row can be added.
  for (int c = 0; c < m->columnCount(); ++c) {
    bool editable = m->flags(m->index(0, c)) & Qt::ItemIsEditable;
    EXPECT_EQ(editable, c == 3 || c == 5) << c;
    EXPECT_EQ(m->index(0, c).data(Qt::BackgroundRole).isValid(), editable) << c;
  }
  EXPECT_FALSE(m->insertRows(0, 1));
  EXPECT_EQ(m->rowCount(), 1);
  for (const char* malo : {"-1", "abc", "1.5", ""})
    EXPECT_FALSE(m->setData(m->index(0, 3), malo)) << malo;
  EXPECT_EQ(m->index(0, 3).data().toString(), "40");
  ASSERT_TRUE(m->setData(m->index(0, 5), "X0000300000501"));
  AdminTestHome::Shot(form, "log_recibos.png");

  Grabar(form, {true});
  EXPECT_EQ(home_->dialogs().shown.size(), 1u);  // one question: nothing was posted from a log
  EXPECT_EQ(m->rowCount(), 0) << form.Mensajes()->toPlainText().toStdString();
  EXPECT_EQ(std::stoi(Recibos()), std::stoi(antes) + 1);
  EXPECT_EQ(home_->FirstRow("select count(*) from gva12 where t_comp = 'REC' and n_comp = "
                            "'X0000300000501'"),
            "1");

  // The log of the first receipt: already posted from that device, so nothing is posted.
  home_->dialogs().shown.clear();
  form.CargarArchivo(QString::fromStdString(log));
  ASSERT_EQ(m->rowCount(), 1);
  Grabar(form, {true, true});
  EXPECT_TRUE(
      form.Mensajes()->toPlainText().contains("Recibo ya grabado, no se graba de nuevo: vr-1"));
  EXPECT_EQ(home_->dialogs().shown.size(), 1u);
  EXPECT_EQ(std::stoi(Recibos()), std::stoi(antes) + 1);
}

// A receipt log the record does not know is asked about twice; its failing posting warns with the
// posting's own line and commits nothing.
TEST_F(LogRecibosTest, FailingReceiptWarnsAndCommitsNothing) {
  CabeceraLog c;
  c.sistema = "visor";
  c.version = "3.1.0 [40]";
  c.version_interna = 40;
  c.vendedor = "vrec9";
  c.device = "visor-rec-9";
  devicesim::ReciboSimulado recibo = Recibo("vr-9", "X0000300000900");
  recibo.cheque = "-1";  // a negative amount: the posting refuses the receipt
  std::string log =
      home_->WriteFile("log_recibos_malo.txt", TextoLogRecibos(c, devicesim::PartesRecibo(recibo)));
  const std::string antes = Recibos();
  TfrmLogREC form;
  form.CargarArchivo(QString::fromStdString(log));
  ASSERT_EQ(form.GrillaRecibos()->model()->rowCount(), 1);
  home_->dialogs().shown.clear();
  Grabar(form, {true, false});  // No to the second question: nothing runs
  ASSERT_EQ(home_->dialogs().shown.size(), 2u);
  EXPECT_EQ(home_->dialogs().shown[1].text,
            "Estos recibos ya fueron grabados al recibirse el LOG. ¿Graba igualmente?");
  EXPECT_EQ(form.GrillaRecibos()->model()->rowCount(), 1);

  home_->dialogs().shown.clear();
  Grabar(form, {true, true});
  ASSERT_EQ(home_->dialogs().shown.size(), 3u);
  const QString aviso = home_->dialogs().shown[2].text;
  EXPECT_TRUE(aviso.startsWith("Error: ")) << aviso.toStdString();
  EXPECT_TRUE(aviso.endsWith(" | Sub: ClaseTGComprobante.GrabarRecibos")) << aviso.toStdString();
  EXPECT_EQ(Recibos(), antes);
  EXPECT_EQ(form.GrillaRecibos()->model()->rowCount(), 1);  // the view stays loaded
}

}  // namespace
}  // namespace mg::gui
