#pragma once
// The network side: accepts connections and runs HTTP/1.1 sessions on an I/O thread per core,
// each thread with its own event loop so that a connection's work never hops between threads;
// requests that would block (password hashing, database round trips) run on a separate pool of
// workers so that they never stall the network threads. Writes the storage queues for its own
// writer thread are answered from there, with no worker in between.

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

  using WorkGuard = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;

  const Settings& settings_;
  Services& services_;
  std::vector<std::unique_ptr<boost::asio::io_context>> loops_;
  std::vector<WorkGuard> keep_running_;  // a loop with no connection yet must not return
  std::size_t next_loop_ = 0;
  boost::asio::thread_pool database_workers_;
  boost::asio::thread_pool password_workers_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::unique_ptr<boost::asio::steady_timer> drain_timer_;
  std::atomic<int> in_flight_{0};
  std::atomic<bool> draining_{false};
};

}  // namespace notes
