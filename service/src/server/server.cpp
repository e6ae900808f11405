/*
 * Runs one io_context per I/O thread, with the acceptor on the first. It deals accepted sockets to
 * the loops in turn and hands each socket to a Session, together with the worker pools and the
 * shared counters. bind must succeed before run. run arms a signal handler and the accept chain,
 * runs the first loop on the calling thread and the others on their own threads, and returns once
 * drain has stopped every loop and both pools have finished their queued work.
 */
#include "service/src/server/server.h"

#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <csignal>
#include <thread>
#include <vector>

#include "service/src/log.h"
#include "service/src/server/session.h"

namespace notes {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {
// hardware_concurrency may return 0, so at least 1.
unsigned cores() { return std::max(1u, std::thread::hardware_concurrency()); }

std::vector<std::unique_ptr<asio::io_context>> make_loops(unsigned count) {
  std::vector<std::unique_ptr<asio::io_context>> loops;
  // The hint 1 tells each loop that only one thread runs it.
  for (unsigned i = 0; i < count; ++i) loops.push_back(std::make_unique<asio::io_context>(1));
  return loops;
}

}  // namespace

Server::Server(const Settings& settings, Services& services)
    : settings_(settings),
      services_(services),
      loops_(make_loops(settings.io_threads != 0 ? settings.io_threads : cores())),
      database_workers_(settings.database_connections != 0 ? settings.database_connections
                                                           : 2 * cores()),
      password_workers_(settings.workers != 0 ? settings.workers : 16 * cores()),
      acceptor_(*loops_.front()) {
  // Without these guards, a loop with no pending work would return from run at once.
  for (auto& loop : loops_) keep_running_.push_back(asio::make_work_guard(*loop));
}

Server::~Server() {
  database_workers_.join();
  password_workers_.join();
}

Result<tcp::endpoint> Server::bind() {
  boost::system::error_code ec;
  const auto address = asio::ip::make_address(settings_.listen_host, ec);
  if (ec) return fail(Failure::invalid_input, "not an IP address: " + settings_.listen_host);
  const tcp::endpoint endpoint{address, settings_.listen_port};
  acceptor_.open(endpoint.protocol(), ec);
  // reuse_address lets a restart bind the port while old connections linger; each step runs only
  // if the previous one succeeded.
  if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor_.bind(endpoint, ec);
  if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  if (ec)
    return fail(Failure::invalid_input, "cannot listen on " + settings_.listen_host + ":" +
                                            std::to_string(settings_.listen_port) + ": " +
                                            ec.message());
  // When port 0 was asked, this reports the port the system chose.
  return acceptor_.local_endpoint();
}

void Server::accept() {
  // Connections are dealt to the loops in turn.
  asio::io_context& loop = *loops_[next_loop_++ % loops_.size()];
  // The accepted socket belongs to the chosen loop's io_context, while this handler runs on the
  // acceptor's loop.
  acceptor_.async_accept(loop, [this](boost::system::error_code ec, tcp::socket socket) {
    // Closing the acceptor in drain ends the chain here; any other accept error skips that
    // connection and accepts again.
    if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
    if (!ec) {
      // A failure to set no-delay leaves ec set but does not stop the session.
      socket.set_option(tcp::no_delay(true), ec);
      std::make_shared<Session>(std::move(socket),
                                Session::Shared{settings_, services_, database_workers_,
                                                password_workers_, in_flight_, draining_})
          ->start();
    }
    accept();
  });
}

void Server::drain() {
  log_event(LogLevel::info, "draining", {{"in_flight", std::int64_t{in_flight_.load()}}});
  // From here on, each session answers with keep-alive off, so clients leave after their current
  // response.
  draining_ = true;
  // Signals are handled on the acceptor's loop, so closing it here races with nothing.
  boost::system::error_code ignored;
  acceptor_.close(ignored);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(settings_.drain_timeout_seconds);
  drain_timer_ = std::make_unique<asio::steady_timer>(*loops_.front());
  // Example: with a drain timeout of 0 the deadline is already reached, so the loops stop at the
  // first check.
  wait_for_idle(deadline);
}

void Server::wait_for_idle(std::chrono::steady_clock::time_point deadline) {
  if (in_flight_.load() == 0 || std::chrono::steady_clock::now() >= deadline) {
    if (in_flight_.load() != 0) {
      log_event(LogLevel::warn, "drain timed out", {{"in_flight", std::int64_t{in_flight_}}});
    }
    // stop ends run even with the work guards in place; run then joins the worker pools, which
    // finish what was queued.
    for (auto& loop : loops_) loop->stop();
    return;
  }
  // Polls every 20 ms on the first loop, which is also where the signal handler runs.
  drain_timer_->expires_after(std::chrono::milliseconds(20));
  drain_timer_->async_wait(
      [this, deadline](boost::system::error_code) { wait_for_idle(deadline); });
}

void Server::run() {
  asio::signal_set signals(*loops_.front(), SIGINT, SIGTERM);
  signals.async_wait([this](boost::system::error_code ec, int) {
    if (!ec) drain();
  });
  accept();
  std::vector<std::thread> runners;
  for (std::size_t i = 1; i < loops_.size(); ++i) {
    runners.emplace_back([loop = loops_[i].get()] { loop->run(); });
  }
  loops_.front()->run();
  for (auto& runner : runners) runner.join();
  database_workers_.join();
  password_workers_.join();
  log_event(LogLevel::info, "stopped");
}

}  // namespace notes
