/*
 * Wraps a connected socket so that one owner thread reads requests and writes answers while other
 * threads push short lines, without mixing the two. Write and PushLine share writing_ under
 * write_mutex_: whichever claims it first sends, and a push that finds it taken is appended to
 * pending_. FinishWriting drains pending_ before clearing the flag and waking waiting writers.
 * BeginRequest, EndRequest and CloseWhenIdle share in_request_ and close_when_idle_ under
 * request_mutex_, so a close asked for mid-request happens at EndRequest.
 */
#include "server/tcp_connection.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace mg {
namespace {

// A peer that takes no byte of an answer for this long is gone.
constexpr int kOwnerWriteTimeoutMs = 120'000;
// A pushed line gets this long when the owner is not writing.
constexpr int kPushTimeoutMs = 5'000;

void SetOption(int fd, int level, int name, int value) {
  // A failing setsockopt is ignored; the connection still works without the option.
  setsockopt(fd, level, name, &value, sizeof(value));
}

}  // namespace

TcpConnection::TcpConnection(int fd, std::string peer_ip) : fd_(fd), peer_ip_(std::move(peer_ip)) {
  // A device that leaves the network without closing would otherwise hold its thread forever:
  // after a minute of silence the peer is probed, and five unanswered probes end the connection.
  SetOption(fd_, SOL_SOCKET, SO_KEEPALIVE, 1);
  SetOption(fd_, IPPROTO_TCP, TCP_KEEPIDLE, 60);
  SetOption(fd_, IPPROTO_TCP, TCP_KEEPINTVL, 10);
  SetOption(fd_, IPPROTO_TCP, TCP_KEEPCNT, 5);
  // Disables Nagle's algorithm, so a short line leaves at once instead of waiting to be coalesced.
  SetOption(fd_, IPPROTO_TCP, TCP_NODELAY, 1);
}

TcpConnection::~TcpConnection() { ::close(fd_); }

size_t TcpConnection::ReadSome(char* buffer, size_t capacity) {
  // A recv returning 0 (peer closed) or any error but EINTR ends reading with 0; Close's shutdown
  // wakes a blocked recv this way.
  while (!closed_.load()) {
    ssize_t n = ::recv(fd_, buffer, capacity, 0);
    if (n > 0)
      return static_cast<size_t>(n);
    if (n < 0 && errno == EINTR)
      continue;
    return 0;
  }
  return 0;
}

bool TcpConnection::SendAll(std::string_view bytes, int timeout_ms) {
  while (!bytes.empty()) {
    if (closed_.load())
      return false;
    // MSG_NOSIGNAL turns a vanished peer into an error instead of SIGPIPE; MSG_DONTWAIT makes a
    // full buffer return EAGAIN, so poll applies the deadline.
    ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd_, POLLOUT, 0};
      // The timeout bounds each stall, not the whole send; poll returning 0 means no room in time
      // and ends with false.
      int ready = ::poll(&p, 1, timeout_ms);
      if (ready > 0 || (ready < 0 && errno == EINTR))
        continue;
    }
    return false;
  }
  return true;
}

bool TcpConnection::FinishWriting(bool ok) {
  std::unique_lock<std::mutex> lock(write_mutex_);
  while (ok && !pending_.empty()) {
    std::string lines;
    // Takes every pending line at once and sends it unlocked, so pushers can keep appending; the
    // loop runs until nothing new arrived.
    lines.swap(pending_);
    lock.unlock();
    ok = SendAll(lines, kPushTimeoutMs);
    lock.lock();
  }
  // Lines left after a failed send are discarded.
  pending_.clear();
  writing_ = false;
  idle_.notify_all();
  return ok;
}

bool TcpConnection::Write(std::string_view bytes) {
  {
    std::unique_lock<std::mutex> lock(write_mutex_);
    // Waits out a push or write in progress, so this answer never starts inside another send.
    idle_.wait(lock, [this] { return !writing_; });
    if (closed_.load())
      return false;
    writing_ = true;
  }
  return FinishWriting(SendAll(bytes, kOwnerWriteTimeoutMs));
}

bool TcpConnection::PushLine(std::string_view bytes) {
  {
    std::lock_guard<std::mutex> lock(write_mutex_);
    if (closed_.load())
      return false;
    if (writing_) {
      // The line is queued, not yet sent; true only means it will go after the owner's write.
      pending_.append(bytes);
      return true;
    }
    writing_ = true;
  }
  return FinishWriting(SendAll(bytes, kPushTimeoutMs));
}

bool TcpConnection::BeginRequest() {
  std::lock_guard<std::mutex> lock(request_mutex_);
  // Once a close is pending, no new request may start.
  if (close_when_idle_ || closed_.load())
    return false;
  in_request_ = true;
  return true;
}

void TcpConnection::EndRequest() {
  std::lock_guard<std::mutex> lock(request_mutex_);
  in_request_ = false;
  if (close_when_idle_)
    Close();
}

void TcpConnection::CloseWhenIdle() {
  std::lock_guard<std::mutex> lock(request_mutex_);
  close_when_idle_ = true;
  if (!in_request_)
    Close();
}

void TcpConnection::Close() {
  // exchange lets only the first caller shut the socket down; the descriptor stays open until the
  // destructor.
  if (!closed_.exchange(true))
    ::shutdown(fd_, SHUT_RDWR);
}

}  // namespace mg
