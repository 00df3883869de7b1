#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

#include "admin/ventana_comun.h"
#include "posting/intake.h"

// Pieces both log viewers share: the folder their file dialogs start in and the re-post that runs
// on a worker thread (their tool bars, grids and status bars: admin/ventana_comun.h). Main thread
// only, except where a comment says.
namespace mg::gui {

class DataSetModel;

// The folder the log dialogs start in: LogFolder() of the home folder (the program's own folder,
// or its "log" subfolder when that exists). The process's current directory stays as it is:
// device connections run in the same process.
QString CarpetaLogs();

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
