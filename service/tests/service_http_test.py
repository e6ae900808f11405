"""The notes service over real HTTP, against the running binary, on the engine named by
NOTES_TEST_ENGINE (sqlite or postgres)."""
import http.client
import json
import signal
import os
import shutil
import socket
import sqlite3
import subprocess
import tempfile
import threading
import time
import unittest
from urllib.parse import quote_plus

from service_harness import (APP_ORIGIN, ENGINE, FAST_HASHING, POSTGRES_STATE, PREFIX,
                             Service, ServiceTestCase, new_database_url)

CLUSTER_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "postgres_cluster.sh")

FORM = {"Content-Type": "application/x-www-form-urlencoded"}
JSON = {"Content-Type": "application/json"}


def detail(body):
    parsed = json.loads(body)
    assert isinstance(parsed.get("detail"), str) and parsed["detail"], body
    return parsed["detail"]


class InterfaceTest(ServiceTestCase, unittest.TestCase):
    def test_accounts_register_and_sign_in(self):
        s = self.service
        status, _, body = s.request("POST", "/register",
                                    {"username": "ann-reg", "password": "12345678"})
        self.assertEqual(status, 201)
        account = json.loads(body)
        self.assertEqual(account["username"], "ann-reg")
        self.assertIsInstance(account["id"], int)

        status, _, body = s.request("POST", "/register",
                                    {"username": "ann-reg", "password": "other-password"})
        self.assertEqual((status, detail(body)), (409, "Username already registered"))

        status, _, body = s.request("POST", "/token", b"username=ann-reg&password=12345678", FORM)
        self.assertEqual(status, 200)
        token = json.loads(body)
        self.assertEqual(token["token_type"], "bearer")
        self.assertRegex(token["access_token"], r"^[A-Za-z0-9_-]{43}$")

        # Wrong password and unknown name get the same answer.
        wrong = s.request("POST", "/token", b"username=ann-reg&password=123456789", FORM)
        unknown = s.request("POST", "/token", b"username=nobody-here&password=12345678", FORM)
        self.assertEqual(wrong[0], 401)
        self.assertEqual((wrong[0], wrong[2]), (unknown[0], unknown[2]))

        for form in [b"username=ann-reg", b"password=12345678", b"", b"user=ann-reg&pass=x"]:
            status, _, body = s.request("POST", "/token", form, FORM)
            self.assertEqual(status, 422, form)
            detail(body)

    def test_registration_validates_name_and_password(self):
        s = self.service
        cases = [  # (username, password, status); the password limits count bytes
            ("", "12345678", 422),
            ("я" * 151, "12345678", 422),
            ("line\nbreak", "12345678", 422),
            ("я" * 150, "12345678", 201),
            ("short-pw", "1234567", 422),
            ("min-pw", "12345678", 201),
            ("max-pw", "p" * 1024, 201),
            ("long-pw", "p" * 1025, 422),
            ("multibyte-pw", "пароль1", 201),  # 7 characters, 13 bytes
        ]
        for username, password, expected in cases:
            status, _, body = s.request("POST", "/register",
                                        {"username": username, "password": password})
            self.assertEqual(status, expected, (username[:20], len(password), body))
        for body in [b"not json", b"[]", b'{"username": "x"}', b'{"username": 5, "password": "12345678"}',
                     b'{"username": "x", "password": null}', b'{"username": "x", "password": "1234']:
            status, _, reply = s.request("POST", "/register", body, JSON)
            self.assertEqual(status, 422, body)
            detail(reply)

    def test_note_lifecycle(self):
        s = self.service
        token = s.new_user()
        self.assertEqual(s.notes(token), [])

        status, _, body = s.request("POST", "/notes", {"title": "first", "content": "one"},
                                    token=token)
        self.assertEqual(status, 201)
        first = json.loads(body)
        self.assertEqual((first["title"], first["content"]), ("first", "one"))
        self.assertIsInstance(first["id"], int)
        self.assertGreater(first["id"], 0)
        self.assertRegex(first["created_at"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$")
        self.assertEqual(first["created_at"], first["updated_at"])

        status, _, body = s.request("POST", "/notes", {"title": "second", "content": ""},
                                    token=token)
        second = json.loads(body)
        self.assertEqual(status, 201)
        self.assertEqual([n["id"] for n in s.notes(token)], [first["id"], second["id"]])

        time.sleep(0.005)
        status, _, body = s.request("PUT", "/notes/%d" % first["id"],
                                    {"title": "first*", "content": "changed"}, token=token)
        self.assertEqual(status, 200)
        updated = json.loads(body)
        self.assertEqual((updated["id"], updated["title"], updated["content"]),
                         (first["id"], "first*", "changed"))
        self.assertEqual(updated["created_at"], first["created_at"])
        self.assertGreater(updated["updated_at"], first["updated_at"])
        # An update keeps the list's order: it is by creation.
        self.assertEqual(s.notes(token), [updated, second])

        status, headers, body = s.request("DELETE", "/notes/%d" % first["id"], token=token)
        self.assertEqual((status, body), (204, b""))
        self.assertNotIn("content-length", headers)
        self.assertEqual(s.notes(token), [second])
        for method, body in [("PUT", {"title": "x", "content": "y"}), ("DELETE", None)]:
            status, _, reply = s.request(method, "/notes/%d" % first["id"], body, token=token)
            self.assertEqual(status, 404, method)
            detail(reply)

    def test_notes_need_a_valid_token(self):
        s = self.service
        token = s.new_user()
        note = json.loads(s.request("POST", "/notes", {"title": "t", "content": "c"},
                                    token=token)[2])
        bad_headers = [{}, {"Authorization": "Bearer"}, {"Authorization": "Bearer " + "A" * 43},
                       {"Authorization": "Basic " + token}, {"Authorization": token},
                       {"Authorization": "Bearer " + token + "x"},
                       {"Authorization": "Bearer ' OR '1'='1"}]
        for headers in bad_headers:
            for method, path, body in [("GET", "/notes", None),
                                       ("POST", "/notes", {"title": "t", "content": "c"}),
                                       ("PUT", "/notes/%d" % note["id"], {"title": "x", "content": "x"}),
                                       ("DELETE", "/notes/%d" % note["id"], None)]:
                status, reply_headers, reply = s.request(method, path, body, headers)
                self.assertEqual(status, 401, (headers, method))
                self.assertEqual(reply_headers.get("www-authenticate"), "Bearer")
                detail(reply)
        # The scheme name is case-insensitive.
        status, _, _ = s.request("GET", "/notes", headers={"Authorization": "bearer " + token})
        self.assertEqual(status, 200)
        self.assertEqual(s.notes(token), [note])

    def test_note_fields_are_validated(self):
        s = self.service
        token = s.new_user()
        long_title = "ж" * 1000
        big_content = "x" * (1024 * 1024)
        accepted = [{"title": long_title, "content": ""}, {"title": "", "content": big_content},
                    {"title": "t", "content": "c", "extra": [1, 2]}]
        for note in accepted:
            status, _, body = s.request("POST", "/notes", note, token=token)
            self.assertEqual(status, 201, body[:100])
        refused = [{"title": long_title + "ж", "content": ""},
                   {"title": "", "content": big_content + "x"},
                   {"content": "no title"}, {"title": "no content"},
                   {"title": None, "content": "c"}, {"title": "t", "content": 5},
                   {"title": ["t"], "content": "c"}, {"title": "nul\u0000", "content": "c"}]
        before = s.notes(token)
        for note in refused:
            for method, path in [("POST", "/notes"), ("PUT", "/notes/%d" % before[0]["id"])]:
                status, _, body = s.request(method, path, note, token=token)
                self.assertEqual(status, 422, (method, str(note)[:60]))
                detail(body)
        self.assertEqual(s.notes(token), before)

    def test_bad_input_is_refused_and_changes_nothing(self):
        s = self.service
        token = s.new_user()
        note = json.loads(s.request("POST", "/notes", {"title": "keep", "content": "me"},
                                    token=token)[2])
        path = "/notes/%d" % note["id"]
        cases = [  # (method, path, body, headers, status)
            ("POST", "/notes", b"{not json", JSON, 422),
            ("POST", "/notes", b'{"title": "t", "content": "c"', JSON, 422),
            ("POST", "/notes", b'["t", "c"]', JSON, 422),
            ("POST", "/notes", b"", JSON, 422),
            ("POST", "/notes", b'{"title": "\xff", "content": "c"}', JSON, 422),
            ("POST", "/notes", b'{"title": "t", "content": "\xed\xa0\x80"}', JSON, 422),
            ("POST", "/notes", b'{"title": "t", "content": "\\ud800"}', JSON, 422),
            ("POST", "/notes", b'{"title": "t", "content": "c"}', {"Content-Type": "text/plain"}, 415),
            ("POST", "/notes", b"title=t&content=c", FORM, 415),
            ("POST", "/notes", b'{"title": "t", "content": "c"}', {}, 415),
            ("PUT", path, b"{oops", JSON, 422),
            ("PUT", path, b'{"title": "t", "content": "c"}', {"Content-Type": "text/html"}, 415),
            ("PUT", "/notes/0", b'{"title": "t", "content": "c"}', JSON, 422),
            ("PUT", "/notes/-1", b'{"title": "t", "content": "c"}', JSON, 422),
            ("PUT", "/notes/abc", b'{"title": "t", "content": "c"}', JSON, 422),
            ("PUT", "/notes/1.5", b'{"title": "t", "content": "c"}', JSON, 422),
            ("PUT", "/notes/0%d" % note["id"], b'{"title": "t", "content": "c"}', JSON, 422),
            ("PUT", "/notes/%d%%20OR%%201=1" % note["id"], b'{"title": "t", "content": "c"}', JSON, 422),
            ("PUT", "/notes/99999999999999999999", b'{"title": "t", "content": "c"}', JSON, 404),
            ("DELETE", "/notes/0", None, {}, 422),
            ("DELETE", "/notes/1;DROP%20TABLE%20notes", None, {}, 422),
            ("DELETE", "/notes/%d%%27" % note["id"], None, {}, 422),
            ("DELETE", "/notes/99999999999999999999", None, {}, 404),
        ]
        for method, target, body, headers, expected in cases:
            status, _, reply = s.request(method, target, body, headers, token=token)
            self.assertEqual(status, expected, (method, target, body))
            detail(reply)
        # Sign-in and registration: wrong content types and broken encodings.
        sign_in_cases = [
            ("/token", b'{"username": "a", "password": "b"}', JSON, 415),
            ("/token", b"username=a&password=%zz", FORM, 422),
            ("/token", b"username=%ff&password=12345678", FORM, 422),
            ("/register", b"username=abc&password=12345678", FORM, 415),
            ("/register", b'{"username": "\xc0\xaf", "password": "12345678"}', JSON, 422),
        ]
        for target, body, headers, expected in sign_in_cases:
            status, _, reply = s.request("POST", target, body, headers)
            self.assertEqual(status, expected, (target, body))
            detail(reply)
        self.assertEqual(s.notes(token), [note])

    def test_sql_fragments_and_quotes_are_stored_as_text(self):
        s = self.service
        fragments = ["'; DROP TABLE notes; --", "\" OR \"1\"=\"1", "Robert'); DELETE FROM accounts;--",
                     "$1 $2 ?1 %s {}", "\\'\\\"", "1 UNION SELECT * FROM tokens"]
        for i, fragment in enumerate(fragments):
            name = "sql-%d-%s" % (i, fragment)
            s.register(name, password=fragment + "-password")
            token = s.sign_in(name, password=fragment + "-password")
            status, _, body = s.request("POST", "/notes", {"title": fragment, "content": fragment},
                                        token=token)
            self.assertEqual(status, 201)
            note = json.loads(body)
            status, _, body = s.request("PUT", "/notes/%d" % note["id"],
                                        {"title": fragment + "!", "content": fragment + "?"},
                                        token=token)
            self.assertEqual(status, 200)
            [stored] = s.notes(token)
            self.assertEqual((stored["title"], stored["content"]), (fragment + "!", fragment + "?"))
            # The name is taken exactly; a variant with a quote added is another name.
            status, _, _ = s.request("POST", "/token", ("username=%s&password=%s" % (
                quote_plus(name + "'"), quote_plus(fragment + "-password"))).encode(), FORM)
            self.assertEqual(status, 401)

    def test_text_round_trips_byte_for_byte(self):
        s = self.service
        token = s.new_user()
        texts = [("Заметка", "Привет, мир!\nВторая строка\n"), ("😀 emoji 🇷🇺", "👍🏽\u200d\n\n"),
                 ("", ""), ("tabs\tand\r\nCRLF", "back\\slash \"quotes\" </script>"),
                 ("control \u0001\u001f\u007f", "\u2028\u2029\ufeff\U0010ffff")]
        for title, content in texts:
            status, _, body = s.request("POST", "/notes", {"title": title, "content": content},
                                        token=token)
            self.assertEqual(status, 201)
            created = json.loads(body)
            self.assertEqual((created["title"], created["content"]), (title, content))
        listed = s.notes(token)
        self.assertEqual([(n["title"], n["content"]) for n in listed], texts)
        # The bytes on the wire are the UTF-8 of the text, not \u escapes of it.
        raw = s.request("GET", "/notes", token=token)[2]
        self.assertIn("Привет, мир!".encode(), raw)
        self.assertIn("😀".encode(), raw)

    def test_users_cannot_reach_each_others_notes(self):
        s = self.service
        alice, bob = s.new_user("alice"), s.new_user("bob")
        note = json.loads(s.request("POST", "/notes", {"title": "alice's", "content": "secret"},
                                    token=alice)[2])
        s.request("POST", "/notes", {"title": "bob's", "content": "own"}, token=bob)
        self.assertEqual([n["title"] for n in s.notes(bob)], ["bob's"])
        absent_put = s.request("PUT", "/notes/999999999", {"title": "x", "content": "y"}, token=bob)
        foreign_put = s.request("PUT", "/notes/%d" % note["id"], {"title": "x", "content": "y"},
                                token=bob)
        absent_delete = s.request("DELETE", "/notes/999999999", token=bob)
        foreign_delete = s.request("DELETE", "/notes/%d" % note["id"], token=bob)
        # Another user's note looks exactly like an absent one.
        self.assertEqual((foreign_put[0], foreign_put[2]), (absent_put[0], absent_put[2]))
        self.assertEqual((foreign_delete[0], foreign_delete[2]),
                         (absent_delete[0], absent_delete[2]))
        self.assertEqual(foreign_put[0], 404)
        self.assertEqual(s.notes(alice), [note])

    def test_routing_methods_and_limits(self):
        s = self.service
        token = s.new_user()
        for target in ["/api/notes_backend", "/api/notes_backend/", "/api/notes_backend/notes/",
                       "/api/notes_backend/notes/1/x", "/api/other/notes", "/", "/notes",
                       "/api/notes_backend/tokens"]:
            status, _, body = s.request("GET", target, token=token, raw_path=True)
            self.assertEqual(status, 404, target)
            detail(body)
        for method, path, allow in [("GET", "/token", "POST"), ("PUT", "/register", "POST"),
                                    ("DELETE", "/notes", "GET, POST"), ("GET", "/notes/1", "PUT, DELETE"),
                                    ("POST", "/notes/1", "PUT, DELETE"), ("PATCH", "/notes/1", "PUT, DELETE")]:
            status, headers, body = s.request(method, path, token=token)
            self.assertEqual(status, 405, (method, path))
            self.assertEqual(headers.get("allow"), allow)
            detail(body)
        # The query string is not part of the route.
        self.assertEqual(s.request("GET", "/notes?x=1", token=token)[0], 200)

        before = s.notes(token)
        status, headers, body = s.request("POST", "/notes", b'{"title": "t", "content": "' +
                                          b"x" * (5 * 1024 * 1024) + b'"}', JSON, token=token)
        self.assertEqual(status, 413)
        detail(body)
        status, _, body = s.request("GET", "/notes", headers={"X-Big": "x" * 20000}, token=token)
        self.assertEqual(status, 431)
        self.assertEqual(s.notes(token), before)

        status, _, body = s.request("GET", "/health", raw_path=True)
        self.assertEqual((status, json.loads(body)), (200, {"status": "ok"}))

    def test_keep_alive_serves_many_requests_on_one_connection(self):
        s = self.service
        token = s.new_user()
        conn = s.connection()
        for i in range(5):
            conn.request("POST", PREFIX + "/notes", json.dumps({"title": str(i), "content": ""}),
                         {"Authorization": "Bearer " + token, **JSON})
            response = conn.getresponse()
            self.assertEqual(response.status, 201)
            response.read()
        conn.close()
        self.assertEqual([n["title"] for n in s.notes(token)], ["0", "1", "2", "3", "4"])

    def test_logs_hold_no_secret_and_no_note_text(self):
        s = self.service
        s.register("log-user", password="hunter2-password")
        token = s.sign_in("log-user", password="hunter2-password")
        s.request("POST", "/notes", {"title": "title-marker", "content": "content-marker"},
                  token=token)
        s.request("GET", "/notes?access_token=" + token, token=token)
        log = s.log_text()
        self.assertIn('"path":"/api/notes_backend/notes"', log)
        for secret in ["hunter2-password", token, "title-marker", "content-marker"]:
            self.assertNotIn(secret, log)


class CorsTest(ServiceTestCase, unittest.TestCase):
    def test_preflights(self):
        s = self.service
        for path, method, request_headers in [("/notes", "GET", "authorization"),
                                              ("/notes", "POST", "authorization,content-type"),
                                              ("/notes/5", "PUT", "authorization,content-type"),
                                              ("/notes/5", "DELETE", "authorization"),
                                              ("/register", "POST", "content-type"),
                                              ("/token", "POST", "")]:
            status, headers, body = s.request("OPTIONS", path, headers={
                "Origin": APP_ORIGIN, "Access-Control-Request-Method": method,
                "Access-Control-Request-Headers": request_headers})
            self.assertEqual(status, 204, path)
            self.assertEqual(body, b"")
            self.assertEqual(headers["access-control-allow-origin"], APP_ORIGIN)
            self.assertEqual(headers["access-control-allow-methods"], "GET, POST, PUT, DELETE")
            self.assertEqual(headers["access-control-allow-headers"], "Authorization, Content-Type")
            self.assertNotIn("access-control-allow-credentials", headers)
            self.assertIn("Origin", headers["vary"])

        for origin in ["http://evil.example", "http://zavadavodeda.localhost:8080",
                       "https://zavadavodeda.localhost", "null"]:
            status, headers, _ = s.request("OPTIONS", "/notes", headers={
                "Origin": origin, "Access-Control-Request-Method": "PUT",
                "Access-Control-Request-Headers": "authorization"})
            self.assertFalse([h for h in headers if h.startswith("access-control-")], origin)

    def test_responses_carry_cors_headers_only_for_the_app_origin(self):
        s = self.service
        token = s.new_user()
        for path, expected in [("/notes", 200), ("/notes/abc", 422), ("/nowhere", 404)]:
            status, headers, _ = s.request("GET" if path != "/notes/abc" else "DELETE", path,
                                           headers={"Origin": APP_ORIGIN}, token=token)
            self.assertEqual(status, expected)
            self.assertEqual(headers.get("access-control-allow-origin"), APP_ORIGIN, path)
            self.assertNotIn("access-control-allow-credentials", headers)
        # Refusals too, or the page could not read why it was refused.
        status, headers, _ = s.request("GET", "/notes", headers={"Origin": APP_ORIGIN})
        self.assertEqual((status, headers.get("access-control-allow-origin")), (401, APP_ORIGIN))
        status, headers, _ = s.request("POST", "/notes", b"x" * (5 * 1024 * 1024),
                                       {"Origin": APP_ORIGIN, **JSON}, token=token)
        self.assertEqual((status, headers.get("access-control-allow-origin")), (413, APP_ORIGIN))
        status, headers, _ = s.request("GET", "/notes", headers={"Origin": "http://evil.example"},
                                       token=token)
        self.assertEqual(status, 200)
        self.assertFalse([h for h in headers if h.startswith("access-control-")])


class AllowedOriginSettingTest(ServiceTestCase, unittest.TestCase):
    extra_args = ("--allowed-origin", "https://notes.example", "--allowed-origin",
                  "http://localhost:3000")

    def test_origins_come_from_the_setting(self):
        for origin, allowed in [("https://notes.example", True), ("http://localhost:3000", True),
                                (APP_ORIGIN, False)]:
            _, headers, _ = self.service.request("OPTIONS", "/notes", headers={
                "Origin": origin, "Access-Control-Request-Method": "GET"})
            self.assertEqual(headers.get("access-control-allow-origin"),
                             origin if allowed else None)


class SignInLimitTest(ServiceTestCase, unittest.TestCase):
    extra_args = ("--sign-in-failures-per-name", "3", "--sign-in-failures-per-address", "6",
                  "--sign-in-failure-window", "4")

    def attempt(self, name, password):
        return self.service.request("POST", "/token",
                                    ("username=%s&password=%s" % (name, password)).encode(), FORM)

    def test_failures_are_limited_per_name_then_per_address(self):
        s = self.service
        s.register("limited", password="right-password")
        s.register("other", password="right-password")
        for _ in range(3):
            self.assertEqual(self.attempt("limited", "wrong-password")[0], 401)
        status, _, body = self.attempt("limited", "right-password")
        self.assertEqual(status, 429)
        detail(body)
        # Another name from the same address still may try, until the address's limit.
        self.assertEqual(self.attempt("other", "right-password")[0], 200)
        for _ in range(3):
            self.assertEqual(self.attempt("other", "wrong-password")[0], 401)
        self.assertEqual(self.attempt("other", "right-password")[0], 429)
        self.assertEqual(self.attempt("third-name", "whatever")[0], 429)
        time.sleep(4.1)  # the window passes
        self.assertEqual(self.attempt("limited", "right-password")[0], 200)


class TokenLifetimeTest(ServiceTestCase, unittest.TestCase):
    extra_args = ("--token-lifetime", "2")

    def test_tokens_expire(self):
        s = self.service
        token = s.new_user()
        self.assertEqual(s.request("GET", "/notes", token=token)[0], 200)
        time.sleep(2.2)
        self.assertEqual(s.request("GET", "/notes", token=token)[0], 401)


class ConnectionLimitsTest(ServiceTestCase, unittest.TestCase):
    extra_args = ("--idle-timeout", "1", "--read-timeout", "1", "--body-limit", "65536")

    def raw(self):
        return socket.create_connection(("127.0.0.1", self.service.port), timeout=5)

    def read_until_closed(self, sock):
        data = b""
        while chunk := sock.recv(65536):
            data += chunk
        return data

    def test_idle_and_slow_clients_are_cut_off(self):
        for opening in [b"", b"GET /api/notes_backend/notes HTTP/1.1\r\nHost: x\r\n",
                        b"POST /api/notes_backend/notes HTTP/1.1\r\nHost: x\r\n"
                        b"Content-Length: 100\r\n\r\n{\"title\""]:
            with self.raw() as sock:
                sock.sendall(opening)
                started = time.monotonic()
                self.assertEqual(self.read_until_closed(sock), b"", opening)
                self.assertLess(time.monotonic() - started, 3)

    def test_expect_continue_and_chunked_bodies(self):
        token = self.service.new_user()
        body = json.dumps({"title": "continued", "content": "x"}).encode()
        with self.raw() as sock:
            sock.sendall(b"POST /api/notes_backend/notes HTTP/1.1\r\nHost: x\r\n"
                         b"Authorization: Bearer " + token.encode() + b"\r\n"
                         b"Content-Type: application/json\r\nExpect: 100-continue\r\n"
                         b"Content-Length: " + str(len(body)).encode() + b"\r\n\r\n")
            self.assertTrue(sock.recv(100).startswith(b"HTTP/1.1 100 Continue\r\n\r\n"))
            sock.sendall(body)
            self.assertTrue(sock.recv(4096).startswith(b"HTTP/1.1 201 "))
        chunk = b'{"title": "chunked", "content": "' + b"y" * 70000 + b'"}'
        with self.raw() as sock:
            sock.sendall(b"POST /api/notes_backend/notes HTTP/1.1\r\nHost: x\r\n"
                         b"Authorization: Bearer " + token.encode() + b"\r\n"
                         b"Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" +
                         b"%x\r\n" % len(chunk) + chunk + b"\r\n0\r\n\r\n")
            self.assertTrue(self.read_until_closed(sock).startswith(b"HTTP/1.1 413 "))
        self.assertEqual([n["title"] for n in self.service.notes(token)], ["continued"])

    def test_malformed_requests_get_400(self):
        with self.raw() as sock:
            sock.sendall(b"GET / HTTP/1.1\r\nHost x\r\n\r\n")
            self.assertTrue(self.read_until_closed(sock).startswith(b"HTTP/1.1 400 "))


class LifecycleTest(unittest.TestCase):
    def setUp(self):
        self.workdir = tempfile.mkdtemp(prefix="notes-service-test-")
        self.addCleanup(shutil.rmtree, self.workdir, True)

    def test_every_acknowledged_write_survives_sigkill(self):
        url = new_database_url(self.workdir)
        service = Service(url, *FAST_HASHING, workdir=self.workdir).start()
        self.addCleanup(service.stop)
        token = service.new_user("durable")
        acknowledged = {}  # id -> content the service confirmed last
        created_by_worker = {w: [] for w in range(4)}
        errors = []
        stop = threading.Event()

        def writer(worker):
            conn = None
            i = 0
            while not stop.is_set():
                try:
                    conn = conn or service.connection()
                    content = "w%d-%d-%s" % (worker, i, "ё" * (i % 50))
                    if i % 3 == 2 and created_by_worker[worker]:
                        note_id = created_by_worker[worker][-1]
                        conn.request("PUT", PREFIX + "/notes/%d" % note_id,
                                     json.dumps({"title": "t", "content": content}),
                                     {"Authorization": "Bearer " + token, **JSON})
                    else:
                        conn.request("POST", PREFIX + "/notes",
                                     json.dumps({"title": "t", "content": content}),
                                     {"Authorization": "Bearer " + token, **JSON})
                    response = conn.getresponse()
                    body = response.read()
                    if response.status in (200, 201):
                        note = json.loads(body)
                        acknowledged[note["id"]] = note["content"]
                        if response.status == 201:
                            created_by_worker[worker].append(note["id"])
                    else:
                        errors.append((response.status, body))
                except (OSError, http.client.HTTPException):  # the kill cuts requests short
                    conn = None
                    if not stop.is_set():
                        time.sleep(0.01)
                i += 1

        threads = [threading.Thread(target=writer, args=(w,)) for w in range(4)]
        for t in threads:
            t.start()
        deadline = time.monotonic() + 10
        while len(acknowledged) < 150 and time.monotonic() < deadline:
            time.sleep(0.01)
        service.process.kill()  # SIGKILL while the writers are mid-stream
        service.process.wait()
        time.sleep(0.1)
        stop.set()
        for t in threads:
            t.join()
        self.assertEqual(errors, [])
        self.assertGreaterEqual(len(acknowledged), 150)
        self.assertEqual(service.process.returncode, -signal.SIGKILL)

        restarted = Service(url, *FAST_HASHING, workdir=self.workdir).start()
        self.addCleanup(restarted.stop)
        stored = {n["id"]: n["content"] for n in restarted.notes(token)}
        missing = [i for i in acknowledged if i not in stored]
        self.assertEqual(missing, [])
        # A write may have been stored but not acknowledged before the kill; every acknowledged
        # content is either there or was followed by a later write to the same note.
        changed = [i for i, c in acknowledged.items() if stored[i] != c]
        for note_id in changed:
            self.assertTrue(stored[note_id].startswith("w"), stored[note_id])
        self.assertLessEqual(len(changed), 4)

    def test_schema_is_versioned_and_a_newer_one_is_refused(self):
        if ENGINE != "sqlite":
            self.skipTest("the version is edited through SQLite's own module")
        url = new_database_url(self.workdir)
        service = Service(url, *FAST_HASHING, workdir=self.workdir).start()
        self.addCleanup(service.stop)
        token = service.new_user()
        service.request("POST", "/notes", {"title": "kept", "content": ""}, token=token)
        service.stop()
        path = url[len("sqlite://"):]
        with sqlite3.connect(path) as db:
            self.assertEqual(db.execute("SELECT max(version) FROM schema_version").fetchone(), (1,))
            db.execute("INSERT INTO schema_version (version) VALUES (99)")
        refused = Service(url, *FAST_HASHING, workdir=self.workdir)
        with self.assertRaisesRegex(RuntimeError, "newer than this service"):
            refused.start()
        self.assertNotEqual(refused.process.wait(10), 0)
        with sqlite3.connect(path) as db:
            db.execute("DELETE FROM schema_version WHERE version = 99")
        restarted = Service(url, *FAST_HASHING, workdir=self.workdir).start()
        self.addCleanup(restarted.stop)
        self.assertEqual([n["title"] for n in restarted.notes(token)], ["kept"])

    def test_service_reconnects_after_a_database_restart(self):
        if ENGINE != "postgres":
            self.skipTest("only a database server can restart under the service")
        service = Service(new_database_url(self.workdir), *FAST_HASHING,
                          "--database-connections", "4", workdir=self.workdir).start()
        self.addCleanup(service.stop)
        token = service.new_user()
        for _ in range(8):  # every pooled connection has been used before the restart
            self.assertEqual(service.request("GET", "/notes", token=token)[0], 200)
        subprocess.run([CLUSTER_SCRIPT, "restart", POSTGRES_STATE], check=True)
        for i in range(8):
            status, _, body = service.request("POST", "/notes",
                                              {"title": str(i), "content": ""}, token=token)
            self.assertEqual(status, 201, body)
        self.assertEqual(len(service.notes(token)), 8)
        self.assertIn('"event":"database connection lost"', service.log_text())

    def test_sigterm_lets_requests_in_flight_finish_and_exits_zero(self):
        # The default hashing cost makes a registration slow enough to still be in flight.
        service = Service(new_database_url(self.workdir), workdir=self.workdir).start()
        self.addCleanup(service.stop)
        results = []
        thread = threading.Thread(target=lambda: results.append(service.request(
            "POST", "/register", {"username": "slow", "password": "12345678"})))
        thread.start()
        deadline = time.monotonic() + 10
        while '"event":"received"' not in service.log_text() and time.monotonic() < deadline:
            time.sleep(0.001)
        service.process.send_signal(signal.SIGTERM)
        thread.join()
        self.assertEqual(service.process.wait(20), 0)
        self.assertEqual(results[0][0], 201, results)
        self.assertIn('"event":"draining","in_flight":1', service.log_text())


if __name__ == "__main__":
    unittest.main(verbosity=2)
