#include "shell/gtk/webkit_origin.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <string>

namespace shell::gtk {
namespace {

// "<p>served off the main loop</p>" as one Brotli stream.
constexpr std::array<unsigned char, 33> index_stream = {
    0x1b, 0x1e, 0x00, 0xf8, 0x8d, 0x94, 0xa9, 0xeb, 0x53, 0xf3, 0xb0,
    0xbd, 0xc1, 0x29, 0x10, 0x9f, 0x16, 0xa4, 0x10, 0x4e, 0x54, 0xd1,
    0x66, 0xe4, 0x82, 0x8c, 0x3f, 0xe2, 0x86, 0xe7, 0xc0, 0xac, 0x23};
constexpr AssetEntry entries[] = {{"/index.html", index_stream.data(), index_stream.size()}};
constexpr AssetBundle bundle(entries, 1);

struct Socket {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ~Socket() { close(fd); }
};

// Connects to the port on 127.0.0.1; false when nothing listens there.
bool connect_to(const Socket& socket, unsigned port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return connect(socket.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

// Sends one proxy-form request, as the web view's network process does, and reads the whole
// answer. Reads give up after a few seconds, so a server that never answers fails the test.
std::string proxied_get(unsigned port, const std::string& url, const std::string& host) {
  Socket socket;
  if (!connect_to(socket, port)) return "connect failed: " + std::to_string(errno);
  timeval limit{5, 0};
  setsockopt(socket.fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string request =
      "GET " + url + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
  if (send(socket.fd, request.data(), request.size(), MSG_NOSIGNAL) < 0) return "send failed";
  std::string answer;
  char buffer[4096];
  ssize_t received;
  while ((received = recv(socket.fd, buffer, sizeof buffer, 0)) > 0)
    answer.append(buffer, received);
  return answer;
}

std::unique_ptr<LocalOriginServer> start_server() {
  auto started = LocalOriginServer::start(bundle);
  if (auto* error = std::get_if<std::string>(&started)) ADD_FAILURE() << *error;
  return std::move(std::get<0>(started));
}

// Nothing here runs the default main context, as while the window's loop is busy: the answers
// must still come, from the server's own thread.
TEST(LocalOriginServer, AnswersWithoutTheDefaultMainLoopRunning) {
  std::unique_ptr<LocalOriginServer> server = start_server();
  ASSERT_TRUE(server);
  struct Case {
    std::string url, host, status_line, body;
  };
  const Case cases[] = {
      {"http://zavadavodeda.localhost/", "zavadavodeda.localhost", "HTTP/1.1 200 OK",
       "<p>served off the main loop</p>"},
      {"http://example.com/", "example.com", "HTTP/1.1 403 Forbidden",
       "this endpoint serves only http://zavadavodeda.localhost"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.url);
    std::string answer = proxied_get(server->port(), row.url, row.host);
    EXPECT_EQ(answer.substr(0, answer.find("\r\n")), row.status_line);
    ASSERT_NE(answer.find("\r\n\r\n"), std::string::npos) << answer;
    EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") + 4), row.body);
  }
}

// Destroying the server stops its thread and closes the port, also when it happens before the
// thread has entered its loop.
TEST(LocalOriginServer, StopsAndClosesItsPortWhenDestroyed) {
  for (int round = 0; round < 20; ++round) {
    std::unique_ptr<LocalOriginServer> server = start_server();
    ASSERT_TRUE(server);
    unsigned port = server->port();
    ASSERT_NE(port, 0u);
    server.reset();
    Socket socket;
    EXPECT_FALSE(connect_to(socket, port)) << "port " << port << " still accepts";
  }
}

}  // namespace
}  // namespace shell::gtk
