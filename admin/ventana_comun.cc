/*
 * Builds the pieces the administration dialogs share and the steps they take to open. NuevaAccion
 * registers each tool-bar action on both the tool bar and the dialog, and takes its icon from
 * IconoEstandar's process-wide cache. NuevaBarraEstado names its two labels so that PanelUsuario
 * and PanelEmpresa can find them again. NuevaGrilla makes a read-only grid, and AjustarColumnas
 * later measures its widths when the model is a DataSetModel. MostrarCentrada runs the loading
 * callback before it shows the dialog.
 */
#include "admin/ventana_comun.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <algorithm>
#include <map>
#include <utility>

#include "common/config.h"
#include "gui/widgets/dataset_model.h"
#include "gui/widgets/operator_dialogs.h"

namespace mg::gui {

QToolBar* NuevaBarraHerramientas(QWidget* window) {
  auto* tools = new QToolBar(window);
  tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  tools->setIconSize(QSize(20, 20));
  return tools;
}

QIcon IconoEstandar(const QWidget* widget, int icon) {
  // The cache lasts for the whole process and is keyed by style name and pixmap id. Widgets that
  // share a style share entries, and a widget with another style gets its own.
  static std::map<std::pair<QString, int>, QIcon> leidos;
  QStyle* style = widget->style();
  auto clave = std::make_pair(style->name(), icon);
  auto it = leidos.find(clave);
  // On a miss, emplace inserts the icon and returns its entry, so `it` points at a valid entry for
  // the return below.
  if (it == leidos.end())
    it =
        leidos.emplace(clave, style->standardIcon(static_cast<QStyle::StandardPixmap>(icon))).first;
  return it->second;
}

QAction* NuevaAccion(QDialog* window, QToolBar* tools, const QString& name, const QString& caption,
                     const QString& hint, int icon) {
  QAction* action = tools->addAction(IconoEstandar(window, icon), caption);
  action->setObjectName(name);
  if (!hint.isEmpty())
    action->setToolTip(hint);
  window->addAction(action);
  return action;
}

QAction* NuevaAccionGrabar(QDialog* window, QToolBar* tools, const QString& hint) {
  QAction* grabar =
      NuevaAccion(window, tools, "GeneralSave", "Grabar", hint, QStyle::SP_DialogSaveButton);
  grabar->setShortcut(Qt::Key_F10);
  // WindowShortcut makes F10 fire only while the dialog that owns the action is the active window.
  grabar->setShortcutContext(Qt::WindowShortcut);
  return grabar;
}

QStatusBar* NuevaBarraEstado(QWidget* parent) {
  auto* status = new QStatusBar(parent);
  status->setSizeGripEnabled(false);
  // The settings are read once, when the bar is built. The labels keep that text until someone
  // sets it again.
  Config config = CurrentConfig();
  auto* usuario = new QLabel(Q(config.UsuarioTango), status);
  // These object names are the keys that PanelUsuario and PanelEmpresa search for. Renaming one
  // makes its lookup return nullptr.
  usuario->setObjectName("PanelUsuario");
  auto* empresa = new QLabel(Q(config.EmpresaTango), status);
  empresa->setObjectName("PanelEmpresa");
  usuario->setMinimumWidth(150);
  empresa->setMinimumWidth(200);
  status->addWidget(usuario);
  // Stretch 1 gives the company label the rest of the bar's width, while the user label stays at
  // its 150-pixel minimum or more.
  status->addWidget(empresa, 1);
  return status;
}

QLabel* PanelUsuario(QStatusBar* barra) {
  return barra ? barra->findChild<QLabel*>("PanelUsuario") : nullptr;
}

QLabel* PanelEmpresa(QStatusBar* barra) {
  return barra ? barra->findChild<QLabel*>("PanelEmpresa") : nullptr;
}

QTableView* NuevaGrilla(QWidget* parent, DataSetModel* model, bool filas) {
  auto* grilla = new QTableView(parent);
  grilla->setModel(model);
  grilla->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grilla->setSelectionBehavior(filas ? QAbstractItemView::SelectRows
                                     : QAbstractItemView::SelectItems);
  grilla->setSelectionMode(QAbstractItemView::SingleSelection);
  grilla->verticalHeader()->hide();
  // Rows are the font height plus 6 pixels, e.g. 19 pixels for a 13-pixel font.
  grilla->verticalHeader()->setDefaultSectionSize(grilla->fontMetrics().height() + 6);
  grilla->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  grilla->setWordWrap(false);
  grilla->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  return grilla;
}

void AjustarColumnas(QTableView* grilla, int maximo, int minimo, int margen_titulo) {
  // CellText exists only on DataSetModel, so a grid over any other model keeps its widths.
  auto* model = qobject_cast<DataSetModel*>(grilla->model());
  if (!model)
    return;
  QFontMetrics fm = grilla->fontMetrics();
  QFontMetrics hm = grilla->horizontalHeader()->fontMetrics();
  // Enough rows to judge the widths without walking a large list: measuring a cell formats its
  // text, and on a log of thousands of lines 500 rows cost a noticeable part of the load.
  const int filas = std::min(model->rowCount(), 100);
  for (int c = 0; c < model->columnCount(); ++c) {
    // Example with the defaults (maximo 340, minimo 0, margin 24): a 60-pixel title gives 84 and a
    // 100-pixel cell gives 116, so the column is 116. A 400-pixel cell would give 416, which is
    // cut to 340.
    int w = std::max(minimo, hm.horizontalAdvance(model->headerData(c, Qt::Horizontal).toString()) +
                                 margen_titulo);
    for (int r = 0; r < filas; ++r)
      w = std::max(w, fm.horizontalAdvance(model->CellText(r, c)) + 16);
    grilla->setColumnWidth(c, std::min(w, maximo));
  }
}

bool EnterPasaAlSiguiente(QWidget* window, QKeyEvent* event) {
  if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
    return false;
  // The window moves the focus as it does for Tab (focusNextChild is not reachable from here).
  QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
  // sendEvent delivers synchronously, so the window's own Tab handling has run before this
  // returns.
  QCoreApplication::sendEvent(window, &tab);
  // Accepting the Enter event keeps it from propagating any further.
  event->accept();
  return true;
}

bool MostrarCentrada(QDialog& form, QWidget* parent, const std::function<void()>& cargar) {
  if (cargar) {
    try {
      cargar();
    } catch (const std::exception& e) {
      Dialogs().Error(Q(e.what()));
      return false;
    }
  }
  if (parent) {
    QRect p = parent->frameGeometry();
    // The form's centre is placed on the parent's frame centre. Example: a frame centred at
    // (500,400) and a 300x200 form, whose rect centre is (149,99) because QRect rounds down, put
    // the form at (351,301).
    form.move(p.center() - form.rect().center());
  }
  // The result of exec is ignored, so true comes back whether the dialog was accepted or rejected.
  form.exec();
  return true;
}

}  // namespace mg::gui
