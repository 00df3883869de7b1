#pragma once

#include <QString>
#include <functional>

class QAction;
class QDialog;
class QIcon;
class QKeyEvent;
class QLabel;
class QStatusBar;
class QTableView;
class QToolBar;
class QWidget;

// Pieces every administration window shares: its tool bar and actions, the status bar with the
// ERP user and the company, read-only grids and their column widths, Enter moving to the next
// field, and the modal opening centred over the main window. Main thread only.
namespace mg::gui {

class DataSetModel;

// The tool bar of an administration window (text beside 20-pixel icons), owned by `window`.
QToolBar* NuevaBarraHerramientas(QWidget* window);

// The standard icon `icon` (a QStyle::StandardPixmap) of `widget`'s style. Each is read once per
// style: the style decodes its image files again on every request, which cost a window with a few
// tool buttons more than building all its fields.
QIcon IconoEstandar(const QWidget* widget, int icon);

// A tool-bar action with its object name, caption and hint, also added to the window so its
// shortcut works while the window is active.
QAction* NuevaAccion(QDialog* window, QToolBar* tools, const QString& name, const QString& caption,
                     const QString& hint, int icon);

// The action `GeneralSave` "Grabar" with its key F10 (while the window is active).
QAction* NuevaAccionGrabar(QDialog* window, QToolBar* tools, const QString& hint = {});

// The status bar of an administration window: the ERP user (label "PanelUsuario") and the company
// name ("PanelEmpresa") of the running settings.
QStatusBar* NuevaBarraEstado(QWidget* parent);
// The user or company label of a bar made by NuevaBarraEstado (nullptr for another widget).
QLabel* PanelUsuario(QStatusBar* barra);
QLabel* PanelEmpresa(QStatusBar* barra);

// A grid over `model` (read-only, one row selected whole or one cell as `filas` says, no row
// header, rows one line high, titles centred).
QTableView* NuevaGrilla(QWidget* parent, DataSetModel* model, bool filas);

// Column widths that show every title whole (with `margen_titulo` pixels around it) and the widest
// cell text (of the first 500 rows), at least `minimo` and at most `maximo` pixels.
void AjustarColumnas(QTableView* grilla, int maximo = 340, int minimo = 0, int margen_titulo = 24);

// The administration windows' Enter key: moves the focus to the next field and swallows the key.
// Returns false (nothing done) for any other key. Call it first in keyPressEvent.
bool EnterPasaAlSiguiente(QWidget* window, QKeyEvent* event);

// Runs `cargar` (the window's first read; empty for none), then shows `form` modally, centred
// over `parent` when there is one. A `cargar` that raises shows its message and no window;
// returns false then, else true after the window closed.
bool MostrarCentrada(QDialog& form, QWidget* parent, const std::function<void()>& cargar = {});

}  // namespace mg::gui
