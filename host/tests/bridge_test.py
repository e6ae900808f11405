#!/usr/bin/env python3
"""The command bridge in the real host under Xvfb: a probe page calls the host and reports each
outcome to a loopback listener, then navigates to a page of another origin (the listener itself)
and calls again. A click on a `_blank` https link must reach the system's handler for https, which
the test's XDG configuration sets to a recording script."""
import json
import os
import stat
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from window_test import HostCase  # noqa: E402
from loopback import LoopbackServer, QuietHandler  # noqa: E402

BRIDGE_HOST = os.environ["ZAV_BRIDGE_HOST"]
PAGE = os.path.join(os.path.dirname(__file__), "bridge-page")
PORT = 8936
REMOTE = f"http://127.0.0.1:{PORT}"
LOCAL = "http://zavadavodeda.localhost"
GREETING_TAIL = "! This greeting comes from the native host."
INVALID = "invalid args `name` for command `greet`: "


class Listener(LoopbackServer):
    """Serves the probe page as the remote origin and collects reports."""

    def __init__(self):
        self.reports = []
        self.arrived = threading.Condition()
        self.next_pages = [REMOTE + "/"]
        listener = self

        class Handler(QuietHandler):
            def reply(self, status, body=b"", kind="text/plain"):
                self.send_response(status)
                self.send_header("Access-Control-Allow-Origin", "*")
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                if self.path == "/next":
                    with listener.arrived:
                        page = listener.next_pages.pop(0) if listener.next_pages else ""
                    return self.reply(200, page.encode())
                name = {"/": "index.html", "/probe.js": "probe.js"}.get(self.path)
                if not name:
                    return self.reply(404)
                with open(os.path.join(PAGE, name), "rb") as file:
                    kind = "text/html" if name.endswith(".html") else "text/javascript"
                    self.reply(200, file.read(), kind)

            def do_POST(self):
                body = self.rfile.read(int(self.headers["Content-Length"]))
                with listener.arrived:
                    listener.reports.append(json.loads(body))
                    listener.arrived.notify_all()
                self.reply(204)

        super().__init__(PORT, Handler)

    def wait_for(self, kind, origin, timeout=60):
        def found():
            return next((r for r in self.reports if r["kind"] in (kind, "error")
                         and r["origin"] == origin), None)
        with self.arrived:
            self.arrived.wait_for(found, timeout)
            report = found()
        if report is None:
            raise AssertionError(f"no {kind} report from {origin}; got {self.reports}")
        if report["kind"] == "error":
            raise AssertionError(f"the probe page failed on {origin}: {report['data']}")
        return report["data"]


class Bridge(HostCase):
    def setUp(self):
        super().setUp()
        self.listener = Listener()
        self.opened = os.path.join(self.home, "opened.txt")
        self.opened_gl = os.path.join(self.home, "opened-gdk-gl.txt")
        self.revealed = os.path.join(self.home, "revealed.txt")
        self.register_https_recorder()
        self.start_session_bus_with_file_manager()

    def tearDown(self):
        self.listener.stop()
        super().tearDown()
        for process in (self.file_manager, self.bus):
            process.terminate()
            process.wait(10)

    def start_session_bus_with_file_manager(self):
        """A session bus of the test's own, on which a recorder stands in for the file manager."""
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"],
                                    stdout=subprocess.PIPE, text=True)
        self.bus_address = self.bus.stdout.readline().strip()
        self.file_manager = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(os.path.dirname(__file__), "file_manager_recorder.py"),
             self.revealed], env={**os.environ, "DBUS_SESSION_BUS_ADDRESS": self.bus_address},
            stdout=subprocess.PIPE, text=True)
        self.assertEqual(self.file_manager.stdout.readline().strip(), "ready")

    def environment(self, **options):
        env = {**super().environment(**options), "DBUS_SESSION_BUS_ADDRESS": self.bus_address}
        env.pop("GDK_GL", None)
        return env

    def register_https_recorder(self):
        """Makes a script that records its argument, and any GDK_GL it inherits, the user's default
        handler for https."""
        recorder = os.path.join(self.home, "record-url")
        with open(recorder, "w") as script:
            script.write(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{self.opened}"\n'
                         f'[ -z "${{GDK_GL+set}}" ] || printf "%s\\n" "$GDK_GL" >> "{self.opened_gl}"\n')
        os.chmod(recorder, stat.S_IRWXU)
        applications = os.path.join(self.home, "data", "applications")
        os.makedirs(applications)
        with open(os.path.join(applications, "zav-recorder.desktop"), "w") as desktop:
            desktop.write("[Desktop Entry]\nType=Application\nName=Recorder\n"
                          f"Exec={recorder} %u\nMimeType=x-scheme-handler/https;\n")
        config = os.path.join(self.home, "config")
        os.makedirs(config)
        with open(os.path.join(config, "mimeapps.list"), "w") as mimeapps:
            mimeapps.write("[Default Applications]\nx-scheme-handler/https=zav-recorder.desktop\n")

    def opened_urls(self, timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if os.path.exists(self.opened):
                with open(self.opened) as file:
                    return file.read().split()
            time.sleep(0.1)
        return []

    def test_calls_from_the_local_page_then_from_another_origin(self):
        host = self.start(BRIDGE_HOST)
        local = dict(self.listener.wait_for("calls", LOCAL))
        expected = {
            "greet": {"ok": False, "value": INVALID + "command greet missing required key name"},
            "Greet": {"ok": False, "value": "Command Greet not found"},
            "plugin:window|title": {"ok": True, "value": "zavadavodeda"},
            "plugin:window|inner_size": {"ok": True, "value": {"width": 800, "height": 600}},
            "plugin:window|is_visible": {"ok": True, "value": True},
            "plugin:window|set_title": {"ok": False,
                                        "value": "Command plugin:window|set_title not allowed by ACL"},
            "plugin:tray|new": {"ok": False, "value": "Command new not found"},
            "plugin:opener|open_path": {"ok": False,
                                        "value": "Command plugin:opener|open_path not allowed by ACL"},
            "plugin:app|name": {"ok": True, "value": "zavadavodeda"},
            "plugin:app|version": {"ok": True, "value": "0.1.0"},
            "plugin:path|join": {"ok": True, "value": "/a/c"},
            "plugin:image|size": {"ok": False, "value": "image resource not found"},
            "wrong key": "no answer",
            "event": {"event": "probe-event", "id": 1, "payload": {"n": 1}},
            "image": [{"width": 2, "height": 1}, [1, 2, 3, 4, 5, 6, 7, 8]],
            "opener api": "function",
            "menu": ["open", [[True, "MenuItem"]], [True, "MenuItem"], "Open…"],
            "closed": {"ok": False, "value": "menu resource not found"},
            "webviews": [{"label": "main", "windowLabel": "main"}],
        }
        for command, outcome in expected.items():
            self.assertEqual(local[command], outcome, command)
        self.assertFalse(local["image bytes"]["ok"], "bytes that are no image are refused")

        report = self.listener.reports
        calls = [entry for entry in next(r for r in report if r["kind"] == "calls")["data"]]
        greets = [outcome for command, outcome in calls if command == "greet"]
        self.assertEqual(greets, [
            {"ok": True, "value": "Hello, World" + GREETING_TAIL},
            {"ok": True, "value": "Hello, " + GREETING_TAIL},
            {"ok": False, "value": INVALID + "invalid type: integer `5`, expected a borrowed string"},
            {"ok": False, "value": INVALID + "invalid type: unit value, expected a borrowed string"},
            {"ok": False, "value": INVALID + "command greet missing required key name"},
            {"ok": False, "value": INVALID + "command greet missing required key name"},
        ])
        urls = [outcome for command, outcome in calls if command == "plugin:opener|open_url"]
        self.assertEqual(urls, [
            {"ok": False, "value": "Not allowed to open url ftp://files.example/"},
            {"ok": False, "value": "Not allowed to open url https://links.example/ with firefox"},
        ])

        # One file manager call per folder, with that folder's items.
        self.assertEqual(local["reveal"], {"ok": True, "value": None})
        with open(self.revealed) as calls:
            self.assertEqual([json.loads(line) for line in calls], [
                ["file:///etc/passwd", "file:///etc/group"], ["file:///usr/bin/env"]])
        self.assertEqual(local["reveal missing"],
                         {"ok": False, "value": "No such file or directory (os error 2)"})

        # The _blank link went to the recording https handler through GIO; the page stayed.
        self.assertEqual(self.listener.wait_for("clicked", LOCAL), LOCAL + "/")
        self.assertEqual(self.opened_urls(), ["https://links.example/page?x=1"])
        # The host turns GDK's OpenGL off for its own start only: what it opens does not inherit it.
        self.assertFalse(os.path.exists(self.opened_gl))

        # On another origin every plugin command is refused; greet needs no permission.
        remote = self.listener.wait_for("calls", REMOTE)
        for command, outcome in remote:
            if command.startswith("plugin:"):
                self.assertEqual(outcome, {"ok": False,
                                           "value": f"Command {command} not allowed by ACL"})
        self.assertIn(["greet", {"ok": True, "value": "Hello, World" + GREETING_TAIL}], remote)
        self.assertIn(["wrong key", "no answer"], remote)

        [window] = self.wait_for_windows(1, pid=host.pid)
        self.assertEqual(self.close_and_wait(host, window), 0)
        dropped = [line for line in host.stderr.read().splitlines() if "wrong bridge key" in line]
        self.assertEqual(len(dropped), 2, "one line per dropped call")


if __name__ == "__main__":
    unittest.main()
