/*
 * Runs the parameters dialog: five field pages, a sellers page, a save action, a cancel action and
 * a view-generation action. Each field page is built into its holder widget only when its tab is
 * first shown, through ConstruirPagina. Abrir reads the units, the configuration, the parameter
 * values and the seller options, then fills the pages built so far through Mostrar. Pages built
 * after that fill themselves because leido_ is set. Valores merges the values read with the
 * controls that exist, and GrabarDatos stores them. done saves pending seller changes on any
 * close. llenando_ keeps refills from marking the dialog modified.
 */
#include "admin/param_form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "admin/param_vendedores.h"
#include "admin/ventana_comun.h"
#include "common/config.h"
#include "common/home.h"
#include "common/text.h"
#include "common/utils.h"
#include "gui/widgets/campo_sele.h"
#include "gui/widgets/cursor_ocupado.h"
#include "gui/widgets/operator_dialogs.h"

namespace mg::gui {
namespace {

// Passed to GrabarDatosParametros as the origin of the save.
constexpr const char* kOrigen = "frmParam.GrabarDatos";

// A page whose fields sit at the top left.
QWidget* NuevaPagina(QGridLayout*& grid) {
  auto* page = new QWidget;
  auto* outer = new QVBoxLayout(page);
  auto* fields = new QWidget(page);
  grid = new QGridLayout(fields);
  // Column 3 takes the spare width, so label, edit and description in columns 0 to 2 keep their
  // natural size.
  grid->setColumnStretch(3, 1);
  outer->addWidget(fields);
  // The stretch pushes the fields to the top of the page.
  outer->addStretch(1);
  return page;
}

QGroupBox* NuevoGrupo(const QString& title, QWidget* parent, QGridLayout*& grid) {
  auto* box = new QGroupBox(title, parent);
  grid = new QGridLayout(box);
  return box;
}

// Whether unit `id` is in the comma list `ids` of "Unidad Medida 2".
bool UnidadMarcada(const std::vector<std::string>& ids, int64_t id) {
  // Split items may carry spaces or be empty, as in "3, 7,," read from the stored text. Each item
  // is trimmed, and empty items are skipped before being compared with id.
  for (const std::string& texto : ids) {
    if (!Trim(texto).empty() && AEntero(Variant(Trim(texto))) == id)
      return true;
  }
  return false;
}

// A missing value is split as the empty text, and UnidadMarcada skips any empty item this yields.
std::vector<std::string> IdsUnidades(const ParamTexts& valores) {
  auto it = valores.find("unidad_medida_2");
  return Split(it == valores.end() ? "" : it->second, ",");
}

}  // namespace

TfrmParam::TfrmParam(QWidget* parent) : QDialog(parent) {
  setObjectName("frmParam");
  setWindowTitle("Parámetros");
  setModal(true);
  QToolBar* tools = NuevaBarraHerramientas(this);
  grabar_ = NuevaAccionGrabar(this, tools);
  cancelar_ =
      NuevaAccion(this, tools, "GeneralCancel", "Cancelar", "", QStyle::SP_DialogCancelButton);
  vistas_ =
      NuevaAccion(this, tools, "GeneralVistas", "Generar Vistas", "", QStyle::SP_BrowserReload);
  connect(grabar_, &QAction::triggered, this, &TfrmParam::Grabar);
  connect(cancelar_, &QAction::triggered, this, &QDialog::reject);
  connect(vistas_, &QAction::triggered, this, &TfrmParam::GenerarVistas);

  paginas_ = new QTabWidget(this);
  // paginas_->count() is read before addTab, so holder i is tab i.
  for (const char* titulo :
       {"Comprobantes", "Generales", "Tesorería", "Dispositivos", "Servidor"}) {
    auto* marco = new QWidget;
    auto* layout = new QVBoxLayout(marco);
    layout->setContentsMargins(0, 0, 0, 0);
    marcos_[static_cast<size_t>(paginas_->count())] = marco;
    paginas_->addTab(marco, titulo);
  }
  // The sellers page is built at once. ConstruirPagina only builds tabs below kPaginasCampos.
  vendedores_ = new TPaginaVendedores(this);
  paginas_->addTab(vendedores_, "Opciones por Vendedor");
  // Only the first page is built here; the others are built on the first switch to their tab.
  ConstruirPagina(0);
  connect(paginas_, &QTabWidget::currentChanged, this, &TfrmParam::ConstruirPagina);
  // Seller changes made while Abrir or GrabarDatos refill the list are not counted as changes by
  // the operator.
  connect(vendedores_, &TPaginaVendedores::Modificado, this, [this] {
    if (!llenando_)
      modificado_ = true;
  });

  QStatusBar* status = NuevaBarraEstado(this);
  usuario_ = gui::PanelUsuario(status);
  empresa_ = gui::PanelEmpresa(status);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  root->addWidget(tools);
  root->addWidget(paginas_, 1);
  root->addWidget(status);
  resize(960, 560);
}

TfrmParam::~TfrmParam() = default;

// Returns early for an index outside the field pages or for a page already built, so each page is
// built at most once. It calls the page's builder through a member pointer. When the values are
// already read, the new page is filled at once; otherwise Abrir fills it later.
void TfrmParam::ConstruirPagina(int index) {
  if (index < 0 || index >= kPaginasCampos || construidas_[static_cast<size_t>(index)] != nullptr)
    return;
  using Constructor = QWidget* (TfrmParam::*)();
  static constexpr Constructor kConstructores[kPaginasCampos] = {
      &TfrmParam::PaginaComprobantes, &TfrmParam::PaginaGeneral, &TfrmParam::PaginaTesoreria,
      &TfrmParam::PaginaDispositivo, &TfrmParam::PaginaServidor};
  QWidget* marco = marcos_[static_cast<size_t>(index)];
  QWidget* pagina = (this->*kConstructores[index])();
  marco->layout()->addWidget(pagina);
  pagina->show();  // added to a holder that may be on screen already
  construidas_[static_cast<size_t>(index)] = pagina;
  if (leido_)
    Mostrar(pagina);
}

// Builds every field page first, so callers see all controls of every page.
const CamposParametros& TfrmParam::Campos() {
  for (int i = 0; i < kPaginasCampos; ++i)
    ConstruirPagina(i);
  return campos_;
}

QWidget* TfrmParam::PaginaComprobantes() {
  QGridLayout* grid = nullptr;
  QWidget* page = NuevaPagina(grid);
  QGridLayout* series = nullptr;
  QGroupBox* grupo = NuevoGrupo("Talonarios", page, series);
  int row = 0;
  for (const char* column : {"talonario_pedido", "talonario_remito", "talonario_a", "talonario_b",
                             "talonario_c", "talonario_recibo", "talonario_cotizacion"}) {
    campos_.Agregar(series, row++, column, 6);
  }
  // Column 2 holds the series descriptions and takes the spare width.
  series->setColumnStretch(2, 1);
  grid->addWidget(grupo, 0, 0, 1, 4);
  QGridLayout* typ = nullptr;
  QGroupBox* formularios = NuevoGrupo("Formularios de Impresión", page, typ);
  row = 0;
  // Each template sits in columns 0 and 1 and its copies in columns 2 and 3, because Agregar is
  // called with col 2 for the copies.
  const std::pair<const char*, const char*> pares[] = {{"typ_pedido", "copias_pedido"},
                                                       {"typ_remito", "copias_remito"},
                                                       {"typ_recibo", "copias_recibo"},
                                                       {"typ_cotizacion", "copias_cotizacion"}};
  for (const auto& [plantilla, copias] : pares) {
    campos_.Agregar(typ, row, plantilla, 24, 0);
    campos_.Agregar(typ, row++, copias, 4, 2);
  }
  typ->setColumnStretch(4, 1);
  grid->addWidget(formularios, 1, 0, 1, 4);
  return page;
}

QWidget* TfrmParam::PaginaGeneral() {
  QGridLayout* grid = nullptr;
  QWidget* page = NuevaPagina(grid);
  int row = 0;
  for (const char* column :
       {"cod_transp", "cod_deposi", "tipo_asiento", "nro_de_lis", "cod_perfil"}) {
    campos_.Agregar(grid, row++, column, 8);
  }
  campos_.Agregar(grid, row++, "familia", 4);
  campos_.Agregar(grid, row++, "tabla_cliente", 24);
  campos_.Agregar(grid, row++, "tabla_articulo", 24);
  campos_.Agregar(grid, row++, "database2", 36);
  // The tooltip is set on the edit that Agregar returns.
  campos_.Agregar(grid, row++, "campo_formula_cantidad", 24)
      ->setToolTip("Campo Adicional en Tango para Formula Cantidad");
  campos_.Agregar(grid, row++, "campo_dias_cta_cte", 24);
  campos_.Agregar(grid, row++, "rango_clientes_nuevos", 24);
  return page;
}

QWidget* TfrmParam::PaginaTesoreria() {
  QGridLayout* grid = nullptr;
  QWidget* page = NuevaPagina(grid);
  campos_.Agregar(grid, 0, "cuenta_efectivo", 8);
  campos_.Agregar(grid, 1, "cuenta_cheque", 8);
  int row = 2;
  const std::pair<const char*, const char*> cuentas[] = {{"cuenta_fondo1", "cuenta_fondo1_desc"},
                                                         {"cuenta_fondo2", "cuenta_fondo2_desc"}};
  for (const auto& [column, caption] : cuentas) {
    campos_.Agregar(grid, row, column, 8);
    // The caption the devices show for the account sits beside it; the ERP's own description
    // of the account follows.
    QWidget* descripcion = grid->itemAtPosition(row, 2)->widget();
    grid->removeWidget(descripcion);
    grid->addWidget(descripcion, row, 3);
    campos_.Agregar(grid, row, caption, 30, 1);
    ++row;
  }
  grid->setColumnStretch(3, 1);
  return page;
}

// Fourteen check boxes, one per row, with a row stretch below that keeps them at the top. The unit
// list on the right stays empty until Mostrar fills it.
QWidget* TfrmParam::PaginaDispositivo() {
  auto* page = new QWidget;
  auto* layout = new QHBoxLayout(page);
  auto* left = new QWidget(page);
  auto* grid = new QGridLayout(left);
  int row = 0;
  for (const char* column :
       {"lista_precio_cliente", "cliente_vendedor", "condicion_venta_cliente", "precio_con_iva",
        "compromete_stock", "clientes_inhabilitados", "ocacional", "valida_limite_credito_pedido",
        "recibo_a_cuenta", "mantiene_comp", "firma", "cliente_nuevo_mayuscula", "cliente_nuevo",
        "control_stock_negativo_pedido"}) {
    campos_.AgregarCheck(grid, row++, column);
  }
  grid->setRowStretch(row, 1);
  layout->addWidget(left, 1);
  QGridLayout* unidades = nullptr;
  QGroupBox* grupo = NuevoGrupo("Unidad Medida 2", page, unidades);
  campos_.unidades = new QListWidget(grupo);
  campos_.unidades->setObjectName("unidad_medida_2");
  campos_.unidades->setMinimumWidth(160);
  unidades->addWidget(campos_.unidades, 0, 0);
  layout->addWidget(grupo);
  return page;
}

// The minimized flag and the delay are not stored in edits or checks. Valores therefore leaves
// them out, and GrabarDatos passes them separately.
QWidget* TfrmParam::PaginaServidor() {
  QGridLayout* grid = nullptr;
  QWidget* page = NuevaPagina(grid);
  campos_.Agregar(grid, 0, "puerto_tcp", 6);
  campos_.Agregar(grid, 1, "clave_parametros", 16);
  campos_.minimizado = new QCheckBox("Iniciar servidor minimizado", grid->parentWidget());
  campos_.minimizado->setObjectName("AppMinimized");
  grid->addWidget(campos_.minimizado, 2, 0);
  auto* delay = new QWidget(grid->parentWidget());
  auto* line = new QHBoxLayout(delay);
  line->setContentsMargins(0, 0, 0, 0);
  campos_.delay = new TZRAlignEdit(delay);
  campos_.delay->setObjectName("Delay");
  campos_.delay->SetEditType(TZRAlignEdit::EditType::etInteger);
  // Room for four digits plus the same 12 pixels that Agregar adds.
  campos_.delay->setFixedWidth(campos_.delay->fontMetrics().averageCharWidth() * 4 + 12);
  line->addWidget(campos_.delay);
  line->addWidget(new QLabel("segundos", delay));
  grid->addWidget(delay, 2, 1, Qt::AlignLeft);
  return page;
}

void TfrmParam::Abrir() {
  // Set before anything is refreshed, so Modificado signals emitted meanwhile are ignored.
  llenando_ = true;  // the list is being filled: no change of the operator's
  unidades_ = LeerUnidadesMedida();
  Config config = CurrentConfig();
  delay_ = config.Delay;
  minimizado_ = config.AppMinimized;
  leidos_ = LeerParametrosVentana(config.DatabaseTango);
  LeerOpcionesVendedores(vendedores_->Lista());
  // Set before the built pages are filled, so pages built later fill themselves in
  // ConstruirPagina.
  leido_ = true;
  for (QWidget* pagina : construidas_) {
    if (pagina != nullptr)
      Mostrar(pagina);
  }
  vendedores_->Refrescar();
  llenando_ = false;
  modificado_ = false;
  paginas_->setCurrentIndex(0);
  // The first page is built in the constructor, so at() finds this edit.
  campos_.edits.at("talonario_pedido")->setFocus();
}

// Fills only the controls that lie inside pagina. A column absent from leidos_ shows as empty
// text.
void TfrmParam::Mostrar(QWidget* pagina) {
  const QString decimal = QLocale().decimalPoint();
  std::vector<TZRCampoSele*> busquedas;
  for (const auto& [columna, edit] : campos_.edits) {
    if (!pagina->isAncestorOf(edit))
      continue;
    auto it = leidos_.find(columna);
    QString texto = it == leidos_.end() ? QString() : Q(it->second);
    // The number was read as "4.5": the field reads and shows it in the locale's own form.
    if (edit->editType() == TZRAlignEdit::EditType::etFloat)
      texto.replace('.', decimal);
    edit->setText(texto);
    edit->Formatear();
    if (auto* campo = qobject_cast<TZRCampoSele*>(edit))
      busquedas.push_back(campo);
  }
  // The descriptions are read one after another, then shown: a read between two widget updates
  // starts with the database code out of the processor's caches, and costs about twice as much.
  std::vector<std::optional<TZRCampoSele::Lectura>> lecturas;
  lecturas.reserve(busquedas.size());
  for (TZRCampoSele* campo : busquedas)
    lecturas.push_back(campo->LeerDescripcion());
  for (size_t i = 0; i < busquedas.size(); ++i)
    busquedas[i]->MostrarLectura(lecturas[i]);
  // Only the stored text "1" checks a box; any other value, or a missing one, leaves it unchecked.
  for (const auto& [columna, check] : campos_.checks) {
    if (!pagina->isAncestorOf(check))
      continue;
    auto it = leidos_.find(columna);
    check->setChecked(it != leidos_.end() && it->second == "1");
  }
  // The list is rebuilt in the order of unidades_, with each unit's id kept under Qt::UserRole for
  // Valores.
  if (campos_.unidades != nullptr && pagina->isAncestorOf(campos_.unidades)) {
    const std::vector<std::string> ids = IdsUnidades(leidos_);
    campos_.unidades->clear();
    for (const auto& [id, codigo] : unidades_) {
      auto* item = new QListWidgetItem(Q(codigo), campos_.unidades);
      item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(id));
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(UnidadMarcada(ids, id) ? Qt::Checked : Qt::Unchecked);
    }
  }
  // The delay and the minimized flag come from the configuration read in Abrir, not from leidos_.
  if (campos_.delay != nullptr && pagina->isAncestorOf(campos_.delay)) {
    campos_.delay->setText(QString::number(delay_));
    campos_.minimizado->setChecked(minimizado_);
  }
}

// Values of built pages overwrite the ones read. Columns without a control keep their read text.
ParamTexts TfrmParam::Valores() const {
  // A page never shown gives back what it was read with.
  ParamTexts valores = leidos_;
  for (const auto& [columna, edit] : campos_.edits) {
    bool numero = edit->editType() == TZRAlignEdit::EditType::etInteger ||
                  edit->editType() == TZRAlignEdit::EditType::etFloat;
    // Numbers as the field reads them in its locale ("1,5" is one and a half).
    valores[columna] = S(numero ? edit->TextoInvariante() : edit->text());
  }
  // Boolean columns are stored as "1" or "0".
  for (const auto& [columna, check] : campos_.checks)
    valores[columna] = std::string(1, check->isChecked() ? '1' : '0');
  std::vector<std::string> ids;
  if (campos_.unidades != nullptr) {
    for (int i = 0; i < campos_.unidades->count(); ++i) {
      QListWidgetItem* item = campos_.unidades->item(i);
      if (item->checkState() == Qt::Checked)
        ids.push_back(std::to_string(item->data(Qt::UserRole).toLongLong()));
    }
  } else {
    // The units listed and marked, in the list's order, as the page would have shown them.
    const std::vector<std::string> leidas = IdsUnidades(leidos_);
    // Only ids that are present in unidades_ survive. For example, a read value of "3,9" with
    // units 3 and 5 gives "3".
    for (const auto& unidad : unidades_) {
      if (UnidadMarcada(leidas, unidad.first))
        ids.push_back(std::to_string(unidad.first));
    }
  }
  valores["unidad_medida_2"] = Join(ids, ",");
  return valores;
}

// The busy cursor ends before the refresh. The delay and the minimized flag come from the server
// page's controls when that page has been built; otherwise the configuration values are used.
bool TfrmParam::GrabarDatos() {
  bool ok = false;
  {
    CursorOcupado ocupado;
    int delay = delay_;
    bool minimizado = minimizado_;
    if (campos_.delay != nullptr) {
      delay = static_cast<int>(AEntero(Variant(S(campos_.delay->TextoInvariante()))));
      minimizado = campos_.minimizado->isChecked();
    }
    ok = GrabarDatosParametros(Valores(), delay, minimizado, vendedores_->Lista(), kOrigen);
  }
  if (ok) {
    // Set again so that the refresh does not mark the dialog as modified.
    llenando_ = true;
    vendedores_->Refrescar();  // the save may have changed series and their flags
    llenando_ = false;
    modificado_ = false;
  }
  return ok;
}

// The dialog stays open when the save fails. After a successful save modificado_ is already false,
// so done does not save a second time.
void TfrmParam::Grabar() {
  // A code still being typed is checked (and looked up) before it is stored.
  SalirDelCampoActivo(this);
  if (GrabarDatos())
    accept();
}

// All errors are shown in one warning, one per line. Nothing is shown when there are none.
void TfrmParam::GenerarVistas() {
  std::vector<std::string> errores;
  {
    CursorOcupado ocupado;
    errores = mg::GenerarVistas(HomeFolder());
  }
  if (!errores.empty())
    Dialogs().Warn(Q(Join(errores, "\n")));
}

// Every close passes through here, including accept, reject and Escape. modificado_ is cleared
// before the save, so a failed save is not tried again.
void TfrmParam::done(int result) {
  if (modificado_) {
    modificado_ = false;
    GrabarDatos();  // the window closes whether or not it worked
  }
  QDialog::done(result);
}

// When EnterPasaAlSiguiente does not handle the key, the dialog's default handling applies.
void TfrmParam::keyPressEvent(QKeyEvent* event) {
  if (!EnterPasaAlSiguiente(this, event))
    QDialog::keyPressEvent(event);
}

// The form lives on the stack for the whole time the dialog is shown. Abrir runs through the
// callback given to MostrarCentrada.
void MostrarParametros(QWidget* parent) {
  TfrmParam form(parent);
  MostrarCentrada(form, parent, [&form] { form.Abrir(); });
}

}  // namespace mg::gui
