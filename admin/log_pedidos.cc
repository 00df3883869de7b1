/*
 * Order log viewer built on TfrmVisorLog. Clase() describes its captions, key field and columns,
 * and TfrmLog overrides the base's hooks to load logs or device databases into comp_, whose
 * Pedidos and Renglones datasets back the header and line grids. Preparar sorts and checks the
 * loaded headers. The operator's corrections edit comp_->Pedidos in place, refresh the header
 * model and reselect a row, and Grabar hands the corrected data to the base's re-post.
 */
#include "admin/log_pedidos.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QTableView>
#include <QToolBar>

#include "common/field_formats.h"
#include "common/text.h"
#include "gui/widgets/dataset_model.h"
#include "gui/widgets/exportar.h"
#include "gui/widgets/sele_form.h"

namespace mg::gui {
namespace {

// Holds the captions, the file filter, the key field and the field/caption column pairs in display
// order. The export test expects these captions, in this order, as each sheet's first row.
ClaseVisor Clase() {
  ClaseVisor c;
  c.tipo = "PEDIDO";
  c.objeto = "frmLog";
  c.caption = "Leer LOG Pedidos/Comprobantes o Remitos";
  c.titulo = " COMPROBANTES LEIDOS:";
  c.nombre_en_titulo = true;
  c.archivo_titulo = "Seleccionar LOG Pedidos";
  c.archivo_filtro = "Log Pedidos (log_pedidos_*.txt);;Todos (*)";
  c.pendientes_hint = "Leer envíos de pedidos retenidos";
  c.pendientes_titulo = "Envíos de Pedidos Retenidos";
  c.clave = "nro_pedido";
  c.columnas_maestro = {
      {"cod_client", "Cliente"},  {"razon_soci", "Razón Social"}, {"n_cuit", "Documento"},
      {"nuevo", "Nuevo"},         {"motivo", "Motivo Error"},     {"cod_vended", "Vendedor"},
      {"fecha_pedi", "Fecha"},    {"nro_pedido", "Nº Interno"},   {"t_comp", "T. Comp."},
      {"n_comp", "Nº Comp."},     {"talon_ped", "Talonario"},     {"cod_transp", "Transp."},
      {"cod_sucurs", "Depósito"}, {"n_lista", "Lista"},           {"cond_vta", "Cond. Venta"},
      {"total_pedi", "Total"}};
  c.columnas_detalle = {
      {"nro_pedido", "Nº Interno"}, {"n_renglon", "Renglon"},       {"cod_articu", "Artículo"},
      {"cant_pedid", "Cantidad"},   {"can_equi_v", "Equivalencia"}, {"descuento", "Descuento"},
      {"precio", "Precio"}};
  c.mensajes_al_lado = true;
  c.tamano = QSize(1100, 640);
  return c;
}

// A field the row lacks reads as "", so with a layout that has no "nuevo", say, the callers'
// comparisons simply fail and they return.
std::string Texto(const RowView& row, std::string_view campo) {
  int i = row.fields().IndexOf(campo);
  return i < 0 ? std::string() : Trim(row.Value(static_cast<size_t>(i)).ToText());
}

}  // namespace

TfrmLog::TfrmLog(QWidget* parent, ConnectionFactory fabrica)
    : TfrmVisorLog(Clase(), parent, std::move(fabrica), true) {
  Construir(new DataSetModel(this));
  grilla_maestro_->setObjectName("GrillaCabeceras");
  grilla_detalle_->setObjectName("GrillaRenglones");
}

// Only delete and change-customer get tool bar buttons; the other actions reach the user through
// Menus(). The three that edit loaded headers go through AccionDeDatos, and the two that need
// nothing loaded go through AccionLibre.
void TfrmLog::AccionesPropias(QToolBar* tools) {
  QAction* borrar = NuevaHerramienta(tools, "GeneralBorrar", "Borrar Pedidos Con Error", "",
                                     QStyle::SP_TrashIcon);
  QAction* cliente = NuevaHerramienta(tools, "GeneralCliente", "Cambiar Cliente", "",
                                      QStyle::SP_FileDialogContentsView);
  auto* talonario = new QAction("Cambiar Talonario", this);
  talonario->setObjectName("GeneralTalonario");
  auto* android = new QAction("Leer Base Android", this);
  android->setObjectName("LeerBaseAndroid");
  auto* salir = new QAction("Salir", this);
  salir->setObjectName("Salir");
  connect(borrar, &QAction::triggered, this, [this] { BorrarConError(); });
  connect(cliente, &QAction::triggered, this, [this] { CambiarCliente(); });
  connect(talonario, &QAction::triggered, this, [this] { CambiarTalonario(); });
  connect(android, &QAction::triggered, this, [this] { LeerBaseAndroid(); });
  connect(salir, &QAction::triggered, this, &QDialog::close);
  for (QAction* a : {borrar, cliente, talonario})
    AccionDeDatos(a);
  for (QAction* a : {android, salir})
    AccionLibre(a);
}

// Every action is looked up by object name with Accion(), so AccionesPropias and the base's tools
// (GeneralListar, GeneralPendientes, GeneralAyuda) must already exist.
QMenuBar* TfrmLog::Menus() {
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
  menus->addMenu("Archivo")->addAction(Accion("Salir"));
  en_barra(Accion("GeneralListar"));
  menus->addAction(Accion("LeerBaseAndroid"));
  en_barra(Accion("GeneralPendientes"));
  QMenu* opciones = menus->addMenu("Opciones");
  opciones->addAction(Accion("GeneralCliente"));
  opciones->addAction(Accion("GeneralBorrar"));
  opciones->addSeparator();
  opciones->addAction(Accion("GeneralTalonario"));
  en_barra(Accion("GeneralAyuda"));
  return menus;
}

Carga TfrmLog::CargarPartes(const std::vector<std::string>& partes) {
  return CargarPartesPedidos(partes, *comp_);
}

// The index lists set the row order of both grids. Headers sort by type, number and internal
// number, so with the same type and an empty number, N1 comes before O1. A part lacking those
// columns throws DataSetError, which is swallowed so the load still shows.
void TfrmLog::Preparar() {
  FormatosCampos(*comp_->Pedidos, 2);
  FormatosCampos(*comp_->Renglones, 2);
  try {
    comp_->Pedidos->SetIndexFieldNames("t_comp; n_comp; nro_pedido");
    comp_->Renglones->SetIndexFieldNames("nro_pedido; n_renglon");
    comp_->Textos->SetIndexFieldNames("t_comp; n_comp; n_renglon");
  } catch (const DataSetError&) {
    // A part without the key columns keeps the order it came in.
  }
  // A failed check is reported but does not stop the load. The override cursor is popped for the
  // dialog and pushed back, which leaves the cursor stack as it was on entry.
  try {
    RevisarCabeceras(*comp_, origen_.envio.device_id);
  } catch (const std::exception& e) {
    QApplication::restoreOverrideCursor();
    Dialogs().Error(Q(e.what()));
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
}

// A cancelled dialog changes nothing. origen_ is reset even when the load fails, so an earlier
// log's upload or device never travels with these rows.
void TfrmLog::LeerBaseAndroid() {
  QString ruta = PedirArchivo("Seleccionar Base Android", "Base Android Pedidos (*)");
  if (ruta.isEmpty())
    return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  Carga carga = CargarBaseAndroid(S(ruta), *comp_);
  QApplication::restoreOverrideCursor();
  origen_ = {};
  origen_.envio.tipo = "PEDIDO";
  // A device's database carries no device identity: its seller is the key.
  if (carga == Carga::kCargado && comp_->Pedidos->RecordCount() > 0) {
    // Read from the current header after loading, so the whole database is filed under one seller;
    // in the test, seller "01" gives device_id "vendedor 01".
    origen_.envio.vendedor = Texto(*comp_->Pedidos, "cod_vended");
    origen_.envio.device_id = ClaveDeDispositivo("", "", origen_.envio.vendedor);
  }
  Mostrar(carga, QFileInfo(ruta).fileName());
}

void TfrmLog::BorrarConError() {
  if (!HayDatos())
    return;
  if (!Dialogs().Confirm(
          "Esta operación borra todos los Comprobantes Existentes de la grilla\n¿Confirma?")) {
    return;
  }
  mg::BorrarConError(*comp_);
  // The old current index may now lie past the end, so the first remaining header, if there is
  // one, is selected and the lines are rebound to it.
  maestro_->Refresh();
  if (maestro_->rowCount() > 0)
    grilla_maestro_->setCurrentIndex(maestro_->index(0, 0));
  VincularDetalle();
  ActualizarAcciones();
}

void TfrmLog::CambiarCliente() {
  QModelIndex actual = grilla_maestro_->currentIndex();
  if (!HayDatos() || !actual.isValid())
    return;
  DataSet& p = *comp_->Pedidos;
  // Grid rows count from 0 and records from 1, so grid row 2 is record 3.
  p.SetRecNo(static_cast<size_t>(actual.row()) + 1);
  if (Texto(p, "nuevo") != "S")
    return;
  TRegSele sele;
  BusquedaClientes(sele);
  if (!sele.Seleccionar(this))
    return;
  // The record is positioned again before writing, so the change lands on the chosen header
  // whatever the selection window did to the current record. The customer is no sort key, so the
  // header keeps its grid row.
  p.SetRecNo(static_cast<size_t>(actual.row()) + 1);
  mg::CambiarCliente(p, Texto(sele.resultado, "Codigo"), Texto(sele.resultado, "Nombre"),
                     Texto(sele.resultado, "Documento"));
  maestro_->Refresh();
  grilla_maestro_->setCurrentIndex(actual);
}

void TfrmLog::CambiarTalonario() {
  QModelIndex actual = grilla_maestro_->currentIndex();
  if (!HayDatos() || !actual.isValid())
    return;
  DataSet& p = *comp_->Pedidos;
  p.SetRecNo(static_cast<size_t>(actual.row()) + 1);
  const std::string t_comp = Texto(p, "t_comp");
  const int talon = p.FieldIndex("talon_ped");
  // Only a header with a type, a number and a positive series qualifies.
  if (t_comp.empty() || Texto(p, "n_comp").empty() || talon < 0 ||
      p.Value(static_cast<size_t>(talon)).ToInt() <= 0)
    return;
  // Taken before the change so that Locate can find the header again after the refresh.
  const Variant nro = p.Value("nro_pedido");
  TRegSele sele;
  BusquedaTalonario(sele, t_comp);
  if (!sele.Seleccionar(this))
    return;
  p.SetRecNo(static_cast<size_t>(actual.row()) + 1);
  mg::CambiarTalonario(p, sele.resultado.Value("Talonario").ToInt());
  maestro_->Refresh();
  // The emptied number moves the header within the order: it stays the current one.
  int fila = 0;
  // Record n is grid row n-1. A header that cannot be found falls back to the first row, keeping
  // the column the operator had.
  if (p.Locate("nro_pedido", {nro}))
    fila = static_cast<int>(p.RecNo()) - 1;
  grilla_maestro_->setCurrentIndex(maestro_->index(fila, actual.column()));
  VincularDetalle();
}

void TfrmLog::ExcelExtra() {
  if (comp_->ClientesNuevos)
    ExportarDatos(*comp_->ClientesNuevos, "Clientes Nuevos o Modificados", true);
}

void TfrmLog::Grabar() {
  if (!Dialogs().Confirm("¿Graba Comprobantes?") || !HayDatos())
    return;
  IniciarGrabacion();
}

// Built from comp_ as it stands now, so the operator's in-memory corrections are what the re-post
// sends.
std::vector<std::string> TfrmLog::Partes() { return PartesPedidos(*comp_); }

// Each posted document leaves the headers with one message line, as in "Grabado, se quita de la
// grilla: P1"; the failed ones stay for another try.
void TfrmLog::QuitarDeLaVista(const ResultadoIngreso& r) {
  QuitarGrabados(*comp_->Pedidos, r.comprobantes,
                 [this](const std::string& texto) { Mensaje(Q(texto)); });
}

// CambiarCliente reads back the aliases Codigo, Nombre and Documento by name; renaming one makes
// it write an empty value.
void BusquedaClientes(TRegSele& sele) {
  sele.titulo = "Buscar Clientes";
  sele.sql =
      "select cod_client as Codigo, razon_soci as Nombre, Domicilio, cuit as Documento "
      "from gva14";
  sele.columna_busqueda = "Codigo";
}

// Lists only the series of this type whose numbers the ERP assigns (edita_nro = 0).
// CambiarTalonario reads the Talonario column back as an integer.
void BusquedaTalonario(TRegSele& sele, const std::string& t_comp) {
  sele.titulo = "Buscar Talonario";
  sele.sql =
      "select comprob Comprobante, Talonario, Tipo, Sucursal, descrip Descripcion from "
      "gva43  where edita_nro = 0  and comprob = " +
      QuotedStr(t_comp);
  sele.columna_busqueda = "Talonario";
}

void MostrarLogPedidos(QWidget* parent) {
  TfrmLog form(parent);
  MostrarCentrado(form, parent);
}

}  // namespace mg::gui
