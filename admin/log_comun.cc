#include "admin/log_comun.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QHeaderView>
#include <QLabel>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QThread>
#include <QToolBar>
#include <algorithm>

#include "common/config.h"
#include "common/db/modulo_db.h"
#include "common/home.h"
#include "gui/widgets/dataset_model.h"
#include "gui/widgets/operator_dialogs.h"
#include "server/startup.h"

namespace mg::gui {

QString CarpetaLogs() { return Q(LogFolder()); }

RepostEnSegundoPlano::RepostEnSegundoPlano(QObject* parent) : QObject(parent) {}

RepostEnSegundoPlano::~RepostEnSegundoPlano() { Esperar(); }

bool RepostEnSegundoPlano::Iniciar(Envio envio, int64_t id_ingreso, OpcionesIngreso opciones,
                                   std::function<void(const QString&)> log,
                                   std::function<void(const ResultadoIngreso&)> terminado) {
  if (ocupado_)
    return false;
  ocupado_ = true;
  // Messages cross to the main thread queued: the worker never waits for the window.
  opciones.log = [this, log](const std::string& texto, bool) {
    QMetaObject::invokeMethod(
        this, [log, linea = Q(texto)] { log(linea); }, Qt::QueuedConnection);
  };
  auto resultado = std::make_shared<ResultadoIngreso>();
  hilo_ = QThread::create([envio = std::move(envio), id_ingreso, opciones, resultado]() mutable {
    *resultado = Repostear(std::move(envio), id_ingreso, std::move(opciones));
  });
  connect(hilo_, &QThread::finished, this, [this, resultado, terminado] {
    hilo_->deleteLater();
    hilo_ = nullptr;
    ocupado_ = false;
    // Messages queued before the end are shown before the result is.
    QCoreApplication::sendPostedEvents(this);
    terminado(*resultado);
    emit Terminado();
  });
  hilo_->start();
  return true;
}

void RepostEnSegundoPlano::Esperar() {
  if (!ocupado_)
    return;
  // A loop that sleeps until the end: polling processEvents would spin this thread and take the
  // processor from the posting.
  QEventLoop loop;
  connect(this, &RepostEnSegundoPlano::Terminado, &loop, &QEventLoop::quit);
  loop.exec();
}

ConnectionFactory FabricaEmpresa() {
  return [config = CurrentConfig(), server = ServidorEmpresa()] {
    return NewCompanyConnection(config, server);
  };
}

}  // namespace mg::gui
