#include "server/tcp_server.h"

#include <asio.hpp>
#include <chrono>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "common/datetime.h"
#include "server/log_sync.h"

// Under AddressSanitizer the allocator is not glibc's: trimming glibc's arenas from a thread that
// never used them trips glibc's own bookkeeping when the thread ends.
#if defined(__SANITIZE_ADDRESS__)
#define MG_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MG_ADDRESS_SANITIZER 1
#endif
#endif

namespace mg {

struct TcpServer::Listener {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor{io};
  asio::steady_timer retry{io};
  uint16_t port = 0;
};

TcpServer::TcpServer(Session session) : session_(std::move(session)) {}

TcpServer::~TcpServer() { Stop(); }

bool TcpServer::Start(uint16_t port, std::string* error) {
  Stop();
  auto listener = std::make_unique<Listener>();
  asio::error_code ec;
  asio::ip::tcp::acceptor& acceptor = listener->acceptor;
  acceptor.open(asio::ip::tcp::v4(), ec);
  // On this platform address reuse only lets a restarted listener bind while old connections
  // linger in TIME_WAIT; a port held by another listening program still fails below.
  if (!ec)
    acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec)
    acceptor.bind(asio::ip::tcp::endpoint(asio::ip::address_v4::any(), port), ec);
  if (!ec)
    acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (!ec)
    listener->port = acceptor.local_endpoint(ec).port();
  if (ec) {
    if (error)
      *error = ec.message();
    return false;
  }
  listener_ = std::move(listener);
  Listener* l = listener_.get();
  AcceptLoop(*l);
  accept_thread_ = std::thread([l] { l->io.run(); });
  trim_stop_ = false;
  trim_pending_ = false;
  trim_thread_ = std::thread([this] { TrimLoop(); });
  return true;
}

void TcpServer::AcceptLoop(Listener& l) {
  l.acceptor.async_accept([this, &l](const asio::error_code& ec, asio::ip::tcp::socket socket) {
    if (ec == asio::error::operation_aborted)
      return;
    if (ec) {
      // Out of descriptors or a similar passing failure: try again shortly instead of spinning.
      l.retry.expires_after(std::chrono::milliseconds(100));
      l.retry.async_wait([this, &l](const asio::error_code& wait_ec) {
        if (!wait_ec)
          AcceptLoop(l);
      });
      return;
    }
    asio::error_code peer_ec;
    std::string ip = socket.remote_endpoint(peer_ec).address().to_string();
    asio::error_code release_ec;
    int fd = socket.release(release_ec);
    if (!release_ec) {
      auto connection = std::make_shared<TcpConnection>(fd, peer_ec ? std::string() : ip);
      std::lock_guard<std::mutex> lock(connections_mutex_);
      std::lock_guard<std::mutex> count_lock(threads_->mutex);
      connections_.push_back(connection);
      ++threads_->running;
      try {
        std::thread(&TcpServer::RunConnection, this, std::move(connection), threads_).detach();
      } catch (const std::system_error&) {
        connections_.pop_back();
        --threads_->running;
      }
    }
    AcceptLoop(l);
  });
}

void TcpServer::RunConnection(std::shared_ptr<TcpConnection> connection,
                              std::shared_ptr<ThreadCount> count) {
  std::string ip = connection->peer_ip();
  LogLine(ConnectionLogLine(true, ip), false);
  try {
    session_(*this, *connection);
  } catch (...) {
    // Nothing a device sends may end more than its own connection.
  }
  connection->Close();
  Forget(connection.get());
  connection.reset();
  LogLine(ConnectionLogLine(false, ip), false);
  // Freed request memory stays in the allocator's arenas, interleaved with what live connections
  // hold; after a burst of connections (a storm of clients) the process would keep its peak size
  // for good. The trimmer hands free pages back after connections end.
  RequestTrim();
  // Stop() may destroy this object as soon as the count reaches zero: from here on only the
  // shared count is touched, and this thread keeps it alive.
  std::lock_guard<std::mutex> lock(count->mutex);
  --count->running;
  count->all_gone.notify_all();
}

void TcpServer::Forget(const TcpConnection* connection) {
  std::lock_guard<std::mutex> lock(connections_mutex_);
  for (size_t i = 0; i < connections_.size(); ++i) {
    if (connections_[i].get() == connection) {
      connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

void TcpServer::RequestTrim() {
  {
    std::lock_guard<std::mutex> lock(trim_mutex_);
    trim_pending_ = true;
  }
  trim_changed_.notify_all();
}

void TcpServer::TrimLoop() {
  // At most one trim per interval: each one interrupts every core to flush its address
  // translations, and with devices that connect once per upload a trim per connection would cost
  // the postings of all the others a tenth of their time. Connections that end within an
  // interval are handed back together.
  constexpr auto kTrimInterval = std::chrono::seconds(1);
  std::unique_lock<std::mutex> lock(trim_mutex_);
  while (true) {
    trim_changed_.wait(lock, [this] { return trim_pending_ || trim_stop_; });
    if (trim_stop_)
      return;
    trim_pending_ = false;
    lock.unlock();
#if defined(__GLIBC__) && !defined(MG_ADDRESS_SANITIZER)
    malloc_trim(0);
#endif
    lock.lock();
    if (trim_changed_.wait_for(lock, kTrimInterval, [this] { return trim_stop_; }))
      return;
  }
}

void TcpServer::StopTrimmer() {
  {
    std::lock_guard<std::mutex> lock(trim_mutex_);
    trim_stop_ = true;
  }
  trim_changed_.notify_all();
  if (trim_thread_.joinable())
    trim_thread_.join();
}

void TcpServer::Stop() {
  StopTrimmer();
  if (listener_) {
    listener_->io.stop();
    if (accept_thread_.joinable())
      accept_thread_.join();
    asio::error_code ec;
    listener_->acceptor.close(ec);
    listener_.reset();
  }
  DisconnectAll();
  std::unique_lock<std::mutex> lock(threads_->mutex);
  auto all_gone = [this] { return threads_->running == 0; };
  if (threads_->all_gone.wait_for(lock, std::chrono::milliseconds(request_grace_ms_), all_gone))
    return;
  // A request that outlasts the grace loses its connection; the device sends it again.
  lock.unlock();
  {
    std::lock_guard<std::mutex> list_lock(connections_mutex_);
    for (const auto& connection : connections_)
      connection->Close();
  }
  lock.lock();
  threads_->all_gone.wait(lock, all_gone);
}

bool TcpServer::Active() const { return listener_ != nullptr; }

uint16_t TcpServer::Port() const { return listener_ ? listener_->port : 0; }

void TcpServer::BroadcastLine(std::string_view text, const TcpConnection* except) {
  std::string line(text);
  line += "\r\n";
  // The lines are written outside the lock: a device that takes no bytes can hold a push for
  // seconds, and the list lock also admits new connections and ends old ones. The copied
  // pointers keep every connection alive until its line is written.
  std::vector<std::shared_ptr<TcpConnection>> targets;
  {
    std::lock_guard<std::mutex> lock(connections_mutex_);
    targets = connections_;
  }
  for (const auto& connection : targets) {
    if (connection.get() == except)
      continue;
    if (!connection->PushLine(line))
      connection->Close();
  }
}

void TcpServer::DisconnectAll() {
  std::lock_guard<std::mutex> lock(connections_mutex_);
  for (size_t i = connections_.size(); i > 0; --i)
    connections_[i - 1]->CloseWhenIdle();
}

size_t TcpServer::ConnectionCount() const {
  std::lock_guard<std::mutex> lock(connections_mutex_);
  return connections_.size();
}

std::string ConnectionLogLine(bool connected, std::string_view peer_ip) {
  std::string line = Now().Format("HH:nn:ss");
  line += connected ? " Conectado desde: " : " Desconectado desde: ";
  line += '"';
  line += peer_ip;
  line += "\"\n";
  return line;
}

}  // namespace mg
