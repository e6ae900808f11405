#include "service/src/server/server.h"

#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <csignal>
#include <thread>
#include <vector>

#include "service/src/log.h"
#include "service/src/server/session.h"

namespace notes {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {
unsigned cores() { return std::max(1u, std::thread::hardware_concurrency()); }
}  // namespace

Server::Server(const Settings& settings, Services& services)
    : settings_(settings),
      services_(services),
      io_(static_cast<int>(settings.io_threads != 0 ? settings.io_threads : cores())),
      workers_(settings.workers != 0 ? settings.workers : 16 * cores()),
      acceptor_(asio::make_strand(io_)) {}

Server::~Server() { workers_.join(); }

Result<tcp::endpoint> Server::bind() {
  boost::system::error_code ec;
  const auto address = asio::ip::make_address(settings_.listen_host, ec);
  if (ec) return fail(Failure::invalid_input, "not an IP address: " + settings_.listen_host);
  const tcp::endpoint endpoint{address, settings_.listen_port};
  acceptor_.open(endpoint.protocol(), ec);
  if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor_.bind(endpoint, ec);
  if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  if (ec)
    return fail(Failure::invalid_input, "cannot listen on " + settings_.listen_host + ":" +
                                            std::to_string(settings_.listen_port) + ": " +
                                            ec.message());
  return acceptor_.local_endpoint();
}

void Server::accept() {
  acceptor_.async_accept(asio::make_strand(io_), [this](boost::system::error_code ec,
                                                        tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
    if (!ec) {
      socket.set_option(tcp::no_delay(true), ec);
      std::make_shared<Session>(
          std::move(socket), Session::Shared{settings_, services_, workers_, in_flight_, draining_})
          ->start();
    }
    accept();
  });
}

void Server::drain() {
  log_event(LogLevel::info, "draining", {{"in_flight", std::int64_t{in_flight_.load()}}});
  draining_ = true;
  // The acceptor lives on its strand; close it there, not beside a running accept handler.
  asio::post(acceptor_.get_executor(), [this] {
    boost::system::error_code ignored;
    acceptor_.close(ignored);
  });
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(settings_.drain_timeout_seconds);
  drain_timer_ = std::make_unique<asio::steady_timer>(io_);
  wait_for_idle(deadline);
}

void Server::wait_for_idle(std::chrono::steady_clock::time_point deadline) {
  if (in_flight_.load() == 0 || std::chrono::steady_clock::now() >= deadline) {
    if (in_flight_.load() != 0) {
      log_event(LogLevel::warn, "drain timed out", {{"in_flight", std::int64_t{in_flight_}}});
    }
    io_.stop();
    return;
  }
  drain_timer_->expires_after(std::chrono::milliseconds(20));
  drain_timer_->async_wait(
      [this, deadline](boost::system::error_code) { wait_for_idle(deadline); });
}

void Server::run() {
  asio::signal_set signals(io_, SIGINT, SIGTERM);
  signals.async_wait([this](boost::system::error_code ec, int) {
    if (!ec) drain();
  });
  accept();
  const unsigned threads = settings_.io_threads != 0 ? settings_.io_threads : cores();
  std::vector<std::thread> runners;
  for (unsigned i = 1; i < threads; ++i) runners.emplace_back([this] { io_.run(); });
  io_.run();
  for (auto& runner : runners) runner.join();
  workers_.join();
  log_event(LogLevel::info, "stopped");
}

}  // namespace notes
