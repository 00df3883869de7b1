/*
 * Provides the lookup settings of the parameter columns and builds the edit controls of the
 * parameters window. Busquedas holds one Busqueda per lookup column, keyed by column name.
 * BusquedaDeParametro reads that table, and ConfigurarBusqueda and NuevaDescripcion apply an entry
 * to a TZRCampoSele. CamposParametros::Agregar takes the column's kind and label from
 * FindParamColumn and its lookup from BusquedaDeParametro, then builds a lookup field or a plain
 * field. It and AgregarCheck store each control under its column name, so the window can later
 * fill and read them by name.
 */
#include "admin/param_campos.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>

#include "gui/widgets/campo_sele.h"
#include "server/params/param_table.h"

namespace mg::gui {
namespace {

// Shared by talonario_a, talonario_b and talonario_c. Each of their entries repeats this
// restriction as its own where text for the existence test, so a change here has to be copied into
// all three entries.
constexpr const char* kSeriesFactura =
    "select talonario, tipo, sucursal, comprob, descrip, destino from gva43 where comprob in "
    "('', '   ', 'FAC') ";
// Shared by cuenta_efectivo and cuenta_cheque, which take only type 'O' accounts.
constexpr const char* kCuentasEfectivo =
    "select cod_cta Codigo, descripcio Descripcion, Tipo from sba01 where tipo = 'O' ";
// Shared by cuenta_fondo1 and cuenta_fondo2, which also take type 'B' accounts.
constexpr const char* kCuentasFondos =
    "select cod_cta Codigo, descripcio Descripcion, Tipo from sba01 where tipo in ('O', 'B') ";

// Built once on the first call and kept for the program's life, so pointers into it stay valid.
// Each entry lists the Busqueda fields in declaration order. vacio is true only for the four
// account lookups, cod_perfil and nro_de_lis, so only those accept an empty code.
const std::map<std::string, Busqueda>& Busquedas() {
  static const std::map<std::string, Busqueda> busquedas = {
      {"talonario_pedido",
       {"Buscar Talonario Pedido",
        "select comprob Comprobante, Talonario, Tipo, Sucursal, descrip Descripcion, [Edita "
        "Numero] = case when edita_nro = 1 then 'S' else 'N' end from gva43 where comprob = 'PED' ",
        "Talonario", "GVA43", "where comprob = 'PED' ", "Talonario", false, "Descripcion"}},
      {"talonario_remito",
       {"Buscar Talonario Remito",
        "select talonario, tipo, sucursal, comprob, descrip, destino from gva43 where comprob = "
        "'REM' ",
        "Talonario", "GVA43", "where comprob = 'REM' ", "Talonario", false, "descrip"}},
      {"cod_transp",
       {"Buscar Transporte", "select cod_transp as Codigo, nombre_tra as Nombre from gva24",
        "cod_transp", "GVA24", "", "Codigo", false, "Nombre"}},
      {"cod_deposi",
       {"Buscar Depósito",
        "select COD_SUCURS Codigo, NOMBRE_SUC Descripcion from STA22 where inhabilita = 0",
        "COD_SUCURS", "STA22", "where inhabilita = 0", "Codigo", false, "Descripcion"}},
      {"tipo_asiento",
       {"Selección Tipos de Asiento",
        "select cod_asiento_modelo_gv Codigo, desc_asiento_modelo_gv Descripcion from "
        "ASIENTO_MODELO_GV where factura = 'S' ",
        "cod_asiento_modelo_gv", "ASIENTO_MODELO_GV", "where factura = 'S' ", "Codigo", false,
        "Descripcion"}},
      {"talonario_a",
       {"Buscar Talonario A", kSeriesFactura, "talonario", "GVA43",
        "where comprob in ('', '   ', 'FAC') ", "Talonario", false, "descrip"}},
      {"talonario_b",
       {"Buscar Talonario B", kSeriesFactura, "talonario", "GVA43",
        "where comprob in ('', '   ', 'FAC') ", "Talonario", false, "descrip"}},
      {"talonario_c",
       {"Buscar Talonario C", kSeriesFactura, "talonario", "GVA43",
        "where comprob in ('', '   ', 'FAC') ", "Talonario", false, "descrip"}},
      {"talonario_recibo",
       {"Buscar Talonario Recibo",
        "select talonario, tipo, sucursal, comprob, descrip, destino from gva43 where comprob = "
        "'REC' and edita_nro = 1",
        "Talonario", "GVA43", "where comprob = 'REC' and edita_nro = 1", "Talonario", false,
        "descrip"}},
      {"cuenta_efectivo",
       {"Buscar Cuenta Fondos Efectivo", kCuentasEfectivo, "cod_cta", "sba01", "where tipo = 'O' ",
        "Codigo", true, "Descripcion"}},
      {"cuenta_cheque",
       {"Buscar Cuenta Fondos Cheque", kCuentasEfectivo, "cod_cta", "sba01", "where tipo = 'O' ",
        "Codigo", true, "Descripcion"}},
      {"cuenta_fondo1",
       {"Buscar Cuenta Fondos 1", kCuentasFondos, "cod_cta", "sba01", "where tipo in ('O', 'B') ",
        "Codigo", true, "Descripcion"}},
      {"cuenta_fondo2",
       {"Buscar Cuenta Fondos 2", kCuentasFondos, "cod_cta", "sba01", "where tipo in ('O', 'B') ",
        "Codigo", true, "Descripcion"}},
      {"cod_perfil",
       {"Buscar Perfil de Ventas", "select cod_perfil Codigo, descripcio Descripcion from gva51",
        "cod_perfil", "GVA51", "", "Codigo", true, "Descripcion"}},
      {"nro_de_lis",
       {"Buscar Lista de Precios", "select nro_de_lis Codigo, nombre_lis Descripcion from gva10",
        "nro_de_lis", "gva10", "", "Codigo", true, "Descripcion"}},
      {"talonario_cotizacion",
       {"Buscar Talonario Cotización",
        "select talonario, tipo, sucursal, comprob, descrip, destino from gva43 where comprob = "
        "'COT' ",
        "Talonario", "GVA43", "where comprob = 'COT' ", "Talonario", false, "descrip"}},
  };
  return busquedas;
}

}  // namespace

// Copies every field of the Busqueda onto the field's Sel* settings one to one. etiqueta becomes
// the label where the field shows the description of its code.
void ConfigurarBusqueda(TZRCampoSele* campo, const Busqueda& b, QLabel* etiqueta) {
  campo->SelTitulo = b.titulo;
  campo->SelSQL = b.sql;
  campo->SelCampoPrincipal = b.clave;
  campo->SelNombreTabla = b.tabla;
  campo->SelWhere = b.where;
  campo->SelColumnaInicial = b.columna_inicial;
  campo->SelCampoVacio = b.vacio;
  campo->SelColumnaDescripcion = b.descripcion;
  campo->SelEtiqueta = etiqueta;
}

// The label is created first because ConfigurarBusqueda needs it. For example, with an average
// character width of 7 pixels the minimum width is 238 pixels.
QLabel* NuevaDescripcion(TZRCampoSele* campo, const Busqueda& busqueda, QWidget* parent) {
  auto* etiqueta = new QLabel(parent);
  etiqueta->setMinimumWidth(etiqueta->fontMetrics().averageCharWidth() * 34);
  ConfigurarBusqueda(campo, busqueda, etiqueta);
  return etiqueta;
}

// Columns without an entry, such as "familia", get nullptr, and Agregar then builds a plain field
// for them.
const Busqueda* BusquedaDeParametro(const std::string& columna) {
  auto it = Busquedas().find(columna);
  return it == Busquedas().end() ? nullptr : &it->second;
}

// Lays out the grid as follows: column col holds the label, col + 1 the edit and col + 2 the
// lookup description. When FindParamColumn does not know the column, no label is added and the
// edit keeps its default type.
TZRAlignEdit* CamposParametros::Agregar(QGridLayout* grid, int fila, const std::string& columna,
                                        int ancho, int col) {
  const ParamColumn* column = FindParamColumn(columna);
  QWidget* parent = grid->parentWidget();
  TZRAlignEdit* edit = nullptr;
  // The lookup field doubles as the TZRAlignEdit that is returned and stored.
  if (const Busqueda* busqueda = BusquedaDeParametro(columna)) {
    auto* campo = new TZRCampoSele(parent);
    QLabel* descripcion = NuevaDescripcion(campo, *busqueda, parent);
    // The description label is named after the column, for example "desc_cod_deposi".
    descripcion->setObjectName(QString::fromStdString("desc_" + columna));
    grid->addWidget(descripcion, fila, col + 2);
    edit = campo;
  } else {
    edit = new TZRAlignEdit(parent);
  }
  // The edit's object name equals the column name.
  edit->setObjectName(QString::fromStdString(columna));
  // Kinds other than integer and number keep the edit's default type.
  if (column != nullptr && column->kind == ParamKind::kInteger)
    edit->SetEditType(TZRAlignEdit::EditType::etInteger);
  else if (column != nullptr && column->kind == ParamKind::kNumber)
    edit->SetEditType(TZRAlignEdit::EditType::etFloat);
  // The 12 pixels are added on top of the character room. For example, ancho 6 with 7-pixel
  // characters gives 54 pixels.
  edit->setFixedWidth(edit->fontMetrics().averageCharWidth() * ancho + 12);
  // The label is added only when the column is known and its label is not empty. Making the edit
  // its buddy lets the label's mnemonic move focus to it.
  if (column != nullptr && !column->label.empty()) {
    auto* label = new QLabel(
        QString::fromUtf8(column->label.data(), static_cast<qsizetype>(column->label.size())),
        parent);
    label->setBuddy(edit);
    grid->addWidget(label, fila, col);
  }
  grid->addWidget(edit, fila, col + 1, Qt::AlignLeft);
  // A column added twice replaces the stored pointer, while the earlier widget stays in the grid.
  edits[columna] = edit;
  return edit;
}

// An unknown column gives a check box with no text. The span of -1 stretches the box from column 0
// to the grid's last column.
QCheckBox* CamposParametros::AgregarCheck(QGridLayout* grid, int fila, const std::string& columna) {
  const ParamColumn* column = FindParamColumn(columna);
  QString text =
      column ? QString::fromUtf8(column->label.data(), static_cast<qsizetype>(column->label.size()))
             : QString();
  auto* check = new QCheckBox(text, grid->parentWidget());
  check->setObjectName(QString::fromStdString(columna));
  grid->addWidget(check, fila, 0, 1, -1);
  checks[columna] = check;
  return check;
}

}  // namespace mg::gui
