"""A server on a fixed loopback port, for the pages under test to report to."""
import http.server
import threading


class QuietHandler(http.server.BaseHTTPRequestHandler):
    """A request handler that keeps access logs out of the test's output."""

    def log_message(self, *args):
        pass


class LoopbackServer:
    """Serves `handler` on 127.0.0.1:`port` from a thread of its own until `stop`."""

    def __init__(self, port, handler):
        http.server.ThreadingHTTPServer.allow_reuse_address = True
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()
