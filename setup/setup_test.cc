/*
 * Drives the installation wizard against a demo SQLite home. SetupTest points the registry and ERP
 * key files at a temporary folder, builds the demo data and an installation folder with an old
 * config.ini, and installs scripted dialogs so every message is recorded rather than shown. The
 * tests click the form's buttons, read its combo boxes and compare the written config.ini line by
 * line. BrowserDePrueba answers UDP requests on a local port, so the tests can check that the
 * server list fills without blocking the window.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCheckBox>
#include <QComboBox>
#include <QHostAddress>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QUdpSocket>
#include <filesystem>
#include <fstream>
#include <memory>

#include "common/db/modulo_db.h"
#include "common/home.h"
#include "common/scramble.h"
#include "gui/widgets/conexion_form.h"
#include "gui/widgets/operator_dialogs.h"
#include "setup/setup_form.h"
#include "tools/erpgen/init_demo.h"

namespace mg::setup {
namespace {

namespace fs = std::filesystem;

// Reads the file line by line; a missing file gives an empty vector.
std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// A demo home (both dictionary layouts, the demo company) and an installation folder with mixed
// case, its old config.ini holding a PDA section.
class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mg_setup_test_XXXXXX";
    // mkdtemp replaces the X characters of tmpl with a unique name and creates that directory.
    folder_ = mkdtemp(tmpl);
    // The overwrite flag 1 replaces any existing value, so the registry and key files the code
    // uses lie inside the test's own folder.
    setenv("MOBILEGATE_REGISTRY", (folder_ + "/registry.ini").c_str(), 1);
    setenv("MOBILEGATE_ERP_KEYS", (folder_ + "/erp-keys.ini").c_str(), 1);
    erpgen::InitDemo(folder_ + "/demo", 0, true);
    install_ = folder_ + "/Programas/MobileGate";
    fs::create_directories(install_);
    std::ofstream(install_ + "/config.ini") << "[PDA]\nDelay=5\nAppMinimized=1\n";
    dialogs_ = std::make_shared<gui::ScriptedOperatorDialogs>();
    gui::SetDialogs(dialogs_);
  }
  void TearDown() override {
    // Clears the global dialogs, the open module databases and the home folder before the folder
    // is removed, so the next test starts from scratch.
    gui::SetDialogs(nullptr);
    CerrarBasesModulo();
    SetHomeFolder("");
    unsetenv("MOBILEGATE_REGISTRY");
    unsetenv("MOBILEGATE_ERP_KEYS");
    fs::remove_all(folder_);
  }
  std::string Server() const { return "sqlite:" + folder_ + "/demo/data"; }

  std::string folder_;
  std::string install_;
  std::shared_ptr<gui::ScriptedOperatorDialogs> dialogs_;
};

TEST_F(SetupTest, ConnectsListsDictionariesAndCompaniesAndWritesTheServersFile) {
  TfrmMain form(QString::fromStdString(install_));
  EXPECT_EQ(form.windowTitle(), "Configuración Inicial");
  EXPECT_EQ(form.minimumSize(), form.maximumSize());  // fixed size
  gui::TConexionForm* f = form.Form();
  EXPECT_EQ(f->edUser()->text(), "sa");
  EXPECT_EQ(f->edPWD()->echoMode(), QLineEdit::Password);
  EXPECT_EQ(f->ServersList()->toolTip(), "SQL Servers list");

  // No dictionary yet: "&Siguiente >" does nothing.
  f->btnNext()->click();
  // The old file has three lines, so a longer file would mean Siguiente wrote without a
  // dictionary.
  EXPECT_FALSE(fs::exists(install_ + "/config.ini") && Lines(install_ + "/config.ini").size() > 3);

  f->ServersList()->setEditText(QString::fromStdString(Server()));
  f->edPWD()->setText("clave; con {llaves}");
  f->btnConn()->click();
  ASSERT_EQ(dialogs_->shown.size(), 1u);
  EXPECT_EQ(dialogs_->shown[0].text, "Conexión Correcta");
  EXPECT_TRUE(f->btnConn()->isEnabled());
  ASSERT_EQ(f->cboDiccionario()->count(), 2);
  EXPECT_EQ(f->cboDiccionario()->itemText(0), "diccionario");
  EXPECT_EQ(f->cboDiccionario()->itemText(1), "diccionario_ant");
  EXPECT_EQ(f->cboDiccionario()->currentText(), "diccionario");
  f->btnConn()->click();  // again: the list is not filled twice
  EXPECT_EQ(f->cboDiccionario()->count(), 2);
  EXPECT_EQ(dialogs_->shown.size(), 2u);

  f->edUsuario()->setText("admin");
  f->edPWDUsuario()->setText("secreta");
  f->LlenarEmpresas();
  ASSERT_EQ(f->cboEmpresa()->count(), 2);
  f->cboEmpresa()->setCurrentIndex(0);
  EXPECT_EQ(f->cboEmpresa()->currentText(), "Distribuidora Demo");
  EXPECT_EQ(f->edBase()->text(), "empresa_demo");
  // The company list depends on the ERP user: admin sees two companies, ventas only one.
  f->edUsuario()->setText("ventas");
  f->LlenarEmpresas();
  EXPECT_EQ(f->cboEmpresa()->count(), 1);
  EXPECT_EQ(f->cboEmpresa()->currentText(), "Distribuidora Demo");

  f->btnNext()->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  std::vector<std::string> lines = Lines(install_ + "/config.ini");
  // The old [PDA] section is not kept, because the file is written anew with 19 lines.
  ASSERT_EQ(lines.size(), 19u);
  // lines[1] carries the creation timestamp, so it is taken from the file itself and only its
  // prefix is checked below.
  const std::vector<std::string> expected = {"; Archivo de Configuración",
                                             lines[1],
                                             ";  NOTA: No modifique este archivo en forma manual",
                                             "",
                                             "[sqlserver]",
                                             "Servername = " + Server(),
                                             "UserName = sa",
                                             "Password = " + Cifrar("clave; con {llaves}"),
                                             "NTConn = 0",
                                             "",
                                             "[Tango]",
                                             "DiccionarioTango = diccionario",
                                             "EmpresaTango = Distribuidora Demo",
                                             "DatabaseTango = empresa_demo",
                                             "UsuarioTango = ventas",
                                             "PWD = " + Cifrar("secreta"),
                                             "IDProceso = 1000",
                                             "Login = 1",
                                             "VerboseMode = 0"};
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(lines[1].rfind(";  Fecha Creación: ", 0), 0u);
}

TEST_F(SetupTest, FailuresShowErrorAndChangeNothing) {
  TfrmMain form(QString::fromStdString(folder_ + "/no/existe"));
  gui::TConexionForm* f = form.Form();
  // A SQLite path with no database makes the connection fail with an error dialog and leaves no
  // dictionaries.
  f->ServersList()->setEditText(QString::fromStdString("sqlite:" + folder_ + "/sin_servidor"));
  f->btnConn()->click();
  ASSERT_EQ(dialogs_->shown.size(), 1u);
  EXPECT_TRUE(dialogs_->shown[0].text.startsWith("Error: "));
  EXPECT_EQ(f->cboDiccionario()->count(), 0);

  f->ServersList()->setEditText(QString::fromStdString(Server()));
  f->btnConn()->click();
  ASSERT_EQ(f->cboDiccionario()->count(), 2);
  // The form is shown so that the isVisible check below means something: the failed write must not
  // close it.
  form.show();
  f->btnNext()->click();  // the folder does not exist: the file cannot be created
  // The second dialog comes from the successful connection, and the third is the write error.
  ASSERT_EQ(dialogs_->shown.size(), 3u);
  EXPECT_TRUE(dialogs_->shown[2].text.startsWith("Error:"));
  EXPECT_TRUE(form.isVisible());
  EXPECT_NE(form.result(), QDialog::Accepted);
}

// A SQL Server Browser on 127.0.0.1 (a port the system chooses) run by the event loop: it answers
// every request with `answers`, after `demora` milliseconds.
class BrowserDePrueba : public QObject {
 public:
  // Binding to port 0 lets the system pick a free port, which port() reads back. Each request is
  // recorded, and after demora milliseconds every answer is sent back in order to the sender's
  // address and port, on the same event loop as the form.
  BrowserDePrueba(QList<QByteArray> answers, int demora) : answers_(std::move(answers)) {
    socket_.bind(QHostAddress::LocalHost, 0);
    connect(&socket_, &QUdpSocket::readyRead, this, [this, demora] {
      while (socket_.hasPendingDatagrams()) {
        QHostAddress from;
        quint16 port = 0;
        // The buffer is sized to the pending datagram, so each datagram is read whole.
        QByteArray request(static_cast<int>(socket_.pendingDatagramSize()), '\0');
        socket_.readDatagram(request.data(), request.size(), &from, &port);
        requests_ << request;
        QTimer::singleShot(demora, this, [this, from, port] {
          for (const QByteArray& answer : answers_)
            socket_.writeDatagram(answer, from, port);
        });
      }
    });
  }
  quint16 port() const { return socket_.localPort(); }
  const QList<QByteArray>& requests() const { return requests_; }

 private:
  QUdpSocket socket_;
  QList<QByteArray> answers_;
  QList<QByteArray> requests_;
};

// Frames an answer as a leading 0x05 byte, then the data length as two bytes low first, then the
// data; for example, 300 bytes of data give the length bytes 0x2C, 0x01.
QByteArray Answer(const QByteArray& data) {
  QByteArray d("\x05");
  d += static_cast<char>(data.size() & 0xFF);
  d += static_cast<char>(data.size() >> 8);
  return d + data;
}

TEST_F(SetupTest, ServerListFillsFromTheBrowserWithoutBlockingTheWindow) {
  // One datagram is not framed at all, and one instance name contains a backslash: neither may add
  // an item, and the MSSQLSERVER instance is listed as the bare host name.
  BrowserDePrueba browser({"garbage",
                           Answer("ServerName;SRV01;InstanceName;AXSQLEXPRESS;tcp;49170;;"
                                  "ServerName;SRV01;InstanceName;MSSQLSERVER;tcp;1433;;"),
                           Answer("ServerName;SRV01;InstanceName;AX\\BAD;;")},
                          150);
  TfrmMain form(QString::fromStdString(install_));
  gui::TConexionForm* f = form.Form();
  f->SetBusquedaServidores({false, "", browser.port(), std::chrono::milliseconds(3000)});
  f->ServersList()->setEditText("localhost\\TYPED");
  QSignalSpy listos(f, &gui::TConexionForm::ServidoresListos);
  f->ServersList()->showPopup();  // opening the list starts the search
  // The answer comes later: meanwhile the window goes on (the browser itself runs on this loop).
  EXPECT_TRUE(f->BuscandoServidores());
  EXPECT_EQ(f->ServersList()->count(), 0);
  f->ServersList()->showPopup();  // a second opening does not start another search
  // wait runs the event loop, which lets the browser receive the request and send its delayed
  // answers.
  ASSERT_TRUE(listos.wait(5000));
  EXPECT_FALSE(f->BuscandoServidores());
  EXPECT_EQ(browser.requests(), QList<QByteArray>{QByteArray("\x03")});  // the typed host, once
  QStringList items;
  for (int i = 0; i < f->ServersList()->count(); ++i)
    items << f->ServersList()->itemText(i);
  EXPECT_EQ(items, (QStringList{"SRV01", "SRV01\\AXSQLEXPRESS"}));
  // Filling the list keeps the text the operator typed.
  EXPECT_EQ(f->ServersList()->currentText(), "localhost\\TYPED");
  f->ServersList()->hidePopup();
}

}  // namespace
}  // namespace mg::setup
