#pragma once
// The network side: accepts connections and runs HTTP/1.1 sessions on an I/O thread per core;
// request handling runs on a separate pool of workers so that database calls and password
// hashing never stall the network threads.

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/thread_pool.hpp>
#include <memory>

#include "service/src/handler.h"

namespace notes {

class Server {
 public:
  Server(const Settings& settings, Services& services);
  ~Server();

  // Binds the listening socket; returns the bound endpoint (the port is chosen when 0 is asked).
  Result<boost::asio::ip::tcp::endpoint> bind();
  // Serves until SIGTERM or SIGINT, then lets requests in flight finish (up to the drain
  // timeout) and returns.
  void run();

  // Counts requests read whole whose response is not written yet; the drain waits for zero.
  std::atomic<int>& in_flight() { return in_flight_; }
  std::atomic<bool>& draining() { return draining_; }

 private:
  void accept();
  void drain();
  void wait_for_idle(std::chrono::steady_clock::time_point deadline);

  const Settings& settings_;
  Services& services_;
  boost::asio::io_context io_;
  boost::asio::thread_pool workers_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::unique_ptr<boost::asio::steady_timer> drain_timer_;
  std::atomic<int> in_flight_{0};
  std::atomic<bool> draining_{false};
};

}  // namespace notes
