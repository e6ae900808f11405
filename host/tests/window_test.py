#!/usr/bin/env python3
"""The real host binary in a real window, on an X server of the test's own (Xvfb).

Closing is done as a user does it: a WM_DELETE_WINDOW client message to the toplevel (there is no
window manager under Xvfb). Every run gets fresh XDG data and cache folders."""
import http.client
import http.server
import os
import re
import shutil
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.parse

from desktop import X11, Xvfb
from loopback import LoopbackServer, QuietHandler

HOST = os.environ["ZAV_HOST"]
PROBE_HOST = os.environ["ZAV_PROBE_HOST"]
BAD_VERSION_HOST = os.environ["ZAV_BAD_VERSION_HOST"]
PROBE_PORT = 8935
TITLE = "zavadavodeda"


class ProbeListener(LoopbackServer):
    """Collects the reports of the probe page on its fixed loopback port."""

    def __init__(self):
        self.reports = []
        self.arrived = threading.Condition()
        listener = self

        class Handler(QuietHandler):
            def do_GET(self):
                query = urllib.parse.urlparse(self.path).query
                with listener.arrived:
                    listener.reports.append(dict(urllib.parse.parse_qsl(query)))
                    listener.arrived.notify_all()
                self.send_response(204)
                self.end_headers()

        super().__init__(PROBE_PORT, Handler)

    def wait_for_report(self, count, timeout=30):
        with self.arrived:
            self.arrived.wait_for(lambda: len(self.reports) >= count, timeout)
            if len(self.reports) < count:
                raise AssertionError("the page sent no report")
            return self.reports[count - 1]


class HostCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Undone even if the connection fails: a stray X server would keep CTest waiting.
        cls.xvfb = Xvfb()
        cls.addClassCleanup(cls.xvfb.stop)
        cls.x11 = X11(cls.xvfb.display)
        cls.addClassCleanup(cls.x11.disconnect)

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="zav-window-")
        self.processes = []

    def tearDown(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
                process.wait()
        shutil.rmtree(self.home, ignore_errors=True)

    def environment(self, display=True, data_home=None):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(XDG_DATA_HOME=data_home or os.path.join(self.home, "data"),
                   XDG_CACHE_HOME=os.path.join(self.home, "cache"),
                   XDG_CONFIG_HOME=os.path.join(self.home, "config"), NO_AT_BRIDGE="1")
        if display:
            env["DISPLAY"] = self.xvfb.display
        return env

    def start(self, binary=HOST, **env_options):
        process = subprocess.Popen([binary], env=self.environment(**env_options),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        self.processes.append(process)
        return process

    def xdotool(self, *args):
        result = subprocess.run(["xdotool", *args], env={**os.environ, "DISPLAY": self.xvfb.display},
                                capture_output=True, text=True)
        return result.stdout

    def visible_windows(self, pid=None):
        args = ["search", "--onlyvisible", "--name", f"^{TITLE}$"]
        if pid is not None:
            args[1:1] = ["--all", "--pid", str(pid)]
        return [int(w) for w in self.xdotool(*args).split()]

    def wait_for_windows(self, count, pid=None, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            windows = self.visible_windows(pid)
            if len(windows) >= count:
                return windows
            time.sleep(0.1)
        self.fail(f"expected {count} visible window(s) titled {TITLE!r}, found {self.visible_windows(pid)}")

    def close_and_wait(self, process, window):
        self.x11.close_window(window)
        return process.wait(30)


class Lifecycle(HostCase):
    def test_one_window_titled_and_sized_closing_it_exits_with_zero(self):
        host = self.start()
        [window] = self.wait_for_windows(1, pid=host.pid)
        geometry = self.xdotool("getwindowgeometry", str(window))
        self.assertIn("Geometry: 800x600", geometry)
        self.assertEqual(self.xdotool("getwindowname", str(window)).strip(), TITLE)
        time.sleep(1)
        self.assertEqual(self.visible_windows(host.pid), [window], "exactly one window")
        self.assertEqual(self.close_and_wait(host, window), 0)
        self.assertEqual(host.stderr.read(), "")

    def test_two_starts_give_two_windows_and_closing_one_leaves_the_other(self):
        first, second = self.start(), self.start()
        [first_window] = self.wait_for_windows(1, pid=first.pid)
        [second_window] = self.wait_for_windows(1, pid=second.pid)
        self.assertNotEqual(first_window, second_window)
        self.assertEqual(self.close_and_wait(first, first_window), 0)
        self.assertIsNone(second.poll())
        # A search that runs while the X server still tears the first window down can come back
        # empty (xdotool gives up on a window that vanishes under it), so it is asked again.
        deadline = time.monotonic() + 5
        while (windows := self.visible_windows()) != [second_window] and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual(windows, [second_window])
        self.assertEqual(self.close_and_wait(second, second_window), 0)


    def screenshot(self, window):
        return subprocess.run(["import", "-window", str(window), "rgba:-"], capture_output=True,
                              env={**os.environ, "DISPLAY": self.xvfb.display}, check=True).stdout

    def settled_screenshot(self, window, timeout=20):
        deadline, last = time.monotonic() + timeout, self.screenshot(window)
        while time.monotonic() < deadline:
            time.sleep(0.5)
            current = self.screenshot(window)
            if current == last:
                return current
            last = current
        self.fail("the page never stopped changing")

    def test_zoom_shortcuts_leave_the_page_as_it_is(self):
        host = self.start()
        [window] = self.wait_for_windows(1, pid=host.pid)
        self.xdotool("mousemove", "--window", str(window), "40", "40", "click", "1")
        before = self.settled_screenshot(window)
        self.xdotool("key", "ctrl+plus", "ctrl+equal", "ctrl+minus")
        self.xdotool("keydown", "ctrl", "click", "--repeat", "3", "4", "keyup", "ctrl")
        self.assertEqual(self.settled_screenshot(window), before)
        # The keys do reach the page: Tab moves the focus into the first field, which shows.
        self.xdotool("key", "Tab")
        self.assertNotEqual(self.settled_screenshot(window), before)
        self.assertEqual(self.close_and_wait(host, window), 0)


class StartupFailures(HostCase):
    def assert_fatal(self, process, *lines):
        process.wait(30)
        stderr = process.stderr.read()
        self.assertEqual(process.returncode, 101, stderr)
        for line in lines:
            self.assertRegex(stderr, line)
        return stderr

    def test_no_display(self):
        self.assert_fatal(self.start(display=False),
                          r"(?m)^fatal error: error while running the application: cannot open a display")

    def test_context_constructor_failure_ends_before_any_window(self):
        stderr = self.assert_fatal(self.start(BAD_VERSION_HOST),
                                   r"(?m)^thread 'zav-context' failed: .*0\.1\.not-a-version",
                                   r"(?m)^failed to create the generated application context$")
        self.assertLess(stderr.index("thread 'zav-context'"), stderr.index("failed to create"))
        self.assertEqual(self.visible_windows(), [])
        self.assertFalse(os.path.exists(os.path.join(self.home, "data")),
                         "nothing of the run step may have happened")

    def test_data_folder_that_cannot_be_created(self):
        in_the_way = os.path.join(self.home, "file")
        open(in_the_way, "w").close()
        self.assert_fatal(self.start(data_home=os.path.join(in_the_way, "data")),
                          r"(?m)^fatal error: error while running the application: cannot create the web "
                          r"view data folder .*/file/data/com\.vezized\.zavadavodeda: Not a directory")
        self.assertEqual(self.visible_windows(), [])


def listening_ports(pid):
    """The TCP ports on which process `pid` itself listens (not its children)."""
    inodes = set()
    for fd in os.listdir(f"/proc/{pid}/fd"):
        target = os.readlink(f"/proc/{pid}/fd/{fd}")
        match = re.fullmatch(r"socket:\[(\d+)\]", target)
        if match:
            inodes.add(match.group(1))
    ports = []
    with open(f"/proc/{pid}/net/tcp") as table:
        for row in table.readlines()[1:]:
            fields = row.split()
            if fields[3] == "0A" and fields[9] in inodes:
                ports.append(int(fields[1].split(":")[1], 16))
    return ports


def proxy_request(port, method, target, host_header):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    connection.putrequest(method, target, skip_host=True)
    connection.putheader("Host", host_header)
    connection.endheaders()
    response = connection.getresponse()
    body = response.read()
    connection.close()
    return response.status, dict(response.getheaders()), body


class LocalOrigin(HostCase):
    def setUp(self):
        super().setUp()
        self.listener = ProbeListener()

    def tearDown(self):
        self.listener.stop()
        super().tearDown()

    def run_probe(self, run):
        host = self.start(PROBE_HOST, data_home=os.path.join(self.home, "deep", "data"))
        report = self.listener.wait_for_report(run)
        [window] = self.wait_for_windows(1, pid=host.pid)
        return host, window, report

    def test_page_runs_under_the_local_origin_and_local_storage_survives_a_restart(self):
        host, window, first = self.run_probe(1)
        self.assertEqual(first, {"origin": "http://zavadavodeda.localhost",
                                 "href": "http://zavadavodeda.localhost/", "previous": "none"})
        self.assertTrue(os.path.isdir(os.path.join(self.home, "deep", "data", "com.vezized.zavadavodeda")))
        self.assertEqual(self.close_and_wait(host, window), 0)

        host, window, second = self.run_probe(2)
        self.assertEqual(second["previous"], "1")
        self.assertEqual(self.close_and_wait(host, window), 0)

    def test_endpoint_serves_only_the_local_origin_and_forwards_nothing(self):
        forwarded = []

        class Elsewhere(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                forwarded.append(self.path)
                self.send_response(200)
                self.end_headers()

            def log_message(self, *args):
                pass

        elsewhere = http.server.HTTPServer(("127.0.0.1", 0), Elsewhere)
        threading.Thread(target=elsewhere.serve_forever, daemon=True).start()
        host, window, _ = self.run_probe(1)
        try:
            [port] = listening_ports(host.pid)
            status, headers, body = proxy_request(
                port, "GET", "http://zavadavodeda.localhost/index.html?v=2", "zavadavodeda.localhost")
            self.assertEqual(status, 200)
            self.assertEqual(headers["Content-Type"], "text/html")
            self.assertEqual(headers["Access-Control-Allow-Origin"], "http://zavadavodeda.localhost")
            self.assertIn(b"storage probe", body)

            other = f"127.0.0.1:{elsewhere.server_port}"
            refused = [
                ("GET", f"http://{other}/secret", other),
                ("GET", "http://example.localhost/", "example.localhost"),
                ("GET", "http://zavadavodeda.localhost:8080/", "zavadavodeda.localhost:8080"),
                ("GET", "/", f"127.0.0.1:{port}"),
                ("CONNECT", f"{other}", other),
            ]
            for method, target, host_header in refused:
                with self.subTest(method=method, target=target):
                    status, _, _ = proxy_request(port, method, target, host_header)
                    self.assertGreaterEqual(status, 400)
            self.assertEqual(forwarded, [])
        finally:
            elsewhere.shutdown()
        self.assertEqual(self.close_and_wait(host, window), 0)


if __name__ == "__main__":
    unittest.main()
