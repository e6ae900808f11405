#pragma once
// One HTTP/1.1 connection: reads requests within the size limits and timeouts, answers each on
// its loop or hands it to the workers, writes the answer, and keeps the connection alive while the
// client wants it.

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <memory>
#include <optional>

#include "service/src/handler.h"

namespace notes {

class Session : public std::enable_shared_from_this<Session> {
 public:
  struct Shared {
    const Settings& settings;
    Services& services;
    boost::asio::thread_pool& database_workers;
    boost::asio::thread_pool& password_workers;
    std::atomic<int>& in_flight;
    std::atomic<bool>& draining;
  };

  Session(boost::asio::ip::tcp::socket socket, Shared shared);
  void start();

 private:
  void read_header();
  void on_header(boost::beast::error_code ec);
  void read_body();
  void on_body(boost::beast::error_code ec);
  void handle(Request request);
  void write(std::shared_ptr<Response> response, bool counted);
  void on_write(std::shared_ptr<Response> response, bool counted, boost::beast::error_code ec);
  // Answers a request that could not be read whole, then closes: the rest of it is unread.
  void refuse(http::status status, const std::string& detail);
  void close();
  // After refusing a request mid-body: stops sending, then reads and drops what the client still
  // sends for a while, so that it gets to read the answer instead of a reset.
  void linger();
  void log_access(const Response& response);

  boost::beast::tcp_stream stream_;
  Shared shared_;
  std::string client_address_;
  boost::beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  http::response<http::empty_body> continue_;
  std::size_t lingered_ = 0;
  std::string method_;
  std::string path_;
  std::string origin_;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace notes
