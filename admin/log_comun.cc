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

QStatusBar* NuevaBarraEstado(QWidget* parent) {
  auto* status = new QStatusBar(parent);
  status->setSizeGripEnabled(false);
  Config config = CurrentConfig();
  auto* usuario = new QLabel(Q(config.UsuarioTango), status);
  usuario->setObjectName("PanelUsuario");
  auto* empresa = new QLabel(Q(config.EmpresaTango), status);
  empresa->setObjectName("PanelEmpresa");
  usuario->setMinimumWidth(150);
  empresa->setMinimumWidth(200);
  status->addWidget(usuario);
  status->addWidget(empresa, 1);
  return status;
}

QTableView* NuevaGrilla(QWidget* parent, DataSetModel* model, bool filas) {
  auto* grilla = new QTableView(parent);
  grilla->setModel(model);
  grilla->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grilla->setSelectionBehavior(filas ? QAbstractItemView::SelectRows
                                     : QAbstractItemView::SelectItems);
  grilla->setSelectionMode(QAbstractItemView::SingleSelection);
  grilla->verticalHeader()->hide();
  grilla->verticalHeader()->setDefaultSectionSize(grilla->fontMetrics().height() + 6);
  grilla->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  grilla->setWordWrap(false);
  grilla->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  return grilla;
}

void AjustarColumnas(QTableView* grilla, int maximo) {
  auto* model = qobject_cast<DataSetModel*>(grilla->model());
  if (!model)
    return;
  QFontMetrics fm = grilla->fontMetrics();
  QFontMetrics hm = grilla->horizontalHeader()->fontMetrics();
  // Enough rows to judge the widths without walking a large log.
  const int filas = std::min(model->rowCount(), 500);
  for (int c = 0; c < model->columnCount(); ++c) {
    int w = hm.horizontalAdvance(model->headerData(c, Qt::Horizontal).toString()) + 24;
    for (int r = 0; r < filas; ++r)
      w = std::max(w, fm.horizontalAdvance(model->CellText(r, c)) + 16);
    grilla->setColumnWidth(c, std::min(w, maximo));
  }
}

QString CarpetaLogs() { return Q(LogFolder()); }

QAction* NuevaAccion(QDialog* window, QToolBar* tools, const QString& name, const QString& caption,
                     const QString& hint, int icon) {
  QAction* action = tools->addAction(
      window->style()->standardIcon(static_cast<QStyle::StandardPixmap>(icon)), caption);
  action->setObjectName(name);
  if (!hint.isEmpty())
    action->setToolTip(hint);
  window->addAction(action);
  return action;
}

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
