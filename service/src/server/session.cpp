/*
 * Drives one connection through a cycle of handlers on its own loop: read_header, on_header, an
 * optional 100 Continue, read_body, on_body, handle, write and on_write, which goes back to
 * read_header while the connection is kept alive. Each asynchronous step captures
 * shared_from_this, so the Session lives as long as an operation is pending. handle adds one to
 * the server's in_flight count and the matching on_write takes it off. Refusals are written
 * uncounted and are followed by linger instead of a new read.
 */
#include "service/src/server/session.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <limits>

#include "service/src/log.h"

namespace notes {

namespace beast = boost::beast;
namespace asio = boost::asio;

namespace {

// Wall-clock milliseconds since the epoch, the time each request's context carries.
std::int64_t now_millis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

Session::Session(asio::ip::tcp::socket socket, Shared shared)
    : stream_(std::move(socket)), shared_(shared) {
  beast::error_code ec;
  const auto remote = stream_.socket().remote_endpoint(ec);
  // The peer may already be gone, in which case the address is recorded as unknown.
  client_address_ = ec ? "unknown" : remote.address().to_string();
}

void Session::start() {
  // Start on the connection's own loop, which runs all of the session's handlers on one thread.
  asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read_header(); });
}

void Session::read_header() {
  // A fresh parser for each request, since one parser reads only one message.
  parser_.emplace();
  parser_->header_limit(static_cast<std::uint32_t>(shared_.settings.header_limit));
  // The declared length is checked once the header is whole, so the refusal knows the origin.
  // (boost::none would not do: Boost 1.74 compares a length with it as "greater" and refuses.)
  parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
  // The idle timeout covers the wait for the next request's header.
  stream_.expires_after(std::chrono::seconds(shared_.settings.idle_timeout_seconds));
  http::async_read_header(
      stream_, buffer_, *parser_,
      [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_header(ec); });
}

void Session::on_header(beast::error_code ec) {
  if (ec == http::error::end_of_stream || ec == beast::error::timeout ||
      ec == asio::error::operation_aborted || ec == asio::error::connection_reset) {
    // These mean the peer left or went quiet, so the connection closes without an answer.
    return close();
  }
  started_ = std::chrono::steady_clock::now();
  // Cleared so that a refusal of a malformed header does not log the previous request's method and
  // path.
  method_.clear();
  path_.clear();
  origin_.clear();
  if (parser_->is_header_done()) {
    const auto& header = parser_->get();
    method_ = std::string(header.method_string());
    const std::string_view target = header.target();
    path_ = std::string(target.substr(0, target.find('?')));  // the query may hold secrets
    origin_ = std::string(header[http::field::origin]);
  }
  if (ec == http::error::header_limit) {
    return refuse(http::status::request_header_fields_too_large, "Request headers too large");
  }
  if (ec == http::error::body_limit) {
    return refuse(http::status::payload_too_large, "Request body too large");
  }
  if (ec) return refuse(http::status::bad_request, "Malformed request");
  const auto declared = parser_->content_length();
  // A declared length over the limit is refused before any byte of the body is read.
  if (declared && *declared > shared_.settings.body_limit) {
    return refuse(http::status::payload_too_large, "Request body too large");
  }
  parser_->body_limit(shared_.settings.body_limit);  // bounds chunked bodies too

  // From here on, the read timeout replaces the idle one.
  stream_.expires_after(std::chrono::seconds(shared_.settings.read_timeout_seconds));
  if (beast::iequals(parser_->get()[http::field::expect], "100-continue")) {
    // The interim response is a member, so it outlives the asynchronous write.
    continue_ = http::response<http::empty_body>{http::status::continue_, 11};
    http::async_write(stream_, continue_,
                      [self = shared_from_this()](beast::error_code write_ec, std::size_t) {
                        if (write_ec) return self->close();
                        self->read_body();
                      });
    return;
  }
  read_body();
}

void Session::read_body() {
  http::async_read(
      stream_, buffer_, *parser_,
      [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_body(ec); });
}

void Session::on_body(beast::error_code ec) {
  if (ec == http::error::body_limit) {
    return refuse(http::status::payload_too_large, "Request body too large");
  }
  if (ec == beast::error::timeout || ec == asio::error::operation_aborted ||
      ec == http::error::end_of_stream || ec == http::error::partial_message ||
      ec == asio::error::connection_reset) {
    return close();
  }
  if (ec) return refuse(http::status::bad_request, "Malformed request");
  // release moves the finished request out of the parser; read_header makes a new parser for the
  // next request.
  handle(parser_->release());
}

void Session::handle(Request request) {
  // Counted before any answer can be written, so the drain sees this request until on_write.
  ++shared_.in_flight;
  log_event(LogLevel::debug, "received", {{"method", method_}, {"path", path_}});
  // Called on this connection's loop, a worker, or the storage's writer thread; dispatch writes
  // at once when already on the loop, and queues the write there otherwise.
  auto respond = [self = shared_from_this()](Response response) {
    // The response goes behind a shared pointer, which the write's handler keeps alive until the
    // send completes.
    auto answer = std::make_shared<Response>(std::move(response));
    asio::dispatch(self->stream_.get_executor(),
                   [self, answer = std::move(answer)] { self->write(answer, true); });
  };
  const Lane lane = lane_for(request, shared_.services);
  // Requests that do not block are answered right here on the loop.
  if (lane == Lane::network_thread) {
    RequestContext context{client_address_, now_millis()};
    return handle_request(request, context, shared_.services, std::move(respond));
  }
  auto& workers =
      lane == Lane::password_workers ? shared_.password_workers : shared_.database_workers;
  // The captured self keeps the session alive while the request waits in the pool.
  asio::post(workers, [self = shared_from_this(), request = std::move(request),
                       respond = std::move(respond)]() mutable {
    RequestContext context{self->client_address_, now_millis()};
    handle_request(request, context, self->shared_.services, std::move(respond));
  });
}

void Session::refuse(http::status status, const std::string& detail) {
  auto response =
      std::make_shared<Response>(error_response(status, detail, origin_, shared_.services.cors));
  // The rest of the request is unread, so the connection cannot carry another request.
  response->keep_alive(false);
  write(response, false);
}

void Session::write(std::shared_ptr<Response> response, bool counted) {
  // During a drain, every answer closes its connection.
  if (shared_.draining.load()) response->keep_alive(false);
  // The timeout bounds how long sending this answer may take.
  stream_.expires_after(std::chrono::seconds(shared_.settings.read_timeout_seconds));
  http::async_write(
      stream_, *response,
      [self = shared_from_this(), response, counted](beast::error_code ec, std::size_t) {
        self->on_write(response, counted, ec);
      });
}

void Session::on_write(std::shared_ptr<Response> response, bool counted, beast::error_code ec) {
  // Taken off first, even after a failed write, so the in_flight count still returns to zero.
  if (counted) --shared_.in_flight;
  log_access(*response);
  // A refusal sent in full goes on to linger; a failed write or a response without keep-alive ends
  // the connection; otherwise the next request is read.
  if (!ec && !counted) return linger();
  if (ec || !response->keep_alive()) return close();
  read_header();
}

void Session::linger() {
  constexpr std::size_t linger_limit = 64 * 1024 * 1024;
  // Only the first call shuts down sending and starts the timer, so one read timeout bounds the
  // whole linger.
  if (lingered_ == 0) {
    beast::error_code ignored;
    stream_.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    stream_.expires_after(std::chrono::seconds(shared_.settings.read_timeout_seconds));
  }
  buffer_.consume(buffer_.size());
  stream_.async_read_some(buffer_.prepare(64 * 1024),
                          [self = shared_from_this()](beast::error_code ec, std::size_t read) {
                            // The extra 1 counts even empty reads and keeps lingered_ above zero
                            // after the first call; reading stops at any error, including the
                            // timeout and the client's end of stream, or once past 64 MiB.
                            self->lingered_ += read + 1;
                            if (ec || self->lingered_ > linger_limit) return self->close();
                            self->linger();
                          });
}

void Session::close() {
  beast::error_code ignored;
  // Sends a FIN before closing, so the peer sees an orderly end.
  stream_.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
  stream_.close();
}

void Session::log_access(const Response& response) {
  // The duration is computed only when the access log is on.
  if (!log_enabled(LogLevel::info)) return;
  const double millis =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started_)
          .count();
  log_event(LogLevel::info, "request",
            {{"method", method_},
             {"path", path_},
             {"status", static_cast<std::int64_t>(response.result_int())},
             {"bytes", static_cast<std::int64_t>(response.body().size())},
             {"ms", millis},
             {"client", client_address_}});
}

}  // namespace notes
