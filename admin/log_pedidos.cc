#include "admin/log_pedidos.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "common/config.h"
#include "common/field_formats.h"
#include "common/text.h"
#include "gui/widgets/dataset_model.h"
#include "gui/widgets/exportar.h"
#include "gui/widgets/operator_dialogs.h"
#include "gui/widgets/sele_form.h"

namespace mg::gui {
namespace {

constexpr const char* kTitulo = " COMPROBANTES LEIDOS:";

const std::vector<std::pair<std::string, QString>>& ColumnasCabeceras() {
  static const std::vector<std::pair<std::string, QString>> kColumnas = {
      {"cod_client", "Cliente"},  {"razon_soci", "Razón Social"}, {"n_cuit", "Documento"},
      {"nuevo", "Nuevo"},         {"motivo", "Motivo Error"},     {"cod_vended", "Vendedor"},
      {"fecha_pedi", "Fecha"},    {"nro_pedido", "Nº Interno"},   {"t_comp", "T. Comp."},
      {"n_comp", "Nº Comp."},     {"talon_ped", "Talonario"},     {"cod_transp", "Transp."},
      {"cod_sucurs", "Depósito"}, {"n_lista", "Lista"},           {"cond_vta", "Cond. Venta"},
      {"total_pedi", "Total"}};
  return kColumnas;
}

const std::vector<std::pair<std::string, QString>>& ColumnasRenglones() {
  static const std::vector<std::pair<std::string, QString>> kColumnas = {
      {"nro_pedido", "Nº Interno"}, {"n_renglon", "Renglon"},       {"cod_articu", "Artículo"},
      {"cant_pedid", "Cantidad"},   {"can_equi_v", "Equivalencia"}, {"descuento", "Descuento"},
      {"precio", "Precio"}};
  return kColumnas;
}

// The columns of `lista` that the dataset has (a log of an older device may lack some).
std::vector<std::pair<std::string, QString>> Presentes(
    const DataSet& datos, const std::vector<std::pair<std::string, QString>>& lista) {
  std::vector<std::pair<std::string, QString>> presentes;
  for (const auto& c : lista) {
    if (datos.FieldIndex(c.first) >= 0)
      presentes.push_back(c);
  }
  return presentes;
}

std::string Texto(const RowView& row, std::string_view campo) {
  int i = row.fields().IndexOf(campo);
  return i < 0 ? std::string() : Trim(row.Value(static_cast<size_t>(i)).ToText());
}

}  // namespace

TfrmLog::TfrmLog(QWidget* parent, ConnectionFactory fabrica)
    : QDialog(parent), fabrica_(fabrica ? std::move(fabrica) : FabricaEmpresa()) {
  setObjectName("frmLog");
  setWindowTitle("Leer LOG Pedidos/Comprobantes o Remitos");
  setModal(true);
  comp_ = std::make_unique<TZRComprobante>(
      nullptr, [this](const std::string& texto, bool) { Mensaje(Q(texto)); });
  repost_ = new RepostEnSegundoPlano(this);
  BuildUi();
  ActualizarAcciones();
}

TfrmLog::~TfrmLog() {
  repost_->Esperar();
  model_renglones_->SetDataSet(nullptr);
  model_cabeceras_->SetDataSet(nullptr);
}

QAction* TfrmLog::Accion(const QString& name) const { return findChild<QAction*>(name); }

void TfrmLog::BuildUi() {
  auto* tools = new QToolBar(this);
  tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  tools->setIconSize(QSize(20, 20));
  QAction* buscar = NuevaAccion(this, tools, "GeneralListar", "Buscar",
                                "Buscar archivo Log Pedidos", QStyle::SP_DialogOpenButton);
  QAction* grabar = NuevaAccion(this, tools, "GeneralSave", "Grabar", "Grabar Pedidos",
                                QStyle::SP_DialogSaveButton);
  grabar->setShortcut(Qt::Key_F10);
  grabar->setShortcutContext(Qt::WindowShortcut);
  QAction* cancelar =
      NuevaAccion(this, tools, "GeneralCancel", "Cancelar", "", QStyle::SP_DialogCancelButton);
  QAction* borrar = NuevaAccion(this, tools, "GeneralBorrar", "Borrar Pedidos Con Error", "",
                                QStyle::SP_TrashIcon);
  QAction* cliente = NuevaAccion(this, tools, "GeneralCliente", "Cambiar Cliente", "",
                                 QStyle::SP_FileDialogContentsView);
  QAction* excel =
      NuevaAccion(this, tools, "GeneralExcel", "Excel", "", QStyle::SP_FileDialogDetailedView);
  QAction* pendientes = NuevaAccion(this, tools, "GeneralPendientes", "Leer Pendientes",
                                    "Leer envíos de pedidos retenidos", QStyle::SP_BrowserReload);
  QAction* ayuda =
      NuevaAccion(this, tools, "GeneralAyuda", "Ayuda", "", QStyle::SP_DialogHelpButton);
  // The server names no help file, so there is no contents page to show.
  ayuda->setEnabled(false);
  auto* talonario = new QAction("Cambiar Talonario", this);
  talonario->setObjectName("GeneralTalonario");
  auto* android = new QAction("Leer Base Android", this);
  android->setObjectName("LeerBaseAndroid");
  auto* salir = new QAction("Salir", this);
  salir->setObjectName("Salir");

  connect(buscar, &QAction::triggered, this, [this] { Buscar(); });
  connect(grabar, &QAction::triggered, this, [this] { Grabar(); });
  connect(cancelar, &QAction::triggered, this, [this] { Cancelar(); });
  connect(borrar, &QAction::triggered, this, [this] { BorrarConError(); });
  connect(cliente, &QAction::triggered, this, [this] { CambiarCliente(); });
  connect(excel, &QAction::triggered, this, [this] { Excel(); });
  connect(pendientes, &QAction::triggered, this, [this] { LeerPendientes(); });
  connect(talonario, &QAction::triggered, this, [this] { CambiarTalonario(); });
  connect(android, &QAction::triggered, this, [this] { LeerBaseAndroid(); });
  connect(salir, &QAction::triggered, this, &QDialog::close);

  auto* menus = new QMenuBar(this);
  // Items of the bar itself show their caption, never the tool bar's icon: each is a plain
  // action that follows its tool's state.
  auto en_barra = [this, menus](QAction* tool) {
    auto* item = new QAction(tool->text(), this);
    item->setEnabled(tool->isEnabled());
    connect(item, &QAction::triggered, tool, &QAction::trigger);
    connect(tool, &QAction::enabledChanged, item, &QAction::setEnabled);
    menus->addAction(item);
  };
  menus->addMenu("Archivo")->addAction(salir);
  en_barra(buscar);
  menus->addAction(android);
  en_barra(pendientes);
  QMenu* opciones = menus->addMenu("Opciones");
  opciones->addAction(cliente);
  opciones->addAction(borrar);
  opciones->addSeparator();
  opciones->addAction(talonario);
  en_barra(ayuda);

  model_cabeceras_ = new DataSetModel(this);
  model_renglones_ = new DataSetModel(this);
  cabeceras_ = NuevaGrilla(this, model_cabeceras_, false);
  cabeceras_->setObjectName("GrillaCabeceras");
  renglones_ = NuevaGrilla(this, model_renglones_, true);
  renglones_->setObjectName("GrillaRenglones");
  LinkMasterDetail(cabeceras_, model_cabeceras_, "nro_pedido", model_renglones_, "nro_pedido");

  titulo_ = new QLabel(kTitulo, this);
  titulo_->setObjectName("Titulo");
  QFont negrita = titulo_->font();
  negrita.setBold(true);
  titulo_->setFont(negrita);
  mensajes_ = new QPlainTextEdit(this);
  mensajes_->setObjectName("Mensajes");
  mensajes_->setReadOnly(true);
  mensajes_->setLineWrapMode(QPlainTextEdit::NoWrap);

  auto* abajo = new QSplitter(Qt::Horizontal, this);
  abajo->addWidget(renglones_);
  abajo->addWidget(mensajes_);
  abajo->setStretchFactor(0, 3);
  abajo->setStretchFactor(1, 2);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(2);
  root->setMenuBar(menus);
  root->addWidget(tools);
  root->addWidget(cabeceras_, 3);
  root->addWidget(titulo_);
  root->addWidget(abajo, 2);
  root->addWidget(NuevaBarraEstado(this));
  resize(1100, 640);
}

bool TfrmLog::HayCabeceras() const {
  const DataSet* p = model_cabeceras_->dataset();
  return p && !p->IsEmpty();
}

void TfrmLog::ActualizarAcciones() {
  const bool ocupado = repost_->Ocupado();
  const bool datos = !ocupado && HayCabeceras();
  for (const char* name :
       {"GeneralSave", "GeneralBorrar", "GeneralCliente", "GeneralExcel", "GeneralTalonario"}) {
    Accion(name)->setEnabled(datos);
  }
  for (const char* name :
       {"GeneralListar", "GeneralCancel", "GeneralPendientes", "LeerBaseAndroid", "Salir"}) {
    Accion(name)->setEnabled(!ocupado);
  }
}

void TfrmLog::Mensaje(const QString& texto) { mensajes_->appendPlainText(texto); }

void TfrmLog::Desadjuntar() {
  model_renglones_->SetDataSet(nullptr);
  model_cabeceras_->SetDataSet(nullptr);
}

void TfrmLog::Adjuntar() {
  if (!comp_->Pedidos || !comp_->Renglones)
    return;
  model_renglones_->SetDataSet(comp_->Renglones.get());
  model_renglones_->SetColumns(Presentes(*comp_->Renglones, ColumnasRenglones()));
  model_cabeceras_->SetDataSet(comp_->Pedidos.get());
  model_cabeceras_->SetColumns(Presentes(*comp_->Pedidos, ColumnasCabeceras()));
  AjustarColumnas(cabeceras_);
  AjustarColumnas(renglones_);
  if (model_cabeceras_->rowCount() > 0)
    cabeceras_->setCurrentIndex(model_cabeceras_->index(0, 0));
  VincularRenglones();
}

void TfrmLog::VincularRenglones() {
  QModelIndex actual = cabeceras_->currentIndex();
  DataSet* p = model_cabeceras_->dataset();
  if (!p || !actual.isValid() || static_cast<size_t>(actual.row()) >= p->RecordCount()) {
    model_renglones_->HideAllRows();
    return;
  }
  model_renglones_->FilterByKeys("nro_pedido",
                                 {p->RowAt(static_cast<size_t>(actual.row())).Value("nro_pedido")});
}

void TfrmLog::Cancelar() {
  Desadjuntar();
  titulo_->setText(kTitulo);
  ActualizarAcciones();
}

void TfrmLog::Buscar() {
  FileRequest request{"Seleccionar LOG Pedidos", CarpetaLogs(),
                      "Log Pedidos (log_pedidos_*.txt);;Todos (*)", false};
  QString ruta = Dialogs().ChooseFile(request);
  Desadjuntar();
  comp_->LiberarDatos();
  ActualizarAcciones();
  if (ruta.isEmpty() || !QFileInfo(ruta).isFile())
    return;
  CargarArchivo(ruta);
}

void TfrmLog::CargarArchivo(const QString& ruta) {
  Desadjuntar();
  comp_->LiberarDatos();
  titulo_->setText(QString(kTitulo) + " " + QFileInfo(ruta).fileName());
  QApplication::setOverrideCursor(Qt::WaitCursor);
  Carga carga = Carga::kNada;
  std::optional<LogLeido> log = LeerLog(S(ruta), nullptr);
  if (log && log->tipo == "PEDIDO") {
    try {
      origen_ = {};
      origen_.envio.tipo = "PEDIDO";
      origen_.envio.device_id = ClaveDeLog(*log);
      origen_.envio.sistema = log->sistema;
      origen_.envio.version = log->version;
      origen_.envio.version_interna = std::atoi(log->version_interna.c_str());
      origen_.envio.vendedor = log->vendedor;
      origen_.envio.device = log->device;
      carga = CargarPartesPedidos(log->partes, *comp_);
    } catch (const std::exception& e) {
      QApplication::restoreOverrideCursor();
      Dialogs().Error(Q(e.what()));
      return;
    }
  }
  QApplication::restoreOverrideCursor();
  Mostrar(carga, QFileInfo(ruta).fileName());
}

void TfrmLog::Mostrar(Carga carga, const QString& nombre) {
  titulo_->setText(QString(kTitulo) + " " + nombre);
  if (carga == Carga::kErrorXml)
    Dialogs().Warn("Error al leer XML");
  if (carga != Carga::kCargado) {
    ActualizarAcciones();
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  FormatosCampos(*comp_->Pedidos, 2);
  FormatosCampos(*comp_->Renglones, 2);
  try {
    comp_->Pedidos->SetIndexFieldNames("t_comp; n_comp; nro_pedido");
    comp_->Renglones->SetIndexFieldNames("nro_pedido; n_renglon");
    comp_->Textos->SetIndexFieldNames("t_comp; n_comp; n_renglon");
  } catch (const DataSetError&) {
    // A part without the key columns keeps the order it came in.
  }
  try {
    RevisarCabeceras(*comp_, origen_.envio.device_id);
  } catch (const std::exception& e) {
    QApplication::restoreOverrideCursor();
    Dialogs().Error(Q(e.what()));
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  Adjuntar();
  QApplication::restoreOverrideCursor();
  ActualizarAcciones();
}

void TfrmLog::LeerBaseAndroid() {
  FileRequest request{"Seleccionar Base Android", CarpetaLogs(), "Base Android Pedidos (*)", false};
  QString ruta = Dialogs().ChooseFile(request);
  Desadjuntar();
  comp_->LiberarDatos();
  ActualizarAcciones();
  if (ruta.isEmpty() || !QFileInfo(ruta).isFile())
    return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  Carga carga = CargarBaseAndroid(S(ruta), *comp_);
  QApplication::restoreOverrideCursor();
  origen_ = {};
  origen_.envio.tipo = "PEDIDO";
  // A device's database carries no device identity: its seller is the key.
  if (carga == Carga::kCargado && comp_->Pedidos->RecordCount() > 0) {
    origen_.envio.vendedor = Texto(*comp_->Pedidos, "cod_vended");
    origen_.envio.device_id = ClaveDeDispositivo("", "", origen_.envio.vendedor);
  }
  Mostrar(carga, QFileInfo(ruta).fileName());
}

void TfrmLog::LeerPendientes() {
  TRegSele sele;
  sele.titulo = "Envíos de Pedidos Retenidos";
  sele.sql = SqlPendientes("PEDIDO");
  sele.columna_busqueda = "id";
  sele.anchos = kAnchosPendientes;
  if (!sele.Seleccionar(this))
    return;
  const int64_t id = sele.resultado.Value("id").ToInt();
  Desadjuntar();
  comp_->LiberarDatos();
  Carga carga = Carga::kNada;
  try {
    std::optional<Envio> envio = LeerEnvioGuardado(id);
    if (envio) {
      origen_ = {*envio, id, "Envío " + std::to_string(id)};
      carga = CargarPartesPedidos(envio->partes, *comp_);
    }
  } catch (const std::exception& e) {
    Dialogs().Error(Q(e.what()));
  }
  Mostrar(carga, Q("Envío " + std::to_string(id)));
}

void TfrmLog::BorrarConError() {
  if (!HayCabeceras())
    return;
  if (!Dialogs().Confirm(
          "Esta operación borra todos los Comprobantes Existentes de la grilla\n¿Confirma?")) {
    return;
  }
  mg::BorrarConError(*comp_);
  model_cabeceras_->Refresh();
  if (model_cabeceras_->rowCount() > 0)
    cabeceras_->setCurrentIndex(model_cabeceras_->index(0, 0));
  VincularRenglones();
  ActualizarAcciones();
}

void TfrmLog::CambiarCliente() {
  QModelIndex actual = cabeceras_->currentIndex();
  if (!HayCabeceras() || !actual.isValid())
    return;
  DataSet& p = *comp_->Pedidos;
  p.SetRecNo(static_cast<size_t>(actual.row()) + 1);
  if (Texto(p, "nuevo") != "S")
    return;
  TRegSele sele;
  sele.titulo = "Buscar Clientes";
  sele.sql =
      "select cod_client as Codigo, razon_soci as Nombre, Domicilio, cuit as Documento "
      "from gva14";
  sele.columna_busqueda = "Codigo";
  if (!sele.Seleccionar(this))
    return;
  p.SetRecNo(static_cast<size_t>(actual.row()) + 1);
  mg::CambiarCliente(p, Texto(sele.resultado, "Codigo"), Texto(sele.resultado, "Nombre"),
                     Texto(sele.resultado, "Documento"));
  model_cabeceras_->Refresh();
  cabeceras_->setCurrentIndex(actual);
}

void TfrmLog::CambiarTalonario() {
  QModelIndex actual = cabeceras_->currentIndex();
  if (!HayCabeceras() || !actual.isValid())
    return;
  DataSet& p = *comp_->Pedidos;
  p.SetRecNo(static_cast<size_t>(actual.row()) + 1);
  const std::string t_comp = Texto(p, "t_comp");
  const int talon = p.FieldIndex("talon_ped");
  if (t_comp.empty() || Texto(p, "n_comp").empty() || talon < 0 ||
      p.Value(static_cast<size_t>(talon)).ToInt() <= 0)
    return;
  const Variant nro = p.Value("nro_pedido");
  TRegSele sele;
  sele.titulo = "Buscar Talonario";
  sele.sql =
      "select comprob Comprobante, Talonario, Tipo, Sucursal, descrip Descripcion from "
      "gva43  where edita_nro = 0  and comprob = " +
      QuotedStr(t_comp);
  sele.columna_busqueda = "Talonario";
  if (!sele.Seleccionar(this))
    return;
  p.SetRecNo(static_cast<size_t>(actual.row()) + 1);
  mg::CambiarTalonario(p, sele.resultado.Value("Talonario").ToInt());
  model_cabeceras_->Refresh();
  // The emptied number moves the header within the order: it stays the current one.
  int fila = 0;
  if (p.Locate("nro_pedido", {nro}))
    fila = static_cast<int>(p.RecNo()) - 1;
  cabeceras_->setCurrentIndex(model_cabeceras_->index(fila, actual.column()));
  VincularRenglones();
}

void TfrmLog::Excel() {
  if (!HayCabeceras())
    return;
  ExportarGrilla(cabeceras_, "");
  model_renglones_->FilterByKeys("nro_pedido", {});
  ExportarGrilla(renglones_, "");
  if (comp_->ClientesNuevos)
    ExportarDatos(*comp_->ClientesNuevos, "Clientes Nuevos o Modificados", true);
  VincularRenglones();
}

void TfrmLog::Grabar() {
  if (!Dialogs().Confirm("¿Graba Comprobantes?") || !HayCabeceras())
    return;
  Envio envio = origen_.envio;
  envio.partes = PartesPedidos(*comp_);
  Desadjuntar();
  QApplication::setOverrideCursor(Qt::BusyCursor);
  OpcionesIngreso opciones;
  opciones.fabrica = fabrica_;
  opciones.servidor = ServidorActual(CurrentConfig().IdProceso);
  repost_->Iniciar(
      std::move(envio), origen_.id_ingreso, std::move(opciones),
      [this](const QString& texto) { Mensaje(texto); },
      [this](const ResultadoIngreso& r) { FinGrabacion(r); });
  ActualizarAcciones();
}

void TfrmLog::FinGrabacion(const ResultadoIngreso& r) {
  QApplication::restoreOverrideCursor();
  if (r.grabo) {
    Cancelar();
  } else {
    QuitarGrabados(*comp_->Pedidos, r.comprobantes,
                   [this](const std::string& texto) { Mensaje(Q(texto)); });
    Adjuntar();
  }
  ActualizarAcciones();
  emit GrabacionTerminada(r.grabo);
}

void TfrmLog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    focusNextChild();  // Enter moves to the next control
    return;
  }
  QDialog::keyPressEvent(event);
}

void TfrmLog::closeEvent(QCloseEvent* event) {
  if (repost_->Ocupado()) {
    event->ignore();  // the posting runs to its end first
    return;
  }
  QDialog::closeEvent(event);
}

void TfrmLog::reject() {
  if (!repost_->Ocupado())
    QDialog::reject();
}

void MostrarLogPedidos(QWidget* parent) {
  TfrmLog form(parent);
  if (parent) {
    QRect p = parent->frameGeometry();
    form.move(p.center() - form.rect().center());
  }
  form.exec();
}

}  // namespace mg::gui
