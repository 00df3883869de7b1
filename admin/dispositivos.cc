/*
 * Devices window. The window owns a DataSet with a fixed set of device fields and shows it through
 * a DataSetModel in a grid. Cargar reads every device with LeerDispositivos into a fresh copy and
 * swaps it in. Borrar confirms, calls BorrarDispositivo and reloads, and Excel exports the grid.
 * The model is detached while the dataset is replaced, and its columns and alignment are set again
 * afterwards.
 */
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

#include "admin/ventana_comun.h"
#include "common/config.h"
#include "common/field_formats.h"
#include "gui/widgets/exportar.h"
#include "gui/widgets/operator_dialogs.h"
#include "server/registration/device_list.h"

namespace mg::gui {
namespace {

// The fixed shape of the window's dataset. Cargar copies values by field name, so database columns
// not listed here are dropped.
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
  // The same formats are applied again in Cargar to each fresh copy, since the copy replaces this
  // dataset.
  FormatosCampos(*datos_, 2);
  datos_->SetIndexFieldNames("id");

  QToolBar* tools = NuevaBarraHerramientas(this);
  borrar_ = NuevaAccion(this, tools, "GeneralDelete", "Borrar", "Borrar Dispositivo",
                        QStyle::SP_TrashIcon);
  // WindowShortcut makes F10 fire while focus is anywhere in the window, including the grid.
  borrar_->setShortcut(Qt::Key_F10);
  borrar_->setShortcutContext(Qt::WindowShortcut);
  cancelar_ =
      NuevaAccion(this, tools, "GeneralCancel", "Cancelar", "", QStyle::SP_DialogCancelButton);
  excel_ = NuevaAccion(this, tools, "GeneralExcel", "Excel", "", QStyle::SP_FileDialogDetailedView);
  ayuda_ = NuevaAccion(this, tools, "GeneralAyuda", "Ayuda", "", QStyle::SP_DialogHelpButton);
  // The server names no help file, so there is no contents page to show.
  ayuda_->setEnabled(false);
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
  grilla_ = NuevaGrilla(this, model_, true);
  grilla_->setObjectName("Grilla");

  QStatusBar* status = NuevaBarraEstado(this);
  usuario_ = gui::PanelUsuario(status);
  empresa_ = gui::PanelEmpresa(status);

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
  // The rows go into a separate copy, so a failure while reading leaves the shown dataset
  // untouched. The old data is replaced only once the copy is complete.
  DataSet copy(datos_->fields());
  FormatosCampos(copy, 2);
  copy.SetIndexFieldNames("id");
  for (rows->First(); !rows->Eof(); rows->Next()) {
    copy.Append();
    for (size_t f = 0; f < copy.fields().size(); ++f) {
      // Fields are matched by name, so the table's column order does not matter. A field absent
      // from the result is skipped and keeps whatever Append gave it.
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
  // The model is detached before the move-assignment, so it never reads a dataset that is being
  // replaced. It is reattached right after.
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
  // Dates are as wide as their format whatever the rows hold.
  AjustarColumnas(grilla_, 320, grilla_->fontMetrics().horizontalAdvance("00/00/0000 00:00") + 16);
  if (model_->rowCount() > 0)
    grilla_->setCurrentIndex(model_->index(0, 0));
}

void TfrmDispositivos::Borrar() {
  // With no current index, the first row is used.
  int row = grilla_->currentIndex().isValid() ? grilla_->currentIndex().row() : 0;
  // Covers both an empty list and a current row past the data, so nothing is asked in either case.
  if (datos_->IsEmpty() || row >= static_cast<int>(datos_->RecordCount()))
    return;
  RowRef current = datos_->RowAt(static_cast<size_t>(row));
  // Name and id are read before the dialog opens: the confirmation text uses the name and the
  // delete uses the id.
  std::string name = current.Value("device_name").ToText();
  std::string id = current.Value("id").ToText();
  if (!Dialogs().Confirm(Q("¿ Borra Dispositivo " + name + "?")))
    return;
  try {
    BorrarDispositivo(id);
    // Cargar runs only after a successful delete. If either step throws, the error is shown and
    // the grid keeps its previous rows, because Cargar swaps the dataset only at its end.
    Cargar();
  } catch (const std::exception& e) {
    Dialogs().Error(Q(e.what()));
  }
}

void TfrmDispositivos::Excel() { ExportarGrilla(grilla_, windowTitle()); }

void TfrmDispositivos::keyPressEvent(QKeyEvent* event) {
  // Keys that EnterPasaAlSiguiente does not take go to QDialog's default handling.
  if (!EnterPasaAlSiguiente(this, event))
    QDialog::keyPressEvent(event);
}

void MostrarDispositivos(QWidget* parent) {
  TfrmDispositivos form(parent);
  MostrarCentrada(form, parent, [&form] { form.Cargar(); });
}

}  // namespace mg::gui
