/*
 * Runs the two-page login dialog. On the user page, Siguiente loads that user's companies from the
 * dictionary connection into empresas_, which the company grid shows through model_. On the
 * company page, Siguiente writes the credentials and the chosen company into the running settings
 * and accepts. An event filter on the grid sends single letters and digits to Letra and Return or
 * Enter to Siguiente. The model is detached before empresas_ is replaced, so it never points at a
 * freed dataset.
 */
#include "admin/login.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "admin/ventana_comun.h"
#include "common/config.h"
#include "common/db/modulo_db.h"
#include "gui/widgets/dataset_model.h"
#include "gui/widgets/operator_dialogs.h"

namespace mg::gui {

// empresas_ starts as an empty dataset, so it is never null before the first load. The window
// flags keep the title bar but give no close box, so the dialog can only be closed through its
// buttons or keys.
TfrmLogin::TfrmLogin(const QString& usuario, const QString& empresa, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      empresa_(empresa),
      empresas_(std::make_unique<DataSet>()) {
  setObjectName("frmLogin");
  setWindowTitle("LOGIN " + Q(CurrentConfig().LlaveTango));
  QApplication::setApplicationName("mobilegate");
  paginas_ = new QStackedWidget(this);

  auto* usuario_page = new QWidget(paginas_);
  auto* form = new QFormLayout(usuario_page);
  ed_user_ = new QLineEdit(usuario, usuario_page);
  ed_user_->setObjectName("edUser");
  ed_user_->setPlaceholderText("Usuario");
  ed_pwd_ = new QLineEdit(usuario_page);
  ed_pwd_->setObjectName("edPWD");
  ed_pwd_->setPlaceholderText("Contraseña");
  ed_pwd_->setEchoMode(QLineEdit::Password);
  form->addRow("Nombre de Usuario", ed_user_);
  form->addRow("Contraseña", ed_pwd_);
  paginas_->addWidget(usuario_page);

  auto* empresa_page = new QWidget(paginas_);
  auto* empresa_layout = new QVBoxLayout(empresa_page);
  auto* fila = new QHBoxLayout;
  fila->addWidget(new QLabel("Usuario:", empresa_page));
  lbl_usuario_ = new QLabel(empresa_page);
  lbl_usuario_->setObjectName("lblUsuario");
  fila->addWidget(lbl_usuario_, 1);
  empresa_layout->addLayout(fila);
  model_ = new DataSetModel(this);
  grid_ = NuevaGrilla(empresa_page, model_, true);
  grid_->setObjectName("dbGridE");
  grid_->horizontalHeader()->hide();
  grid_->horizontalHeader()->setStretchLastSection(true);
  // The filter lets eventFilter take typed characters and Return before the view handles them
  // itself.
  grid_->installEventFilter(this);
  connect(grid_, &QTableView::doubleClicked, this, [this] { Siguiente(); });
  empresa_layout->addWidget(grid_, 1);
  paginas_->addWidget(empresa_page);

  btn_anterior_ = new QPushButton("< Anterior", this);
  btn_anterior_->setObjectName("btnAnterior");
  btn_anterior_->setAutoDefault(false);
  btn_sgte_ = new QPushButton("Siguiente >", this);
  btn_sgte_->setObjectName("btnSgte");
  // Being the default button, it makes Return on the user page act as Siguiente.
  btn_sgte_->setDefault(true);
  btn_cancelar_ = new QPushButton("Cancelar", this);
  btn_cancelar_->setObjectName("btnCancelar");
  btn_cancelar_->setAutoDefault(false);
  connect(btn_anterior_, &QPushButton::clicked, this, &TfrmLogin::Anterior);
  connect(btn_sgte_, &QPushButton::clicked, this, &TfrmLogin::Siguiente);
  connect(btn_cancelar_, &QPushButton::clicked, this, &QDialog::reject);
  auto* botones = new QHBoxLayout;
  botones->addStretch(1);
  botones->addWidget(btn_anterior_);
  botones->addWidget(btn_sgte_);
  botones->addWidget(btn_cancelar_);
  auto* root = new QVBoxLayout(this);
  root->addWidget(paginas_, 1);
  root->addLayout(botones);
  resize(420, 300);

  // Starts on the user page with Anterior off. The next line focuses the password field when a
  // user was remembered, and the user field otherwise.
  paginas_->setCurrentIndex(0);
  btn_anterior_->setEnabled(false);
  btn_sgte_->setEnabled(true);
  (usuario.isEmpty() ? ed_user_ : ed_pwd_)->setFocus();
}

TfrmLogin::~TfrmLogin() = default;

bool TfrmLogin::EnPaginaEmpresa() const { return paginas_->currentIndex() == 1; }

// Returns -1 when the grid has no current index, for example after an empty company list was
// loaded.
int TfrmLogin::FilaActual() const {
  return grid_->currentIndex().isValid() ? grid_->currentIndex().row() : -1;
}

QString TfrmLogin::EmpresaActual() const {
  // Checked against the model because -1, or a stale row, must not reach RowAt.
  int row = FilaActual();
  if (row < 0 || row >= model_->rowCount())
    return {};
  return Q(empresas_->RowAt(static_cast<size_t>(row)).Value("Empresa").ToText());
}

// Ignores any row out of range, including the -1 that a failed letter search yields, so the
// current row then stays where it was.
void TfrmLogin::IrA(int row) {
  if (row >= 0 && row < model_->rowCount())
    grid_->setCurrentIndex(model_->index(row, 0));
}

void TfrmLogin::Siguiente() {
  // User page: a failure to reach the dictionary or to read the list shows an error and keeps the
  // page, the model and the previous list unchanged.
  if (!EnPaginaEmpresa()) {
    lbl_usuario_->setText(ed_user_->text());
    std::unique_ptr<DataSet> lista;
    try {
      db::Connection* dic = ConexionDiccionario();
      if (dic == nullptr)
        throw std::runtime_error("La base diccionario no está abierta");
      lista = ListaEmpresas(S(ed_user_->text()), *dic, false);
    } catch (const std::exception& e) {
      Dialogs().Error(Q(e.what()));
      return;
    }
    // Detaching before the move frees the old dataset while no model points at it.
    model_->SetDataSet(nullptr);
    empresas_ = std::move(lista);
    model_->SetDataSet(empresas_.get());
    model_->SetColumns({{"Empresa", "Empresa"}});
    // Preselects the first company, then moves to the remembered one if the user has it. With no
    // rows there is no current row and Siguiente is disabled.
    IrA(0);
    for (int row = 0; row < model_->rowCount(); ++row) {
      if (Q(empresas_->RowAt(static_cast<size_t>(row)).Value("Empresa").ToText()) == empresa_) {
        IrA(row);
        break;
      }
    }
    btn_sgte_->setEnabled(model_->rowCount() > 0);
    paginas_->setCurrentIndex(1);
    btn_anterior_->setEnabled(true);
    grid_->setFocus();
    return;
  }
  // Company page: with no current row nothing happens and the dialog stays open.
  int row = FilaActual();
  if (row < 0 || row >= model_->rowCount())
    return;
  RowRef fila = empresas_->RowAt(static_cast<size_t>(row));
  const std::string usuario = S(ed_user_->text());
  const std::string clave = S(ed_pwd_->text());
  const std::string base = fila.Value("EmpresaDB").ToText();
  const std::string empresa = fila.Value("Empresa").ToText();
  // All four settings are written in one update, and only after a company row is confirmed.
  UpdateCurrentConfig([&](Config& c) {
    c.UsuarioTango = usuario;
    c.PWD = clave;
    c.DatabaseTango = base;
    c.EmpresaTango = empresa;
  });
  accept();
}

// Keeps the loaded list. The next Siguiente reads it again for whatever user is then typed.
void TfrmLogin::Anterior() {
  paginas_->setCurrentIndex(0);
  btn_anterior_->setEnabled(false);
  btn_sgte_->setEnabled(true);
  ed_user_->setFocus();
}

// `letra` must already be lower case. A company with an empty name never matches.
bool TfrmLogin::Empieza(int row, QChar letra) const {
  QString name = Q(empresas_->RowAt(static_cast<size_t>(row)).Value("Empresa").ToText());
  return !name.isEmpty() && name.at(0).toLower() == letra;
}

// letra_ remembers the last letter. For example, with the rows Delta, Dorado and Norte, typing d
// goes to row 0 because the letter is new. Typing d again goes to row 1, since row 1 starts with
// d. A third d sees that Norte does not match and goes back to row 0. A letter that no row starts
// with leaves the row unchanged.
void TfrmLogin::Letra(QChar typed) {
  const QChar letra = typed.toLower();
  const int rows = model_->rowCount();
  auto primera = [&]() {
    for (int r = 0; r < rows; ++r) {
      if (Empieza(r, letra))
        return r;
    }
    return -1;
  };
  if (letra != letra_) {
    letra_ = letra;
    IrA(primera());
    return;
  }
  int row = FilaActual();
  // Wraps from the last row to the first match. On an empty grid, row is -1 and rows - 1 is -1, so
  // this branch runs and IrA ignores the -1.
  if (row >= rows - 1) {
    IrA(primera());
    return;
  }
  if (Empieza(row + 1, letra)) {
    IrA(row + 1);
    return;
  }
  // Past the companies with that letter: back to the first of them (or stay when there is none).
  int first = primera();
  IrA(first >= 0 ? first : row);
}

bool TfrmLogin::eventFilter(QObject* watched, QEvent* event) {
  if (watched == grid_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    QString text = key->text();
    // Only a single letter or digit is taken. Arrows, Escape and other keys reach the grid and
    // dialog unchanged.
    if (text.size() == 1 && text.at(0).isLetterOrNumber()) {
      Letra(text.at(0));
      return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      Siguiente();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace mg::gui
