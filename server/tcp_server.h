#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "server/tcp_connection.h"

namespace mg {

// The TCP listener: accepts device connections on all local IPv4 addresses and gives each its own
// thread, which runs `session` until the connection ends.
//
// Every connection is logged on arrival and departure (LogLine, verbose only: the time,
// " Conectado desde: " / " Desconectado desde: ", the peer's address in double quotes and a line
// break). The list of open connections is guarded by one lock, walked by BroadcastLine and
// DisconnectAll. Start, Stop and DisconnectAll are meant for one controlling thread (the main
// thread); BroadcastLine may be called from any connection thread.
class TcpServer {
 public:
  // Runs the request loop of one connection; returns when the connection is to be closed.
  // Exceptions are caught and end only that connection.
  using Session = std::function<void(TcpServer& server, TcpConnection& connection)>;

  explicit TcpServer(Session session);
  ~TcpServer();  // Stop()
  TcpServer(const TcpServer&) = delete;
  TcpServer& operator=(const TcpServer&) = delete;

  // Starts listening on `port` (0 picks a free port). Stops a running listener first (its
  // connections are dropped). False with the system's error text in `error` when the port cannot
  // be opened.
  bool Start(uint16_t port, std::string* error);
  // Stops accepting, drops every connection and waits for their threads to end. A connection
  // inside a request is closed once its answer is sent, or after request_grace_ms (30 s) when the
  // request takes longer; idle connections are closed at once.
  void Stop();
  // How long Stop lets requests in progress finish (tests shorten it).
  void set_request_grace_ms(int ms) { request_grace_ms_ = ms; }
  bool Active() const;
  // The port listened on (the bound one when started with 0); 0 when not active.
  uint16_t Port() const;

  // Writes `text` + CR LF as a plain line to every open connection except `except`. A connection
  // that cannot take it is disconnected; nothing is reported to the caller. The writes happen
  // outside the list lock, so a stalled device never holds up new connections.
  void BroadcastLine(std::string_view text, const TcpConnection* except);
  // Drops every open connection, last to first; their threads end on their own. A connection
  // inside a request is closed right after its answer, so a device whose upload is being posted
  // gets its answer instead of sending it again.
  void DisconnectAll();
  size_t ConnectionCount() const;

 private:
  struct Listener;
  // How many connection threads run. Shared with the threads, so that a thread that has just
  // counted itself out may still hold it while Stop() returns and this object goes away.
  struct ThreadCount {
    std::mutex mutex;
    std::condition_variable all_gone;
    size_t running = 0;
  };
  void AcceptLoop(Listener& listener);
  void RunConnection(std::shared_ptr<TcpConnection> connection, std::shared_ptr<ThreadCount> count);
  void Forget(const TcpConnection* connection);
  // Free memory handed back to the system, soon after connections end (TrimLoop).
  void RequestTrim();
  void TrimLoop();
  void StopTrimmer();

  Session session_;
  std::unique_ptr<Listener> listener_;
  std::thread accept_thread_;

  mutable std::mutex connections_mutex_;
  std::vector<std::shared_ptr<TcpConnection>> connections_;
  std::shared_ptr<ThreadCount> threads_ = std::make_shared<ThreadCount>();
  int request_grace_ms_ = 30'000;

  std::thread trim_thread_;
  std::mutex trim_mutex_;
  std::condition_variable trim_changed_;
  bool trim_pending_ = false;
  bool trim_stop_ = false;
};

// The connect / disconnect log line: the time "HH:nn:ss", " Conectado desde: " (or
// " Desconectado desde: "), the address between double quotes, and a line break.
std::string ConnectionLogLine(bool connected, std::string_view peer_ip);

}  // namespace mg
