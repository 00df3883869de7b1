/*
 * Holds the seller list in a DataSet from NuevaListaVendedores, shown through a DataSetModel with
 * the columns of kColumnas. The grid and its buttons are created lazily by Construir, which every
 * public entry calls first, so the actions work even on a page never shown. Agregar and Editar run
 * editor_ on an OpcionVendedor and hand an accepted result to Guardar; Guardar writes the row,
 * refreshes the model, puts the grid back on that row and emits Modificado. Borrar confirms,
 * deletes the current row and does the same. construyendo_ silences the row-change signal only
 * while Construir places the grid on row 0.
 */
#include "admin/param_vendedores.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>

#include "admin/opcion_vendedor.h"
#include "admin/ventana_comun.h"
#include "common/utils.h"
#include "gui/widgets/dataset_model.h"
#include "gui/widgets/exportar.h"
#include "gui/widgets/operator_dialogs.h"
#include "server/params/parametros.h"

namespace mg::gui {
namespace {

// A pair's place in this list is its model column: 3 is listas, 6 is talonario_comp, 9 is zonas.
const std::vector<std::pair<std::string, QString>> kColumnas = {
    {"cod_vended", "Vendedor"},       {"nombre_ven", "Nombre"},
    {"cod_deposi", "Dep. Stock"},     {"listas", "Listas Pre."},
    {"talonario_remito", "Remito"},   {"talonarios_recibo", "Recibos"},
    {"talonario_comp", "Ped / Fac"},  {"talonario_cotizacion", "Cotiza."},
    {"cod_perfil", "Perfil Vta."},    {"zonas", "Zonas"},
    {"clientes_todos", "Cli. Todos"}, {"recibo_edita_fecha", "Edita Fecha Rec"}};

// Twelve columns side by side in the window: titles get a narrow margin.
constexpr int kMargenTitulo = 14;

// Runs the seller dialog modally; opcion receives the dialog's values only on Accepted and is
// untouched on cancel.
bool EditarConDialogo(QWidget* parent, OpcionVendedor& opcion, bool editar) {
  TfrmOpcionVendedor dialogo(parent);
  dialogo.Cargar(opcion, editar);
  if (dialogo.exec() != QDialog::Accepted)
    return false;
  opcion = dialogo.Valores();
  return true;
}

}  // namespace

TPaginaVendedores::TPaginaVendedores(QWidget* parent)
    : QWidget(parent), lista_(NuevaListaVendedores()) {
  model_ = new DataSetModel(this);
  model_->SetDataSet(lista_.get());
  model_->SetColumns(kColumnas);
  // The default editor parents the dialog to the top-level window; SetEditor replaces it.
  editor_ = [this](OpcionVendedor& opcion, bool editar) {
    return EditarConDialogo(window(), opcion, editar);
  };
}

TPaginaVendedores::~TPaginaVendedores() = default;

void TPaginaVendedores::Construir() {
  // A non-null grid means the page is built, so repeated calls are no-ops.
  if (grilla_ != nullptr)
    return;
  auto boton = [this](const char* name, QStyle::StandardPixmap icon, const char* hint) {
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setIcon(IconoEstandar(this, icon));
    b->setToolTip(hint);
    b->setIconSize(QSize(20, 20));
    b->setFixedSize(32, 30);
    return b;
  };
  agregar_ = boton("btAgregarVE", QStyle::SP_FileDialogNewFolder, "Agregar Vendedor");
  borrar_ = boton("btBorrarVE", QStyle::SP_TrashIcon, "Borrar Vendedor");
  editar_ = boton("btEditarVE", QStyle::SP_FileDialogContentsView, "Editar Vendedor");
  excel_ = boton("btExcelVE", QStyle::SP_FileDialogDetailedView, "Excel");
  connect(agregar_, &QToolButton::clicked, this, &TPaginaVendedores::Agregar);
  connect(borrar_, &QToolButton::clicked, this, &TPaginaVendedores::Borrar);
  connect(editar_, &QToolButton::clicked, this, &TPaginaVendedores::Editar);
  connect(excel_, &QToolButton::clicked, this, &TPaginaVendedores::Excel);

  // The grid shows the list; rows are added and changed only through the seller dialog.
  grilla_ = NuevaGrilla(this, model_, true);
  grilla_->setObjectName("DBGrid1");
  connect(grilla_, &QTableView::doubleClicked, this, [this] { Editar(); });
  // Every later change of the current row emits Modificado, whether the operator or code moves it;
  // only the placement done inside Construir is filtered.
  connect(grilla_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
    if (!construyendo_)
      emit Modificado();
  });

  auto* botones = new QVBoxLayout;
  for (QToolButton* b : {agregar_, borrar_, editar_, excel_})
    botones->addWidget(b);
  botones->addStretch(1);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(grilla_, 1);
  layout->addLayout(botones);
  // Built while the page is being shown: its children are shown with it.
  for (QWidget* w : std::initializer_list<QWidget*>{grilla_, agregar_, borrar_, editar_, excel_})
    w->show();
  // The flag covers only Ajustar, which moves the grid to row 0.
  construyendo_ = true;
  Ajustar();
  construyendo_ = false;
  Habilitar();
}

void TPaginaVendedores::showEvent(QShowEvent* event) {
  Construir();
  QWidget::showEvent(event);
}

QTableView* TPaginaVendedores::DBGrid1() {
  Construir();
  return grilla_;
}

QToolButton* TPaginaVendedores::Boton(const QString& name) {
  Construir();
  return findChild<QToolButton*>(name);
}

void TPaginaVendedores::Ajustar() {
  AjustarColumnas(grilla_, 260, 0, kMargenTitulo);
  // An empty list leaves the grid without a current row; Actual and Borrar then fall back to row
  // 0.
  if (model_->rowCount() > 0)
    grilla_->setCurrentIndex(model_->index(0, 0));
}

void TPaginaVendedores::Refrescar() {
  model_->Refresh();
  // Unlike Construir, the move to row 0 done here is not guarded by construyendo_ and can emit
  // Modificado.
  if (grilla_ == nullptr)
    return;  // the grid starts on the list as it is when it is built
  Ajustar();
  Habilitar();
}

void TPaginaVendedores::Habilitar() {
  if (grilla_ == nullptr)
    return;
  // With an empty list only the add button stays enabled.
  bool filas = !lista_->IsEmpty();
  for (QToolButton* b : {borrar_, editar_, excel_})
    b->setEnabled(filas);
}

OpcionVendedor TPaginaVendedores::Actual() const {
  int row = grilla_->currentIndex().isValid() ? grilla_->currentIndex().row() : 0;
  return OpcionDeFila(*lista_, static_cast<size_t>(row));
}

void TPaginaVendedores::Guardar(const OpcionVendedor& o, bool nuevo) {
  DataSet& l = *lista_;
  // A new row also gets ingreso_comp "N" and talonario_recibo 0, fields the dialog does not carry.
  if (nuevo) {
    l.Append();
    l.SetValue("cod_vended", Variant(o.cod_vended));
    l.SetValue("nombre_ven", Variant(o.nombre_ven));
    l.SetValue("ingreso_comp", Variant("N"));
    l.SetValue("talonario_recibo", Variant(int64_t{0}));
  } else {
    // A seller no longer in the list is skipped: nothing is written and no signal is emitted.
    if (!l.Locate("cod_vended", {Variant(o.cod_vended)}))
      return;
    l.Edit();
  }
  l.SetValue("cod_deposi", Variant(o.cod_deposi));
  l.SetValue("listas", Variant(o.listas));
  l.SetValue("zonas", Variant(o.zonas));
  l.SetValue("talonarios_recibo", Variant(o.talonarios_recibo));
  l.SetValue("talonario_remito", Variant(o.talonario_remito));
  l.SetValue("talonario_comp", Variant(o.talonario_comp));
  l.SetValue("talonario_cotizacion", Variant(o.talonario_cotizacion));
  l.SetValue("clientes_todos", Variant(o.clientes_todos));
  l.SetValue("cod_perfil", Variant(o.cod_perfil));
  l.SetValue("recibo_edita_fecha", Variant(o.recibo_edita_fecha));
  l.Post();
  // RecNo counts from 1 (Borrar sets row + 1), so the fourth record becomes model row 3.
  size_t at = l.RecNo() > 0 ? l.RecNo() - 1 : 0;
  model_->Refresh();
  AjustarColumnas(grilla_, 260, 0, kMargenTitulo);
  grilla_->setCurrentIndex(model_->index(static_cast<int>(at), 0));
  Habilitar();
  emit Modificado();
}

void TPaginaVendedores::Agregar() {
  Construir();
  OpcionVendedor opcion;
  if (!editor_(opcion, false))
    return;
  // A seller already in the list keeps its row; the dialog's values are dropped.
  if (lista_->Locate("cod_vended", {Variant(opcion.cod_vended)}))
    return;
  Guardar(opcion, true);
}

void TPaginaVendedores::Editar() {
  Construir();
  if (lista_->IsEmpty())
    return;
  OpcionVendedor opcion = Actual();
  if (editor_(opcion, true))
    Guardar(opcion, false);
}

void TPaginaVendedores::Borrar() {
  Construir();
  if (lista_->IsEmpty())
    return;
  // Nothing is deleted unless the operator confirms.
  if (!Dialogs().Confirm("¿Borra Registro?"))
    return;
  int row = grilla_->currentIndex().isValid() ? grilla_->currentIndex().row() : 0;
  // Grid row r is record r + 1: row 1 is record 2.
  lista_->SetRecNo(static_cast<size_t>(row) + 1);
  lista_->Delete();
  model_->Refresh();
  if (model_->rowCount() > 0)
    grilla_->setCurrentIndex(model_->index(std::min(row, model_->rowCount() - 1), 0));
  Habilitar();
  emit Modificado();
}

void TPaginaVendedores::Excel() {
  Construir();
  // An empty list exports nothing.
  if (!lista_->IsEmpty())
    ExportarGrilla(grilla_, "Opciones Vendedores");
}

}  // namespace mg::gui
