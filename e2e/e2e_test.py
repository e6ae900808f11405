#!/usr/bin/env python3
"""The whole application as a person uses it: the real host in a real window on an X server of the
test's own, typed into and clicked with xdotool, against the real notes service on loopback with
a fresh SQLite file.

The test build's page carries a probe script that reports what the page shows (screens, status
line, list, fields, focus, where the controls are) to a listener here; what reached the service is
read from its database. Screenshots of every step go to ZAV_E2E_SCREENSHOTS/<test>/."""
import json
import os
import re
import shutil
import signal
import sqlite3
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.request

from desktop import X11, Xvfb
from loopback import LoopbackServer, QuietHandler

HOST = os.environ["ZAV_E2E_HOST"]
SERVICE = os.environ["NOTES_SERVICE_BINARY"]
SERVICE_PORT = int(os.environ["ZAV_E2E_SERVICE_PORT"])
PROBE_PORT = int(os.environ["ZAV_E2E_PROBE_PORT"])
SCREENSHOTS = os.environ["ZAV_E2E_SCREENSHOTS"]
TITLE = "zavadavodeda"
ORIGIN = "http://zavadavodeda.localhost"
API = f"http://127.0.0.1:{SERVICE_PORT}/api/notes_backend"
USER, PASSWORD = "анна", "пароль-надёжный"


class NotesService:
    """The real notes service on the port the test build's page talks to."""

    def __init__(self, database, log_path):
        self.database, self.log_path, self.process = database, log_path, None

    def start(self):
        self.log = open(self.log_path, "ab")
        self.process = subprocess.Popen(
            [SERVICE, "--listen", f"127.0.0.1:{SERVICE_PORT}", "--database", "sqlite://" + self.database,
             "--allowed-origin", ORIGIN,
             # Cheap password hashing keeps the suite fast; it changes nothing the page sees.
             "--argon2-opslimit", "1", "--argon2-memlimit", "8192"],
            stdout=subprocess.DEVNULL, stderr=self.log)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            try:
                with urllib.request.urlopen(f"http://127.0.0.1:{SERVICE_PORT}/health", timeout=1) as reply:
                    if reply.status == 200:
                        return
            except OSError:
                if self.process.poll() is not None:
                    break
                time.sleep(0.05)
        self.stop()
        raise RuntimeError("the notes service did not start: " + open(self.log_path).read())

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(20)
            self.log.close()

    def register(self, username, password):
        request = urllib.request.Request(f"{API}/register", method="POST",
                                         data=json.dumps({"username": username, "password": password}).encode(),
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=10) as reply:
            assert reply.status == 201

    def rows(self, query):
        database = sqlite3.connect(f"file:{self.database}?mode=ro", uri=True, timeout=10)
        try:
            return database.execute(query).fetchall()
        finally:
            database.close()

    def notes(self):
        """(title, content) of every stored note, oldest first."""
        return self.rows("SELECT title, content FROM notes ORDER BY id")


class PageProbe(LoopbackServer):
    """Receives the page's snapshots; `latest` is the newest, `seen` every one since the last mark."""

    def __init__(self):
        self.snapshots = []
        self.changed = threading.Condition()
        probe = self

        class Handler(QuietHandler):
            def do_POST(self):
                body = self.rfile.read(int(self.headers["Content-Length"]))
                with probe.changed:
                    probe.snapshots.append(json.loads(body))
                    probe.changed.notify_all()
                self.send_response(204)
                self.end_headers()

        super().__init__(PROBE_PORT, Handler)

    def reset(self):
        """A new page load numbers its snapshots from one again."""
        with self.changed:
            self.snapshots = []

    def latest(self):
        return max(self.snapshots, key=lambda s: s["sequence"]) if self.snapshots else None

    def wait(self, condition, what, timeout=20):
        """The newest snapshot, once it satisfies `condition`."""
        with self.changed:
            if not self.changed.wait_for(lambda: self.latest() and condition(self.latest()), timeout):
                raise AssertionError(f"the page never showed {what}; last seen: {self.latest()}")
            return self.latest()

    def wait_seen(self, condition, what, since, timeout=20):
        """Some snapshot after `since` satisfied `condition` (for displays that go away again)."""
        with self.changed:
            found = self.changed.wait_for(
                lambda: any(condition(s) for s in self.snapshots if s["sequence"] > since), timeout)
            if not found:
                raise AssertionError(f"the page never showed {what}; last seen: {self.latest()}")


RUSSIAN_LETTERS = "абвгдеёжзийклмнопрстуфхцчшщъыьэюя"


def add_russian_letters(display):
    """Puts the Russian letters on the X server's keyboard, in place of multimedia keys, as a
    person's keyboard with a Russian layout has them. Without them xdotool rebinds a spare key for
    each letter while typing, and a busy web view may read a key after it has been bound to the next
    letter, which types the wrong one."""
    env = {**os.environ, "DISPLAY": display}
    keymap = subprocess.run(["xmodmap", "-pke"], env=env, capture_output=True, text=True, check=True).stdout
    multimedia = [int(code) for code in re.findall(r"(?m)^keycode\s+(\d+) = XF86\w+", keymap)]
    if len(multimedia) < len(RUSSIAN_LETTERS):
        raise RuntimeError("the X server's keyboard has too few keys to spare")
    bindings = []
    for code, letter in zip(multimedia, RUSSIAN_LETTERS):
        bindings += ["-e", f"keycode {code} = U{ord(letter):04X} U{ord(letter.upper()):04X}"]
    subprocess.run(["xmodmap", *bindings], env=env, check=True)


class PersonCase(unittest.TestCase):
    """One X server per class; per test a fresh home (web view data), service and database."""

    @classmethod
    def setUpClass(cls):
        # Each part is undone even if a later one fails to start: a stray X server would hold the
        # test's output open and keep CTest waiting until its timeout.
        cls.xvfb = Xvfb()
        cls.addClassCleanup(cls.xvfb.stop)
        # Xvfb resets its keyboard when its last client leaves: this connection stays for the class.
        cls.x11 = X11(cls.xvfb.display)
        cls.addClassCleanup(cls.x11.disconnect)
        add_russian_letters(cls.xvfb.display)
        cls.probe = PageProbe()
        cls.addClassCleanup(cls.probe.stop)

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="zav-e2e-")
        self.service = NotesService(os.path.join(self.home, "notes.db"), os.path.join(self.home, "service.log"))
        self.addCleanup(self.service.stop)
        self.service.start()
        self.host = None
        self.shots = os.path.join(SCREENSHOTS, self.id().split(".", 1)[1])
        shutil.rmtree(self.shots, ignore_errors=True)
        os.makedirs(self.shots)
        self.shot_number = 0

    def tearDown(self):
        if self.host and self.host.poll() is None:
            self.host.kill()
            self.host.wait()
        shutil.rmtree(self.home, ignore_errors=True)

    # ---- the application ----

    def start_host(self):
        """Starts the application and waits until its page is shown; returns the first snapshot."""
        self.probe.reset()
        env = {k: v for k, v in os.environ.items() if k != "WAYLAND_DISPLAY"}
        env.update(DISPLAY=self.xvfb.display, NO_AT_BRIDGE="1",
                   XDG_DATA_HOME=os.path.join(self.home, "data"),
                   XDG_CACHE_HOME=os.path.join(self.home, "cache"),
                   XDG_CONFIG_HOME=os.path.join(self.home, "config"))
        with open(os.path.join(self.shots, "host.log"), "ab") as log:
            self.host = subprocess.Popen([HOST], env=env, stdout=log, stderr=log)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            windows = self.xdotool("search", "--all", "--onlyvisible", "--pid", str(self.host.pid),
                                   "--name", f"^{TITLE}$", check=False).split()
            if windows:
                self.window = windows[0]
                break
            time.sleep(0.1)
        else:
            self.fail("the application's window never showed")
        # The page's first report comes once the document has loaded; keyboard input goes to the
        # window under the pointer, so the pointer rests inside it.
        shown = self.probe.wait(lambda s: True, "any page")
        self.xdotool("mousemove", "--window", self.window, "400", "5")
        return shown

    def close_window(self):
        """Closes the window as a person does (the window manager's close) and returns the exit code
        and the seconds from the request to the end of the process."""
        requested = time.monotonic()
        self.x11.close_window(int(self.window))
        code = self.host.wait(30)
        return code, time.monotonic() - requested

    # ---- a person's hands ----

    def xdotool(self, *args, check=True):
        return subprocess.run(["xdotool", *map(str, args)], env={**os.environ, "DISPLAY": self.xvfb.display},
                              capture_output=True, text=True, check=check).stdout

    def click(self, control):
        self.xdotool("mousemove", "--window", self.window, round(control["x"]), round(control["y"]),
                     "click", "1")

    def hover(self, control):
        self.xdotool("mousemove", "--window", self.window, round(control["x"]), round(control["y"]))

    def type(self, text, field):
        """Types `text` at the keyboard and waits until the page's `field` ends with it: the web view
        takes key events one at a time, so a click right after xdotool returns could overtake them."""
        self.xdotool("type", "--delay", "40", text)
        return self.probe.wait(lambda s: s[field].endswith(text), f"{text!r} in the {field} field")

    def key(self, *names):
        self.xdotool("key", *names)

    # ---- what a person sees ----

    def screenshot(self, step):
        """Saves what the window shows once the picture holds still: the page paints a moment after
        the change that the probe reported."""
        self.shot_number += 1
        path = os.path.join(self.shots, f"{self.shot_number:02d}-{step}.png")
        previous, deadline = None, time.monotonic() + 5
        while time.monotonic() < deadline:
            time.sleep(0.15)
            current = self.capture("png:-")
            if current == previous:
                break
            previous = current
        with open(path, "wb") as picture:
            picture.write(current)
        return path

    def capture(self, form):
        return subprocess.run(["import", "-window", self.window, form], capture_output=True,
                              env={**os.environ, "DISPLAY": self.xvfb.display}, check=True).stdout

    def pixels(self):
        return self.capture("rgba:-")

    def wait_for_dialog(self, before, timeout=10):
        """Waits until the window shows a script dialog: the web view dims the whole page behind it,
        so most pixels differ from `before`, and the picture then holds still."""
        deadline = time.monotonic() + timeout
        previous = None
        while time.monotonic() < deadline:
            current = self.pixels()
            changed = sum(a != b for a, b in zip(current[::4 * 97], before[::4 * 97]))
            if changed > len(before) // (4 * 97) // 2 and current == previous:
                return
            previous = current
            time.sleep(0.2)
        self.fail("no dialog showed")

    def click_and_answer_dialog(self, control, step, answer):
        """Clicks a control that opens a script dialog and answers it from the keyboard."""
        self.hover(control)
        time.sleep(0.5)  # hover effects (the delete button fades in) settle first
        before = self.pixels()
        self.click(control)
        self.wait_for_dialog(before)
        self.screenshot(step)
        self.key(answer)

    def wait_for_saved(self, since):
        self.probe.wait_seen(lambda s: s["status"] == "Сохранено", '"Сохранено"', since)

    def wait_for_notes(self, expected, timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.service.notes() == expected:
                return
            time.sleep(0.1)
        self.assertEqual(self.service.notes(), expected)

    def sign_in(self, shown):
        self.click(shown["controls"]["username"])
        self.type(USER, "username")
        self.click(shown["controls"]["password"])
        self.type(PASSWORD, "password")
        self.click(shown["controls"]["login"])
        return self.probe.wait(lambda s: s["screen"] == "notes", "the notes screen")

    def mark(self):
        return self.probe.latest()["sequence"]


def titles(snapshot):
    return [(entry["title"], entry["active"]) for entry in snapshot["entries"]]


class Journey(PersonCase):
    def test_register_sign_in_write_open_edit_delete_restart_sign_out(self):
        shown = self.start_host()
        self.assertEqual(shown["screen"], "sign-in")
        self.screenshot("sign-in")

        # Register: the message box confirms, and the user is still signed out.
        self.click(shown["controls"]["username"])
        self.type(USER, "username")
        self.click(shown["controls"]["password"])
        self.type(PASSWORD, "password")
        self.click_and_answer_dialog(shown["controls"]["register"], "registered-message", "Return")
        self.assertEqual(self.service.rows("SELECT username FROM accounts"), [(USER,)])
        page = self.probe.wait(lambda s: s["screen"] == "sign-in", "the sign-in screen after the message")
        self.assertIsNone(page["error"])

        # Sign in: the notes screen, empty, with the keyboard in the body.
        self.click(page["controls"]["login"])
        page = self.probe.wait(lambda s: s["screen"] == "notes" and s["focus"] == "note-content",
                               "the notes screen with the focus in the body")
        self.assertEqual(page["entries"], [])
        self.screenshot("signed-in")

        # Write a note: body first (the keyboard is already there), then the title.
        since = self.mark()
        self.type("Купить хлеб", "content")
        self.click(page["controls"]["title"])
        self.type("Покупки", "title")
        self.wait_for_saved(since)
        self.wait_for_notes([("Покупки", "Купить хлеб")])
        page = self.probe.wait(lambda s: titles(s) == [("Покупки", True)], "the new note first and active")
        self.screenshot("first-note-saved")

        # A new note: the editor empties, the keyboard goes to the body; its entry comes with the save.
        self.click(page["controls"]["newNote"])
        page = self.probe.wait(lambda s: s["title"] == s["content"] == "" and s["focus"] == "note-content",
                               "an empty editor")
        self.assertEqual(titles(page), [("Покупки", False)])
        since = self.mark()
        self.type("Вторая заметка", "content")
        self.wait_for_saved(since)
        self.wait_for_notes([("Покупки", "Купить хлеб"), ("Без названия", "Вторая заметка")])
        page = self.probe.wait(lambda s: titles(s) == [("Без названия", True), ("Покупки", False)],
                               "the second note first")
        self.screenshot("second-note-saved")

        # Open the first note and add to its body.
        self.click(page["entries"][1]["open"])
        page = self.probe.wait(lambda s: s["title"] == "Покупки" and s["content"] == "Купить хлеб",
                               "the first note in the editor")
        self.assertEqual(titles(page), [("Без названия", False), ("Покупки", True)])
        self.click(page["controls"]["content"])
        self.key("ctrl+End")
        since = self.mark()
        self.type(" и молоко", "content")
        self.wait_for_saved(since)
        self.wait_for_notes([("Покупки", "Купить хлеб и молоко"), ("Без названия", "Вторая заметка")])
        page = self.probe.wait(lambda s: s["entries"][1]["preview"] == "Купить хлеб и молоко",
                               "the edited preview")
        self.screenshot("first-note-edited")

        # Delete the second note: Escape on the question keeps it, Enter deletes it.
        remove = page["entries"][0]["remove"]
        for answer, expected in (("Escape", 2), ("Return", 1)):
            self.click_and_answer_dialog(remove, f"delete-question-{answer.lower()}", answer)
            page = self.probe.wait(lambda s, n=expected: len(s["entries"]) == n, f"{expected} entries")
            time.sleep(0.5)
            self.assertEqual(len(self.service.notes()), expected)
        self.assertEqual(titles(page), [("Покупки", True)])
        self.assertEqual(self.service.notes(), [("Покупки", "Купить хлеб и молоко")])
        self.screenshot("second-note-deleted")

        # Quit and start again: still signed in, the list as it was.
        self.assertEqual(self.close_window()[0], 0)
        self.assertEqual(self.start_host()["screen"], "notes")
        page = self.probe.wait(lambda s: titles(s) == [("Покупки", False)],
                               "the notes screen with the stored note after a restart")
        self.screenshot("restarted-signed-in")

        # Sign out, and stay signed out at the next start.
        self.click(page["controls"]["logout"])
        self.probe.wait(lambda s: s["screen"] == "sign-in", "the sign-in screen")
        self.screenshot("signed-out")
        self.assertEqual(self.close_window()[0], 0)
        # The page picks its screen before its first report: a stored token would show the notes.
        self.assertEqual(self.start_host()["screen"], "sign-in")
        self.assertEqual(self.close_window()[0], 0)


class ServiceOutage(PersonCase):
    def test_service_stopped_mid_edit_shows_no_network_and_the_edit_arrives_after_it_returns(self):
        self.service.register(USER, PASSWORD)
        self.sign_in(self.start_host())
        since = self.mark()
        self.type("Первая строка.", "content")
        self.wait_for_saved(since)
        self.wait_for_notes([("Без названия", "Первая строка.")])

        self.service.stop()
        self.type(" Вторая строка.", "content")
        page = self.probe.wait(lambda s: s["status"] == "Нет сети", '"Нет сети"', timeout=10)
        self.assertEqual(page["content"], "Первая строка. Вторая строка.")
        self.screenshot("no-network")
        self.assertEqual(self.service.notes(), [("Без названия", "Первая строка.")])

        self.service.start()
        since = self.mark()
        self.type(" Третья.", "content")
        self.wait_for_saved(since)
        self.wait_for_notes([("Без названия", "Первая строка. Вторая строка. Третья.")])
        self.screenshot("back-online")
        self.assertEqual(self.close_window()[0], 0)


class CloseFlush(PersonCase):
    def test_text_typed_just_before_closing_reaches_the_service(self):
        self.service.register(USER, PASSWORD)
        self.sign_in(self.start_host())
        # A new note typed and closed at once: its create request goes out on the close. A second
        # close request while the first waits changes nothing.
        self.type("Последние слова", "content")
        self.x11.close_window(int(self.window))
        code, seconds = self.close_window()
        self.assertEqual(code, 0)
        self.assertLess(seconds, 2.5)
        self.assertEqual(self.service.notes(), [("Без названия", "Последние слова")])

        # A stored note edited and closed at once: the update goes out on the close.
        self.start_host()
        page = self.probe.wait(lambda s: titles(s) == [("Без названия", False)], "the stored note")
        self.screenshot("note-typed-before-the-last-close")
        self.click(page["entries"][0]["open"])
        self.probe.wait(lambda s: s["content"] == "Последние слова", "the note in the editor")
        self.click(page["controls"]["content"])
        self.key("ctrl+End")
        self.type("!", "content")
        code, _ = self.close_window()
        self.assertEqual(code, 0)
        self.assertEqual(self.service.notes(), [("Без названия", "Последние слова!")])

    def test_with_nothing_to_send_the_window_closes_at_once(self):
        self.service.register(USER, PASSWORD)
        self.sign_in(self.start_host())
        since = self.mark()
        self.type("Уже сохранено", "content")
        self.wait_for_saved(since)
        code, seconds = self.close_window()
        self.assertEqual(code, 0)
        # Well under the two seconds the window would wait for a page that never answers.
        self.assertLess(seconds, 1.0)

    def test_a_service_that_never_answers_holds_the_close_for_two_seconds_at_most(self):
        self.service.register(USER, PASSWORD)
        self.sign_in(self.start_host())
        self.type("Не дойдёт", "content")
        # A stopped process still accepts connections on its socket but never answers them.
        self.service.process.send_signal(signal.SIGSTOP)
        self.addCleanup(self.service.process.send_signal, signal.SIGCONT)
        requested = time.monotonic()
        self.x11.close_window(int(self.window))
        time.sleep(0.5)
        self.x11.close_window(int(self.window))  # a second request while the first waits
        self.assertEqual(self.host.wait(30), 0)
        waited = time.monotonic() - requested
        self.assertGreater(waited, 1.9)
        self.assertLess(waited, 3.5)


if __name__ == "__main__":
    unittest.main()
