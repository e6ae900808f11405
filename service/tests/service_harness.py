"""Starts the real notes-service binary on a fresh database and talks HTTP to it."""
import http.client
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import uuid

BINARY = os.environ["NOTES_SERVICE_BINARY"]
ENGINE = os.environ.get("NOTES_TEST_ENGINE", "sqlite")
POSTGRES_STATE = os.environ.get("NOTES_TEST_POSTGRES_STATE", "")
PREFIX = "/api/notes_backend"
APP_ORIGIN = "http://zavadavodeda.localhost"
# Cheap hashing keeps the suite fast; the production defaults are tested by the drain test.
FAST_HASHING = ["--argon2-opslimit", "1", "--argon2-memlimit", "8192"]


def new_database_url(workdir):
    """A database no other test has touched, on the engine under test."""
    if ENGINE == "sqlite":
        return "sqlite://" + os.path.join(workdir, "notes-%s.db" % uuid.uuid4().hex)
    with open(POSTGRES_STATE) as f:
        socket_dir = f.read().strip()
    name = "notes_" + uuid.uuid4().hex
    subprocess.run(["createdb", "-h", socket_dir, "-U", "postgres", name], check=True)
    return "postgresql:///%s?host=%s&user=postgres" % (name, socket_dir)


class Service:
    def __init__(self, database_url, *extra_args, workdir):
        self.database_url = database_url
        self.args = list(extra_args)
        self.log_path = os.path.join(workdir, "service-%s.log" % uuid.uuid4().hex)
        self.process = None
        self.port = None

    def start(self):
        self.log = open(self.log_path, "ab")
        self.process = subprocess.Popen(
            [BINARY, "--listen", "127.0.0.1:0", "--database", self.database_url, "--log-level",
             "debug", *self.args], stdout=subprocess.DEVNULL, stderr=self.log)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            with open(self.log_path, "rb") as f:
                found = re.findall(rb'"event":"listening".*?"port":(\d+)', f.read())
            if found:
                self.port = int(found[-1])
                return self
            if self.process.poll() is not None:
                raise RuntimeError("service exited: " + self.log_text())
            time.sleep(0.02)
        self.process.kill()
        self.process.wait()
        raise RuntimeError("service did not start: " + self.log_text())

    def log_text(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def stop(self, sig=signal.SIGTERM, timeout=15):
        if self.process and self.process.poll() is None:
            self.process.send_signal(sig)
            try:
                self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                self.process.kill()  # never leave a service behind
                self.process.wait()
                raise
        self.log.close()
        return self.process.returncode

    def connection(self):
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)

    def request(self, method, path, body=None, headers=None, token=None, raw_path=False):
        """Returns (status, headers dict with lower-case names, body bytes)."""
        headers = dict(headers or {})
        if token:
            headers["Authorization"] = "Bearer " + token
        if isinstance(body, (dict, list)):
            body = json.dumps(body, ensure_ascii=False).encode()
            headers.setdefault("Content-Type", "application/json")
        conn = self.connection()
        try:
            conn.request(method, path if raw_path else PREFIX + path, body=body, headers=headers)
            response = conn.getresponse()
            return (response.status, {k.lower(): v for k, v in response.getheaders()},
                    response.read())
        finally:
            conn.close()

    def register(self, username, password="correct horse"):
        status, _, body = self.request("POST", "/register",
                                       {"username": username, "password": password})
        assert status == 201, (status, body)
        return json.loads(body)

    def sign_in(self, username, password="correct horse"):
        form = "username=%s&password=%s" % (quote(username), quote(password))
        status, _, body = self.request(
            "POST", "/token", form.encode(),
            {"Content-Type": "application/x-www-form-urlencoded"})
        assert status == 200, (status, body)
        return json.loads(body)["access_token"]

    def new_user(self, prefix="user"):
        name = "%s-%s" % (prefix, uuid.uuid4().hex[:8])
        self.register(name)
        return self.sign_in(name)

    def notes(self, token):
        status, _, body = self.request("GET", "/notes", token=token)
        assert status == 200, (status, body)
        return json.loads(body)


def quote(text):
    from urllib.parse import quote_plus
    return quote_plus(text)


class ServiceTestCase:
    """Mixin: one service on a fresh database for the test class."""
    extra_args = ()

    @classmethod
    def setUpClass(cls):
        cls.workdir = tempfile.mkdtemp(prefix="notes-service-test-")
        cls.service = Service(new_database_url(cls.workdir), *FAST_HASHING, *cls.extra_args,
                              workdir=cls.workdir).start()

    @classmethod
    def tearDownClass(cls):
        cls.service.stop()
        shutil.rmtree(cls.workdir, ignore_errors=True)
