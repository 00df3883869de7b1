#include "admin/dispositivos.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "common/config.h"
#include "common/field_formats.h"
#include "gui/widgets/exportar.h"
#include "gui/widgets/operator_dialogs.h"
#include "server/registration/device_list.h"

namespace mg::gui {
namespace {

Fields CamposDispositivo() {
  return Fields({{"id", FieldType::kString, 255, {}},
                 {"device_name", FieldType::kString, 255, {}},
                 {"secretkey", FieldType::kString, 255, {}},
                 {"oldkey", FieldType::kString, 255, {}},
                 {"date", FieldType::kDateTime, 0, {}},
                 {"state", FieldType::kInteger, 0, {}},
                 {"date_import", FieldType::kDateTime, 0, {}},
                 {"date_export", FieldType::kDateTime, 0, {}},
                 {"date_sys", FieldType::kDateTime, 0, {}}});
}

}  // namespace

TfrmDispositivos::TfrmDispositivos(QWidget* parent)
    : QDialog(parent), datos_(std::make_unique<DataSet>(CamposDispositivo())) {
  setObjectName("frmDispositivos");
  setWindowTitle("Dispositivos Registrados");
  setModal(true);
  FormatosCampos(*datos_, 2);
  datos_->SetIndexFieldNames("id");

  auto* tools = new QToolBar(this);
  tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  tools->setIconSize(QSize(20, 20));
  borrar_ = tools->addAction(style()->standardIcon(QStyle::SP_TrashIcon), "Borrar");
  borrar_->setObjectName("GeneralDelete");
  borrar_->setToolTip("Borrar Dispositivo");
  borrar_->setShortcut(Qt::Key_F10);
  borrar_->setShortcutContext(Qt::WindowShortcut);
  cancelar_ = tools->addAction(style()->standardIcon(QStyle::SP_DialogCancelButton), "Cancelar");
  cancelar_->setObjectName("GeneralCancel");
  excel_ = tools->addAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView), "Excel");
  excel_->setObjectName("GeneralExcel");
  ayuda_ = tools->addAction(style()->standardIcon(QStyle::SP_DialogHelpButton), "Ayuda");
  ayuda_->setObjectName("GeneralAyuda");
  // The server names no help file, so there is no contents page to show.
  ayuda_->setEnabled(false);
  addAction(borrar_);
  connect(borrar_, &QAction::triggered, this, [this] { Borrar(); });
  connect(cancelar_, &QAction::triggered, this, &QDialog::reject);
  connect(excel_, &QAction::triggered, this, [this] { Excel(); });

  model_ = new DataSetModel(this);
  model_->SetDataSet(datos_.get());
  model_->SetColumns({{"device_name", "Nombre"},
                      {"state", "Estado"},
                      {"date", "Fecha Vencimiento"},
                      {"date_import", "U.Fecha Importar"},
                      {"date_export", "U. Fecha Exportar"},
                      {"date_sys", "Fecha Sistema"}});
  model_->SetAllAlignments(Qt::AlignHCenter);
  grilla_ = new QTableView(this);
  grilla_->setObjectName("Grilla");
  grilla_->setModel(model_);
  grilla_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grilla_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grilla_->setSelectionMode(QAbstractItemView::SingleSelection);
  grilla_->verticalHeader()->hide();
  grilla_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  grilla_->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  grilla_->setWordWrap(false);

  auto* status = new QStatusBar(this);
  status->setSizeGripEnabled(false);
  Config config = CurrentConfig();
  usuario_ = new QLabel(Q(config.UsuarioTango), status);
  empresa_ = new QLabel(Q(config.EmpresaTango), status);
  usuario_->setMinimumWidth(150);
  empresa_->setMinimumWidth(200);
  status->addWidget(usuario_);
  status->addWidget(empresa_, 1);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  root->addWidget(tools);
  root->addWidget(grilla_, 1);
  root->addWidget(status);
  resize(780, 340);
}

TfrmDispositivos::~TfrmDispositivos() = default;

void TfrmDispositivos::Cargar() {
  std::unique_ptr<DataSet> rows = LeerDispositivos();
  DataSet copy(datos_->fields());
  FormatosCampos(copy, 2);
  copy.SetIndexFieldNames("id");
  for (rows->First(); !rows->Eof(); rows->Next()) {
    copy.Append();
    for (size_t f = 0; f < copy.fields().size(); ++f) {
      int from = rows->FieldIndex(copy.fields()[f].name);
      if (from < 0)
        continue;
      const Variant& v = rows->Value(static_cast<size_t>(from));
      // A value that does not fit its field (a damaged row) is shown empty, not refused.
      try {
        copy.SetValue(f, v);
      } catch (const DataSetError&) {
      }
    }
    copy.Post();
  }
  copy.First();
  model_->SetDataSet(nullptr);
  *datos_ = std::move(copy);
  model_->SetDataSet(datos_.get());
  model_->SetColumns({{"device_name", "Nombre"},
                      {"state", "Estado"},
                      {"date", "Fecha Vencimiento"},
                      {"date_import", "U.Fecha Importar"},
                      {"date_export", "U. Fecha Exportar"},
                      {"date_sys", "Fecha Sistema"}});
  model_->SetAllAlignments(Qt::AlignHCenter);
  AjustarColumnas();
  if (model_->rowCount() > 0)
    grilla_->setCurrentIndex(model_->index(0, 0));
}

void TfrmDispositivos::AjustarColumnas() {
  QHeaderView* header = grilla_->horizontalHeader();
  QFontMetrics fm = grilla_->fontMetrics();
  QFontMetrics hm = header->fontMetrics();
  for (int c = 0; c < model_->columnCount(); ++c) {
    int w = hm.horizontalAdvance(model_->headerData(c, Qt::Horizontal).toString()) + 24;
    w = std::max(w, fm.horizontalAdvance("00/00/0000 00:00") + 16);
    for (int r = 0; r < model_->rowCount(); ++r)
      w = std::max(w, fm.horizontalAdvance(model_->CellText(r, c)) + 16);
    grilla_->setColumnWidth(c, std::min(w, 320));
  }
}

void TfrmDispositivos::Borrar() {
  int row = grilla_->currentIndex().isValid() ? grilla_->currentIndex().row() : 0;
  if (datos_->IsEmpty() || row >= static_cast<int>(datos_->RecordCount()))
    return;
  RowRef current = datos_->RowAt(static_cast<size_t>(row));
  std::string name = current.Value("device_name").ToText();
  std::string id = current.Value("id").ToText();
  if (!Dialogs().Confirm(Q("¿ Borra Dispositivo " + name + "?")))
    return;
  try {
    BorrarDispositivo(id);
    Cargar();
  } catch (const std::exception& e) {
    Dialogs().Error(Q(e.what()));
  }
}

void TfrmDispositivos::Excel() { ExportarGrilla(grilla_, windowTitle()); }

void TfrmDispositivos::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    focusNextChild();  // Enter moves to the next control
    return;
  }
  QDialog::keyPressEvent(event);
}

void MostrarDispositivos(QWidget* parent) {
  TfrmDispositivos form(parent);
  try {
    form.Cargar();
  } catch (const std::exception& e) {
    Dialogs().Error(Q(e.what()));
    return;
  }
  if (parent) {
    QRect p = parent->frameGeometry();
    form.move(p.center() - form.rect().center());
  }
  form.exec();
}

}  // namespace mg::gui
