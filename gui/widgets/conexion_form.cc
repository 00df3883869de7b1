/*
 * Builds a two-group connection form whose captions come from one of two title sets, chosen by the
 * variant. Both editable combos fill their lists through TComboAlAbrir's AlAbrir, which fires
 * before the popup shows. The server list comes from a background search whose result arrives on
 * the main thread. The company list comes from a synchronous dictionary query that first writes
 * the typed values into the current configuration. Conectar lists the server's dictionary
 * databases, and Siguiente is emitted only once a dictionary is chosen.
 */
#include "gui/widgets/conexion_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

#include "common/db/modulo_db.h"
#include "common/db/prueba_conexion.h"
#include "common/sql_servers.h"
#include "gui/widgets/cursor_ocupado.h"
#include "gui/widgets/operator_dialogs.h"

namespace mg::gui {
namespace {

// Captions of the eight labelled rows, in the order the rows appear in the form.
struct Titulos {
  const char* servidor;
  const char* usuario;
  const char* clave;
  const char* diccionario;
  const char* usuario_tango;
  const char* clave_tango;
  const char* empresa;
  const char* base;
};

constexpr Titulos kPrimeraVez = {"Instancia Servidor SQL", "Usuario SQL",
                                 "Contraseña Usuario SQL", "Base Diccionario",
                                 "Usuario Tango",          "Contraseña Usuario Tango",
                                 "Empresa Tango",          "Base de Datos"};
constexpr Titulos kInstalacion = {
    "Servidor SQL Tango:", "Usuario Admin:",           "Password:",      "Base Diccionario Tango:",
    "Usuario Tango:",      "Contraseña Usuario Tango", "Empresa Tango:", "Base de Datos:"};

}  // namespace

void TComboAlAbrir::showPopup() {
  // Emitted before the popup opens, so a slot that fills the list synchronously has its items
  // shown in this same popup.
  emit AlAbrir();
  QComboBox::showPopup();
}

TConexionForm::TConexionForm(VarianteConexion variante, QWidget* parent)
    : QWidget(parent), variante_(variante) {
  const Titulos& t = variante == VarianteConexion::kPrimeraVez ? kPrimeraVez : kInstalacion;
  auto* texto = new QLabel(kTextoConexion, this);
  texto->setWordWrap(true);

  std::vector<QLabel*> etiquetas;
  // Each label gets the field's parent and becomes its buddy; every label is collected for the
  // shared column width below.
  auto fila = [&etiquetas](QGridLayout* grid, int row, const char* caption, QWidget* field) {
    auto* label = new QLabel(caption, field->parentWidget());
    etiquetas.push_back(label);
    label->setBuddy(field);
    grid->addWidget(label, row, 0);
    grid->addWidget(field, row, 1);
  };
  auto* sql = new QGroupBox("Conexión SQL Server", this);
  auto* g1 = new QGridLayout(sql);
  auto* servers = new TComboAlAbrir(sql);
  servers_ = servers;
  servers_->setObjectName("ServersList");
  servers_->setEditable(true);
  servers_->setToolTip("SQL Servers list");
  fila(g1, 0, t.servidor, servers_);
  ed_user_ = new QLineEdit("sa", sql);
  ed_user_->setObjectName("edUser");
  fila(g1, 1, t.usuario, ed_user_);
  ed_pwd_ = new QLineEdit(sql);
  ed_pwd_->setObjectName("edPWD");
  ed_pwd_->setEchoMode(QLineEdit::Password);
  fila(g1, 2, t.clave, ed_pwd_);
  op_nt_ = new QCheckBox("Autentificación NT", sql);
  op_nt_->setObjectName("opNT");
  g1->addWidget(op_nt_, 3, 1);
  btn_conn_ = new QPushButton("&Conectar", sql);
  btn_conn_->setObjectName("btnConn");
  // Not auto-default, so Enter in the form presses the default Siguiente button rather than
  // Conectar.
  btn_conn_->setAutoDefault(false);
  g1->addWidget(btn_conn_, 4, 1, Qt::AlignLeft);

  auto* tango = new QGroupBox("Conexión Tango", this);
  auto* g2 = new QGridLayout(tango);
  cbo_diccionario_ = new QComboBox(tango);
  cbo_diccionario_->setObjectName("cboDiccionario");
  fila(g2, 0, t.diccionario, cbo_diccionario_);
  ed_usuario_ = new QLineEdit(tango);
  ed_usuario_->setObjectName("edUsuario");
  fila(g2, 1, t.usuario_tango, ed_usuario_);
  ed_pwd_usuario_ = new QLineEdit(tango);
  ed_pwd_usuario_->setObjectName("edPWDUsuario");
  ed_pwd_usuario_->setEchoMode(QLineEdit::Password);
  fila(g2, 2, t.clave_tango, ed_pwd_usuario_);
  auto* empresas = new TComboAlAbrir(tango);
  cbo_empresa_ = empresas;
  cbo_empresa_->setObjectName("cboEmpresa");
  cbo_empresa_->setEditable(true);
  fila(g2, 3, t.empresa, cbo_empresa_);
  ed_base_ = new QLineEdit(tango);
  ed_base_->setObjectName("edBase");
  ed_base_->setReadOnly(true);
  fila(g2, 4, t.base, ed_base_);

  // The fields of both groups start at one column.
  int ancho = 0;
  for (QLabel* label : etiquetas)
    ancho = std::max(ancho, label->sizeHint().width());
  // Both grids get the widest label of either group as their first column, so the field columns
  // line up.
  g1->setColumnMinimumWidth(0, ancho);
  g2->setColumnMinimumWidth(0, ancho);

  carpeta_titulo_ = new QLabel("Directorio de Instalación", this);
  carpeta_ = new QLabel(this);
  carpeta_->setObjectName("lblCarpeta");
  carpeta_titulo_->hide();
  carpeta_->hide();
  btn_next_ = new QPushButton("&Siguiente >", this);
  btn_next_->setObjectName("btnNext");
  btn_next_->setDefault(true);
  btn_cancelar_ = new QPushButton("&Cancelar", this);
  btn_cancelar_->setObjectName("btnCancelar");
  btn_cancelar_->setAutoDefault(false);
  auto* botones = new QHBoxLayout;
  botones->addStretch(1);
  botones->addWidget(btn_next_);
  botones->addWidget(btn_cancelar_);

  auto* root = new QVBoxLayout(this);
  root->addWidget(texto);
  root->addWidget(sql);
  root->addWidget(tango);
  root->addWidget(carpeta_titulo_);
  root->addWidget(carpeta_);
  root->addStretch(1);
  root->addLayout(botones);

  connect(servers, &TComboAlAbrir::AlAbrir, this, &TConexionForm::LlenarServidores);
  // Editing the server text re-enables Conectar after the first-run variant has disabled it.
  connect(servers_, &QComboBox::editTextChanged, this, [this] { btn_conn_->setEnabled(true); });
  connect(btn_conn_, &QPushButton::clicked, this, &TConexionForm::Conectar);
  connect(empresas, &TComboAlAbrir::AlAbrir, this, &TConexionForm::LlenarEmpresas);
  // Each company item carries its database name as item data; choosing one copies it into the
  // read-only database field, and index -1 changes nothing.
  connect(cbo_empresa_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index >= 0)
      ed_base_->setText(cbo_empresa_->itemData(index).toString());
  });
  connect(btn_next_, &QPushButton::clicked, this, [this] {
    if (DiccionarioElegido())
      emit Siguiente();
  });
  connect(btn_cancelar_, &QPushButton::clicked, this, &TConexionForm::Cancelar);
}

WizardValues TConexionForm::Valores() const {
  WizardValues v;
  v.ServerName = S(servers_->currentText().trimmed());
  v.UserName = S(ed_user_->text());
  v.Password = S(ed_pwd_->text());
  v.NTConn = op_nt_->isChecked();
  v.DiccionarioTango = S(cbo_diccionario_->currentText());
  v.EmpresaTango = S(cbo_empresa_->currentText());
  v.DatabaseTango = S(ed_base_->text());
  v.UsuarioTango = S(ed_usuario_->text());
  v.PWD = S(ed_pwd_usuario_->text());
  return v;
}

bool TConexionForm::DiccionarioElegido() const {
  return !cbo_diccionario_->currentText().isEmpty();
}

void TConexionForm::Conectar() {
  CursorOcupado ocupado;
  WizardValues v = Valores();
  const bool primera = variante_ == VarianteConexion::kPrimeraVez;
  try {
    std::vector<std::string> bases = BasesDelServidor(v.ServerName, v.UserName, v.Password,
                                                      v.NTConn, primera ? "diccionario" : "diccio");
    if (primera)
      btn_conn_->setEnabled(false);
    // The dictionary list is filled only while empty, so a second Conectar keeps the current items
    // and choice.
    if (cbo_diccionario_->count() == 0) {
      for (const std::string& base : bases)
        cbo_diccionario_->addItem(Q(base));
      cbo_diccionario_->setCurrentIndex(cbo_diccionario_->count() > 0 ? 0 : -1);
    }
    ocupado.Libre();
    if (!primera)
      Dialogs().Inform("Conexión Correcta");
  } catch (const std::exception& e) {
    ocupado.Libre();
    Dialogs().Error("Error: " + Q(e.what()));
  }
}

void TConexionForm::LlenarEmpresas() {
  CursorOcupado ocupado;
  const QString antes = cbo_empresa_->currentText();
  const QString base = ed_base_->text();
  // Signals are blocked while the list is rebuilt, so clear and addItem do not run the index
  // handler, which would overwrite the database field.
  QSignalBlocker quiet(cbo_empresa_);
  cbo_empresa_->clear();
  WizardValues v = Valores();
  // The typed server, dictionary and credentials go into the current configuration before the
  // dictionary is opened.
  UpdateCurrentConfig([&v](Config& c) {
    c.ServerName = v.ServerName;
    c.DiccionarioTango = v.DiccionarioTango;
    c.UserName = v.UserName;
    c.Password = v.Password;
    c.NTConn = v.NTConn;
    c.UsuarioTango = v.UsuarioTango;
  });
  // A dictionary opened before (at start, or on other values) is not the one chosen here.
  CerrarBasesModulo();
  if (AbrirBaseDiccionario()) {
    try {
      auto lista = ListaEmpresas(v.UsuarioTango, *ConexionDiccionario(), false);
      for (lista->First(); !lista->Eof(); lista->Next()) {
        cbo_empresa_->addItem(Q(lista->Value("Empresa").ToText()),
                              Q(lista->Value("EmpresaDB").ToText()));
      }
    } catch (const std::exception&) {
      // The list stays empty.
    }
  }
  CerrarBasesModulo();
  // The earlier company is reselected by exact text; when it is no longer listed, the typed text
  // and the previous database are put back.
  int index = cbo_empresa_->findText(antes, Qt::MatchExactly);
  cbo_empresa_->setCurrentIndex(index);
  if (index < 0) {
    cbo_empresa_->setEditText(antes);
    ed_base_->setText(base);
  } else {
    ed_base_->setText(cbo_empresa_->itemData(index).toString());
  }
}

void TConexionForm::LlenarServidores() {
  // One search at a time: opening the list while a search runs does nothing.
  if (buscando_)
    return;
  // The search starts from the stored browse options, with only the host taken from the typed
  // server.
  SqlBrowserOptions opciones = busqueda_;
  opciones.host = HostDeServidor(S(servers_->currentText()));
  // The database layer's own server names ("sqlite:...") are no network host.
  if (opciones.host.find(':') != std::string::npos)
    opciones.host.clear();
  buscando_ = new QFutureWatcher<std::vector<std::string>>(this);
  connect(buscando_, &QFutureWatcherBase::finished, this, [this] {
    std::vector<std::string> servidores;
    try {
      // An exception from the search surfaces here and leaves servidores empty, so
      // MostrarServidores then keeps the current items.
      servidores = buscando_->result();
    } catch (...) {
      // No request could be sent: the list stays as it was and the typed server is kept.
    }
    // deleteLater is used because the watcher is still emitting this signal; resetting buscando_
    // lets the next popup start a new search.
    buscando_->deleteLater();
    buscando_ = nullptr;
    servers_->unsetCursor();
    MostrarServidores(servidores);
    emit ServidoresListos();
  });
  servers_->setCursor(Qt::BusyCursor);
  // The answers take a while to come: the window stays usable meanwhile. A watcher that goes
  // with the window drops the result; the search itself ends by its time limit.
  buscando_->setFuture(QtConcurrent::run([opciones] { return ServidoresSQL(opciones); }));
}

void TConexionForm::MostrarServidores(const std::vector<std::string>& servidores) {
  // An empty result changes nothing, so a failed search keeps both the listed servers and the
  // typed text.
  if (servidores.empty())
    return;
  const QString antes = servers_->currentText();
  QSignalBlocker quiet(servers_);
  servers_->clear();
  for (const std::string& server : servidores)
    servers_->addItem(Q(server));
  // The typed text is restored after the rebuild and matched case-insensitively to an item; when
  // none matches the index is -1, but setEditText keeps the text.
  servers_->setCurrentIndex(servers_->findText(antes, Qt::MatchFixedString));
  servers_->setEditText(antes);
}

void TConexionForm::MostrarDatosTango(const std::vector<std::string>& lineas) {
  auto valor = [&lineas](const std::string& clave) {
    for (const std::string& linea : lineas) {
      // Lines have the form 'key=value', the first line starting with the key and '=' wins, and a
      // missing key gives empty text. Example: 'UserName=sa' gives 'sa'.
      if (linea.rfind(clave + "=", 0) == 0)
        return Q(linea.substr(clave.size() + 1));
    }
    return QString();
  };
  servers_->setEditText(valor("ServerName"));
  ed_user_->setText(valor("UserName"));
  cbo_diccionario_->clear();
  // The dictionary list is replaced by the single name read, so a later Conectar leaves it as it
  // is.
  cbo_diccionario_->addItem(valor("DataBaseName"));
  cbo_diccionario_->setCurrentIndex(0);
}

void TConexionForm::MostrarCarpeta(const QString& carpeta) {
  carpeta_->setText(carpeta);
  // The folder row stays hidden from construction until this is called.
  carpeta_titulo_->show();
  carpeta_->show();
}

}  // namespace mg::gui
