/*
 * Gives each GUI widget test a throwaway environment. A temporary folder serves as home, and
 * environment variables point the registry file and export folder into it. A SQLite company
 * database holds the gva43, gva24 and clientes tables. An observer records executed statements,
 * and operator dialogs are scripted. The destructor undoes these in reverse order, and
 * GuardarCaptura saves screenshots when MG_SHOT_DIR is set.
 */
#include "gui/widgets/widgets_test_db.h"

#include <stdlib.h>

#include <QApplication>
#include <QPixmap>
#include <QWidget>
#include <cstdlib>
#include <filesystem>

#include "common/db/modulo_db.h"
#include "common/home.h"

namespace mg::gui {

WidgetsTestDb::WidgetsTestDb() : dialogs_(std::make_shared<ScriptedOperatorDialogs>()) {
  char tmpl[] = "/tmp/mg_widgets_test_XXXXXX";
  // mkdtemp replaces the XXXXXX in tmpl with a unique name and creates the folder.
  folder_ = mkdtemp(tmpl);
  SetHomeFolder(folder_);
  // The final argument 1 overwrites any value already set.
  setenv("MOBILEGATE_REGISTRY", (folder_ + "/registry.ini").c_str(), 1);
  setenv("MG_EXPORT_DIR", (folder_ + "/excel").c_str(), 1);
  db::ConnectionParams p;
  p.server = "sqlite:" + folder_;
  p.database = "empresa";
  p.create_if_missing = true;
  auto c = db::CreateConnection(p);
  c->Open();
  c->Execute(
      "create table gva43 (talonario int, comprob varchar(3), tipo varchar(1), sucursal int, "
      "descrip varchar(30), edita_nro bit, destino varchar(10))");
  c->Execute(
      "insert into gva43 values (1, 'PED', 'A', 1, 'Pedidos casa central', 0, ''), "
      "(2, 'FAC', 'A', 1, 'Facturas A', 1, ''), (3, 'FAC', 'B', 1, 'Facturas B sin editar', 0, "
      "''), (4, 'PED', 'X', 2, 'Pedidos sucursal', 0, ''), (5, 'REM', 'R', 1, 'Remitos', 0, '')");
  c->Execute("create table gva24 (cod_transp varchar(10), nombre_tra varchar(60))");
  // The doubled quote stores a single apostrophe in the name.
  c->Execute(
      "insert into gva24 values ('01', 'Expreso Sur'), ('02', 'Transportes O''Higgins'), "
      "('10', 'Cargas del Norte')");
  c->Execute(
      "create table clientes (cod_client varchar(6), razon_soci varchar(60), saldo decimal(18,2), "
      "zona int, alta datetime)");
  c->Execute(
      "insert into clientes values ('000001', 'PEREZ HNOS', 1500.50, 1, '20240105'), "
      "('000002', 'GOMEZ Y PEREZ', -20, 2, '20240301'), ('000003', 'ALFA SRL', 0, 2, "
      "'20231231'), ('000010', 'ZETA SA', 99.99, 10, '20240105')");
  // Installed before the connection moves into the module, so every later statement is recorded.
  c->SetObserverForTesting(&recorder_);
  UsarConexionEmpresa(std::move(c));
  SetDialogs(dialogs_);
}

WidgetsTestDb::~WidgetsTestDb() {
  SetDialogs(nullptr);
  // Closes the module's databases before the folder holding them is removed.
  CerrarBasesModulo();
  SetHomeFolder("");
  unsetenv("MOBILEGATE_REGISTRY");
  unsetenv("MG_EXPORT_DIR");
  std::error_code ec;
  // The error_code overload reports failure instead of throwing from the destructor.
  std::filesystem::remove_all(folder_, ec);
}

void WidgetsTestDb::Execute(const std::string& sql) { Ejecutar(sql); }

void GuardarCaptura(QWidget* widget, const char* name) {
  const char* dir = std::getenv("MG_SHOT_DIR");
  if (!dir || !*dir || !widget)
    return;
  // Pending paint events run first, so the grab shows the current state.
  QApplication::processEvents();
  widget->window()->grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

std::vector<std::string> WidgetsTestDb::TakeStatements() {
  std::vector<std::string> out;
  // Swapping empties the recorder, so the next call returns only statements run after this one.
  out.swap(recorder_.statements);
  return out;
}

}  // namespace mg::gui
