#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

#include "posting/intake.h"

class QAction;
class QDialog;
class QStatusBar;
class QTableView;
class QToolBar;
class QWidget;

// Pieces both log viewers share: their status bar, grids, the folder their file dialogs start in,
// and the re-post that runs on a worker thread. Main thread only, except where a comment says.
namespace mg::gui {

class DataSetModel;

// The status bar of an administration window: the ERP user and the company name.
QStatusBar* NuevaBarraEstado(QWidget* parent);

// A grid over `model` (read-only, one row selected whole or one cell as `filas` says, no row
// header, rows one line high).
QTableView* NuevaGrilla(QWidget* parent, DataSetModel* model, bool filas);

// Column widths that show every title whole and the widest cell text, up to `maximo` pixels.
void AjustarColumnas(QTableView* grilla, int maximo = 340);

// The folder the log dialogs start in: LogFolder() of the home folder (the program's own folder,
// or its "log" subfolder when that exists). The process's current directory stays as it is:
// device connections run in the same process.
QString CarpetaLogs();

// A tool-bar action with its object name, caption and hint, also added to the window so its
// shortcut works while the window is active.
QAction* NuevaAccion(QDialog* window, QToolBar* tools, const QString& name, const QString& caption,
                     const QString& hint, int icon);

// Runs the operator's re-post of an upload on a worker thread. `log` is called on the main thread
// for every message the posting reports, `terminado` on the main thread with the result. One
// re-post at a time per object; the object must outlive the run (windows refuse to close while
// Ocupado()).
class RepostEnSegundoPlano : public QObject {
  Q_OBJECT

 public:
  explicit RepostEnSegundoPlano(QObject* parent = nullptr);
  ~RepostEnSegundoPlano() override;

  // Starts Repostear(envio, id_ingreso, opciones) with `opciones.log` replaced by the hand-over
  // to `log`. False (nothing started) while another run is going.
  bool Iniciar(Envio envio, int64_t id_ingreso, OpcionesIngreso opciones,
               std::function<void(const QString&)> log,
               std::function<void(const ResultadoIngreso&)> terminado);
  bool Ocupado() const { return ocupado_; }
  // Waits (processing events, without spinning) until the run ends; for tests and the window's
  // destructor.
  void Esperar();

 signals:
  void Terminado();

 private:
  bool ocupado_ = false;
  class QThread* hilo_ = nullptr;
};

// Column widths of the quarantined uploads' selection window (id, device, received, reason,
// attempts): the reason is what the operator reads.
inline const std::vector<int> kAnchosPendientes = {50, 120, 120, 460, 60};

// The operator's connections for a re-post: the company database of the current settings.
ConnectionFactory FabricaEmpresa();

}  // namespace mg::gui
