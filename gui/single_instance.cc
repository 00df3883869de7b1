/*
 * Keeps one server running per home folder and turns stop signals into Qt signals. Acquire takes a
 * lock file in the canonical home folder; on success it listens on a local socket named from a
 * hash of that folder and emits ShowRequested for each incoming "MOSTRAR", and on a held lock it
 * sends that request to the holder and returns false. StopSignals reads SIGINT and SIGTERM from a
 * signalfd watched by a QSocketNotifier, so they arrive as StopRequested inside the event loop.
 */
#include "gui/single_instance.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QThread>

namespace mg::gui {
namespace {

constexpr char kShowRequest[] = "MOSTRAR\n";

// canonicalFilePath is empty for a folder that does not exist; the absolute path stands in so a
// name is still produced.
QString Canonical(const QString& folder) {
  QString canonical = QFileInfo(folder).canonicalFilePath();
  return canonical.isEmpty() ? QDir(folder).absolutePath() : canonical;
}

bool AskFirstToShow(const QString& name) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    QLocalSocket socket;
    socket.connectToServer(name);
    // Each attempt waits up to 100 ms to connect and another 100 ms before retrying, over at most
    // 20 attempts.
    if (socket.waitForConnected(100)) {
      socket.write(kShowRequest);
      bool sent = socket.waitForBytesWritten(1000);
      socket.disconnectFromServer();
      // Reports whether the request was written; Acquire ignores the result.
      return sent;
    }
    // The first process may still be starting.
    QThread::msleep(100);
  }
  return false;
}

}  // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::ServerName(const QString& home_folder) {
  QByteArray key =
      QCryptographicHash::hash(Canonical(home_folder).toUtf8(), QCryptographicHash::Sha1);
  // 24 hex digits, the first 12 bytes of the SHA-1 of the canonical path, so "home" and "home/."
  // give the same name.
  return "mobilegate-" + QString::fromLatin1(key.toHex().left(24));
}

bool SingleInstance::Acquire(const QString& home_folder) {
  QString name = ServerName(home_folder);
  lock_ = std::make_unique<QLockFile>(Canonical(home_folder) + "/mobilegate.lock");
  // Never stale by age: only a lock whose process is gone is taken over.
  lock_->setStaleLockTime(0);
  if (!lock_->tryLock(0)) {
    // LockFailedError means a live process holds the lock; any other error is treated as having no
    // guard.
    if (lock_->error() == QLockFile::LockFailedError) {
      lock_.reset();
      AskFirstToShow(name);
      return false;
    }
    // A home folder we cannot write to: no guard rather than no server.
    lock_.reset();
    return true;
  }
  server_ = new QLocalServer(this);
  // A socket file left by a process that died holds no one; ours replaces it.
  QLocalServer::removeServer(name);
  // UserAccessOption limits who may connect to the socket to the same user.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  server_->listen(name);
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        // Any chunk containing "MOSTRAR" triggers one emission; the rest of the bytes is ignored.
        if (socket->readAll().contains("MOSTRAR"))
          emit ShowRequested();
      });
    }
  });
  return true;
}

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  fd_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fd_ < 0)
    return;
  auto* notifier = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, [this] {
    signalfd_siginfo info;
    bool any = false;
    // Reads every queued signal so the descriptor is empty again, and emits once for the whole
    // batch.
    while (read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
      any = true;
    if (any)
      emit StopRequested();
  });
}

StopSignals::~StopSignals() {
  if (fd_ >= 0)
    close(fd_);
}

}  // namespace mg::gui
