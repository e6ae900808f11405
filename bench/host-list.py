#!/usr/bin/env python3
"""Sign-in and keystroke benchmarks of the note list in the real host, against the real notes service.

Usage: host-list.py HOST SERVICE [--runs N] [--samples N]
  HOST     the list benchmark build of the host (its page loads list-bench.js, API_URL on SERVICE_PORT)
  SERVICE  the notes-service binary

Starts notes-service on loopback with a fresh SQLite file, registers users holding 1, 1,000 and
10,000 notes through its HTTP interface, then starts the host once per measurement with fresh data
folders, so that it opens on the sign-in screen. The page's driver script asks this harness what to
measure (/plan), marks CPU time (/cpu) and posts its figures (/result).

  sign-in:   sign-in click to the list shown, 1,000 notes against 1 note (the baseline: the same
             requests and password check with no list to speak of); RUNS alternating runs after one
             warm-up round, medians.
  keystroke: input event in the newest stored note to the frame that shows it, with 1,000 and
             10,000 notes (each input rebuilds the list) against the same input in a new note (no
             rebuild); SAMPLES inputs at 1,000 notes and a quarter as many at 10,000, after a tenth
             as many warm-up inputs; medians, and the web process's CPU time per input.
Needs a display and a session bus (run under xvfb-run and dbus-run-session)."""
import argparse, concurrent.futures, http.client, http.server, json, os, secrets, shutil, signal
import socketserver, subprocess, sys, tempfile, threading, time, urllib.parse
from statistics import median

SERVICE_PORT = 8934  # as in bench/CMakeLists.txt
HARNESS_PORT = 8933
PREFIX = "/api/notes_backend"
PASSWORD = "bench-password"
GOALS_MS = {1_000: 8, 10_000: 50}
# A rebuild of 10,000 entries takes seconds in WebKitGTK: that row gets a quarter of the samples.
SAMPLE_SHARE = {1_000: 1, 10_000: 4}


class Service:
    def __init__(self, binary, workdir):
        self.log = open(os.path.join(workdir, "service.log"), "ab")
        self.process = subprocess.Popen(
            [binary, "--listen", f"127.0.0.1:{SERVICE_PORT}", "--database",
             "sqlite://" + os.path.join(workdir, "notes.db"), "--log-level", "warn"],
            stdout=subprocess.DEVNULL, stderr=self.log)
        deadline = time.monotonic() + 20
        while True:
            try:
                if self.request("GET", "/health", prefix="")[0] == 200:
                    return
            except OSError:
                pass
            if self.process.poll() is not None or time.monotonic() > deadline:
                sys.exit("notes-service did not start; see its log in " + workdir)
            time.sleep(0.05)

    def request(self, method, path, body=None, headers=None, prefix=PREFIX, connection=None):
        own = connection is None
        connection = connection or http.client.HTTPConnection("127.0.0.1", SERVICE_PORT, timeout=30)
        try:
            connection.request(method, prefix + path, body=body, headers=headers or {})
            reply = connection.getresponse()
            return reply.status, reply.read()
        finally:
            if own:
                connection.close()

    def add_user(self, notes):
        """Registers a user holding `notes` notes, created oldest first, as the page benchmark does."""
        name = f"bench-{notes}-{secrets.token_hex(4)}"
        account = json.dumps({"username": name, "password": PASSWORD})
        status, _ = self.request("POST", "/register", account, {"Content-Type": "application/json"})
        assert status == 201, status
        form = urllib.parse.urlencode({"username": name, "password": PASSWORD})
        status, body = self.request("POST", "/token", form, {"Content-Type": "application/x-www-form-urlencoded"})
        assert status == 200, status
        headers = {"Content-Type": "application/json", "Authorization": "Bearer " + json.loads(body)["access_token"]}

        # Concurrent creates share the service's commits; each thread keeps one connection.
        local = threading.local()
        def create(i):
            if not hasattr(local, "connection"):
                local.connection = http.client.HTTPConnection("127.0.0.1", SERVICE_PORT, timeout=30)
            note = json.dumps({"title": f"Заметка {i}", "content": f"Текст заметки номер {i}\nвторая строка"})
            status, _ = self.request("POST", "/notes", note, headers, connection=local.connection)
            assert status == 201, status
        # Created in batches so that ids, and so the list order, follow i.
        with concurrent.futures.ThreadPoolExecutor(16) as pool:
            for start in range(0, notes, 16):
                list(pool.map(create, range(start, min(notes, start + 16))))
        return name

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait(15)


class Harness(http.server.BaseHTTPRequestHandler):
    """Answers the page's driver: the plan, CPU marks and the result."""
    plan, result, host_pid, cpu_start = None, None, None, 0.0
    done = threading.Event()

    def log_message(self, *args):
        pass

    def reply(self, payload):
        body = json.dumps(payload).encode()
        self.send_response(200)
        self.send_header("Access-Control-Allow-Origin", "*")
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        url = urllib.parse.urlparse(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        if url.path == "/plan":
            return self.reply(Harness.plan)
        if url.path == "/cpu":
            now = web_process_cpu_seconds(Harness.host_pid)
            if query["mark"] == "start":
                Harness.cpu_start = now
                return self.reply({})
            return self.reply({"msPerInput": (now - Harness.cpu_start) * 1000 / int(query["inputs"])})
        self.send_error(404)

    def do_POST(self):
        body = self.rfile.read(int(self.headers["Content-Length"]))
        Harness.result = json.loads(body)
        self.reply({})
        Harness.done.set()


def descendants(root):
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    parent = int(stat.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(parent, []).append(int(entry))
            except OSError:
                pass
    found, stack = [], [root]
    while stack:
        pid = stack.pop()
        found.append(pid)
        stack += children.get(pid, [])
    return found


def web_process_cpu_seconds(host_pid):
    """User and system CPU time of the host's web content processes, all their threads."""
    total = 0
    for pid in descendants(host_pid):
        try:
            with open(f"/proc/{pid}/stat") as stat:
                text = stat.read()
        except OSError:
            continue
        if "(WebKitWebProces" in text:
            fields = text.rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
    return total / os.sysconf("SC_CLK_TCK")


def run_host(host, plan, timeout=900):
    """Starts the host with fresh data folders, hands its page `plan`, returns the page's result."""
    data = tempfile.mkdtemp(prefix="zav-list-bench-")
    Harness.plan, Harness.result = plan, None
    Harness.done.clear()
    env = dict(os.environ, NO_AT_BRIDGE="1", XDG_DATA_HOME=f"{data}/data", XDG_CACHE_HOME=f"{data}/cache",
               XDG_CONFIG_HOME=f"{data}/config")
    process = subprocess.Popen([host], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    Harness.host_pid = process.pid
    try:
        if not Harness.done.wait(timeout):
            sys.exit(f"no result from the page within {timeout} s for {plan}")
    finally:
        os.killpg(process.pid, signal.SIGTERM)
        process.wait(10)
        shutil.rmtree(data, ignore_errors=True)
    if "error" in Harness.result:
        sys.exit(f"the page's driver failed: {Harness.result['error']}")
    return Harness.result


def bench_sign_in(host, users, runs):
    print(f"Sign-in click to list shown ({runs} runs after one warm-up round)")
    rows = {1: [], 1_000: []}
    for round_ in range(runs + 1):
        for notes in rows:
            result = run_host(host, {"mode": "signin", "username": users[notes], "password": PASSWORD,
                                     "notes": notes})
            if round_ > 0:
                rows[notes].append(result)
    for notes, results in rows.items():
        total = [r["ms"] for r in results]
        print(f"  {notes:>6,} notes: median {median(total):6.0f} ms (min {min(total):.0f}, max {max(total):.0f});"
              f" sign-in request {median([r['tokenMs'] for r in results]):.0f} ms,"
              f" list request {median([r['listMs'] for r in results]):.0f} ms")
    ratio = median([r["ms"] for r in rows[1_000]]) / median([r["ms"] for r in rows[1]])
    print(f"  1,000 notes / 1 note: {ratio:.2f}x")


def bench_keystrokes(host, users, samples):
    print(f"Keystroke to frame ({samples} inputs at 1,000 notes, {samples // SAMPLE_SHARE[10_000]} at 10,000, after"
          " a tenth as many warm-up inputs; medians, and the web process's CPU time per input)")
    print("  notes    measure        stored note           new note (baseline)    ratio   goal")
    for notes, goal in GOALS_MS.items():
        share = max(1, samples // SAMPLE_SHARE[notes])
        result = run_host(host, {"mode": "keystroke", "username": users[notes], "password": PASSWORD,
                                 "notes": notes, "samples": share, "warmup": max(1, share // 10)})
        stored, fresh = result["stored"], result["fresh"]
        for measure in ("inFrame", "toNextFrame"):
            a, b = median(stored[measure]), median(fresh[measure])
            cpu = measure == "inFrame"
            left = f"{a:8.1f} ms" + (f" ({stored['cpuMsPerInput']:6.1f} cpu)" if cpu else " " * 13)
            right = f"{b:8.1f} ms" + (f" ({fresh['cpuMsPerInput']:6.1f} cpu)" if cpu else " " * 13)
            verdict = f"< {goal} ms: {'met' if a < goal else 'missed'}" if cpu else ""
            print(f"  {notes:>6,}  {measure:<12} {left}   {right}   {a / b:5.1f}x   {verdict}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("host")
    parser.add_argument("service")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--samples", type=int, default=60)
    parser.add_argument("--only", choices=["signin", "keystroke"])
    args = parser.parse_args()

    workdir = tempfile.mkdtemp(prefix="zav-list-bench-service-")
    socketserver.ThreadingTCPServer.allow_reuse_address = True
    server = socketserver.ThreadingTCPServer(("127.0.0.1", HARNESS_PORT), Harness)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    service = Service(args.service, workdir)
    try:
        seeding = time.monotonic()
        sizes = {"signin": (1, 1_000), "keystroke": (1_000, 10_000)}.get(args.only, (1, 1_000, 10_000))
        users = {notes: service.add_user(notes) for notes in sizes}
        print(f"Seeded the notes service in {time.monotonic() - seeding:.1f} s;"
              f" load average at start {os.getloadavg()[0]:.2f}")
        if args.only in (None, "signin"):
            bench_sign_in(args.host, users, args.runs)
        if args.only in (None, "keystroke"):
            bench_keystrokes(args.host, users, args.samples)
        print(f"Load average at end {os.getloadavg()[0]:.2f}")
    finally:
        service.stop()
        server.shutdown()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
