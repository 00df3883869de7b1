#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;

namespace mg::gui {

// One running server per installation. The guard is keyed on the canonical home folder, not on
// the executable: one executable may serve several homes (--home). The first process holds a
// lock file in the home folder (a dead process's lock is stale and taken over) and listens on a
// local socket named after the folder; a later process finds the lock held, asks the first one
// through the socket to show its window, and ends. Main thread only.
class SingleInstance : public QObject {
  Q_OBJECT

 public:
  explicit SingleInstance(QObject* parent = nullptr);
  ~SingleInstance() override;

  // True when this process is now the installation's server. False when another process holds
  // it: that process has been asked to show itself (or could not be reached within about two
  // seconds). A lock file that cannot be created at all counts as held by nobody: true.
  bool Acquire(const QString& home_folder);

  // The local socket name of a home folder.
  static QString ServerName(const QString& home_folder);

 signals:
  // A later start asked this process to show its window.
  void ShowRequested();

 private:
  std::unique_ptr<QLockFile> lock_;
  QLocalServer* server_ = nullptr;  // child of this object
};

// Turns SIGINT and SIGTERM into a Qt signal on the main thread (through signalfd): in GUI mode they
// act as "Salir". The two signals must already be blocked in every thread (BlockStopSignals).
class StopSignals : public QObject {
  Q_OBJECT

 public:
  explicit StopSignals(QObject* parent = nullptr);
  ~StopSignals() override;

 signals:
  void StopRequested();

 private:
  int fd_ = -1;
};

}  // namespace mg::gui
