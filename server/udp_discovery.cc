/*
 * Answers UDP discovery probes. DiscoveryAnswer turns one datagram into reply text. UdpDiscovery
 * keeps everything a running listener needs in one State: an asio io_context, a bound IPv4 socket
 * and the values to reply with. Start binds the socket, posts the first receive and runs the
 * io_context on its own thread. Each completed receive answers and posts the next one, so only one
 * receive is pending at a time. Stop halts the io_context, joins the thread, then closes the
 * socket and frees State.
 */
#include "server/udp_discovery.h"

#include <array>
#include <asio.hpp>
#include <nlohmann/json.hpp>

#include "common/tables/json_text.h"

namespace mg {

std::optional<std::string> DiscoveryAnswer(std::string_view datagram, std::string_view ip,
                                           uint16_t tcp_port) {
  // With exceptions off, bad input parses to a discarded value that is not an object, so text that
  // is not JSON returns nullopt.
  nlohmann::json request = nlohmann::json::parse(datagram, nullptr, false);
  if (!request.is_object())
    return std::nullopt;
  auto comando = request.find("comando");
  if (comando == request.end() || !comando->is_string() || *comando != "FIND_SERVER") {
    return std::nullopt;
  }
  JsonWriter answer;
  answer.BeginObject()
      .Member("comando", "FIND_SERVER_OK")
      .Member("ip", ip)
      .Member("port", std::to_string(tcp_port))
      .EndObject();
  return answer.Take();
}

// buffer and sender are reused by every receive; Answer reads them before the next receive is
// posted.
struct UdpDiscovery::State {
  asio::io_context io;
  asio::ip::udp::socket socket{io};
  asio::ip::udp::endpoint sender;
  std::array<char, 65536> buffer{};
  std::string ip;
  uint16_t tcp_port = 0;
  uint16_t port = 0;

  void Receive() {
    socket.async_receive_from(asio::buffer(buffer), sender,
                              [this](const asio::error_code& ec, size_t size) {
                                // An aborted receive ends the loop. Any other error skips the
                                // answer but still posts a new receive.
                                if (ec == asio::error::operation_aborted)
                                  return;
                                if (!ec)
                                  Answer(size);
                                Receive();
                              });
  }

  void Answer(size_t size) {
    std::optional<std::string> answer =
        DiscoveryAnswer(std::string_view(buffer.data(), size), ip, tcp_port);
    if (!answer)
      return;
    asio::error_code ec;
    // The reply is sent synchronously on the io thread, and its error is ignored, so a failed
    // reply is dropped.
    socket.send_to(asio::buffer(*answer), sender, 0, ec);
  }
};

UdpDiscovery::UdpDiscovery() = default;

UdpDiscovery::~UdpDiscovery() { Stop(); }

bool UdpDiscovery::Start(uint16_t port, std::string ip, uint16_t tcp_port, std::string* error) {
  Stop();
  auto state = std::make_unique<State>();
  state->ip = std::move(ip);
  state->tcp_port = tcp_port;
  asio::error_code ec;
  state->socket.open(asio::ip::udp::v4(), ec);
  if (!ec)
    state->socket.set_option(asio::socket_base::broadcast(true), ec);
  if (!ec)
    state->socket.bind(asio::ip::udp::endpoint(asio::ip::address_v4::any(), port), ec);
  if (!ec)
    state->port = state->socket.local_endpoint(ec).port();
  if (ec) {
    if (error)
      *error = ec.message();
    return false;
  }
  // state_ is set only after every step succeeded, so a failed Start leaves the listener inactive.
  state_ = std::move(state);
  State* s = state_.get();
  s->Receive();
  thread_ = std::thread([s] { s->io.run(); });
  return true;
}

void UdpDiscovery::Stop() {
  if (!state_)
    return;
  // The thread is joined before the socket is closed and State is freed, because the handlers use
  // the raw State pointer.
  state_->io.stop();
  if (thread_.joinable())
    thread_.join();
  asio::error_code ec;
  state_->socket.close(ec);
  state_.reset();
}

bool UdpDiscovery::Active() const { return state_ != nullptr; }

uint16_t UdpDiscovery::Port() const { return state_ ? state_->port : 0; }

}  // namespace mg
