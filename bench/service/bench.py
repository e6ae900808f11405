#!/usr/bin/python3
"""Notes service throughput and latency with wrk, side by side with the reference peer.

Scenarios: list (each user has 50 notes), update and create, 64 connections over 1,000 users.
Targets: notes-service on SQLite, notes-service on PostgreSQL (a throwaway cluster), and the
reference FastAPI peer on SQLite. Each is seeded directly in its database with the same users
and notes, so that seeding does not pay for password hashing.

Each scenario runs --rounds times; the figures are the medians.

Usage: bench/service/bench.py [--binary build/release/service/notes-service] [--seconds 5]
                              [--rounds 3] [--skip-peer]
Set-up: bench/service/setup.sh (wrk and the peer's Python packages, from Debian).
"""
import argparse
import base64
import datetime
import hashlib
import json
import os
import re
import secrets
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
PEER = os.environ.get("PEER_NOTES", os.path.join(ROOT, "..", "shared", "bench",
                                                   "peer_notes_fastapi.py"))
CLUSTER = os.path.join(ROOT, "service", "tests", "postgres_cluster.sh")
USERS, NOTES_PER_USER, CONNECTIONS, THREADS = 1000, 50, 64, 2
SCENARIOS = ["list", "update", "create"]


def note_text(user, index):
    return ("Заметка %d" % index,
            "Пользователь %d, заметка %d.\nСтрока с текстом, чтобы список весил как настоящий." %
            (user, index))


class Ours:
    """Seeds the service's own schema; the service creates it on its first start."""

    def __init__(self, binary, database_url, workdir):
        self.binary, self.url, self.workdir = binary, database_url, workdir
        self.process = None

    def start(self):
        log = open(os.path.join(self.workdir, "service-%s.log" % secrets.token_hex(4)), "ab")
        self.process = subprocess.Popen([self.binary, "--listen", "127.0.0.1:0", "--database",
                                         self.url, "--log-level", "warn"], stderr=log)
        for _ in range(500):
            text = open(log.name, "rb").read()
            found = re.findall(rb'"event":"listening".*?"port":(\d+)', text)
            if found:
                self.port = int(found[-1])
                return
            time.sleep(0.02)
        raise RuntimeError("notes-service did not start: %r" % text[-2000:])

    def stop(self):
        self.process.terminate()
        self.process.wait(30)

    def seed(self):
        """Returns [(token, first note id)] for each user."""
        now = int(time.time() * 1000)
        expires = now + 30 * 86400 * 1000
        users, accounts, tokens, notes = [], [], [], []
        for u in range(USERS):
            token = base64.urlsafe_b64encode(secrets.token_bytes(32)).rstrip(b"=").decode()
            digest = hashlib.blake2b(token.encode(), digest_size=32).hexdigest()
            accounts.append((u + 1, "bench-%d" % u, "not a usable hash", now))
            tokens.append((digest, u + 1, expires))
            first = u * NOTES_PER_USER + 1
            for i in range(NOTES_PER_USER):
                title, content = note_text(u, i)
                notes.append((first + i, u + 1, title, content, now, now))
            users.append((token, first))
        if self.url.startswith("sqlite://"):
            db = sqlite3.connect(self.url[len("sqlite://"):])
            with db:
                db.executemany("INSERT INTO accounts VALUES (?, ?, ?, ?)", accounts)
                db.executemany("INSERT INTO tokens VALUES (?, ?, ?)", tokens)
                db.executemany("INSERT INTO notes VALUES (?, ?, ?, ?, ?, ?)", notes)
            db.close()
        else:
            def copy(table, rows):
                lines = ["\t".join(str(v).replace("\\", "\\\\").replace("\n", "\\n")
                                   .replace("\t", "\\t") for v in row) for row in rows]
                return "COPY %s FROM STDIN;\n%s\n\\.\n" % (table, "\n".join(lines))
            script = (copy("accounts", accounts) + copy("tokens", tokens) + copy("notes", notes) +
                      "SELECT setval(pg_get_serial_sequence('accounts', 'id'), %d);\n"
                      "SELECT setval(pg_get_serial_sequence('notes', 'id'), %d);\n"
                      "ANALYZE;\n" % (USERS, USERS * NOTES_PER_USER))
            subprocess.run(["psql", "-q", "-v", "ON_ERROR_STOP=1", self.url.replace(
                "postgresql://", "postgresql://", 1)], input=script.encode(), check=True,
                stdout=subprocess.DEVNULL)
        return users


class Peer:
    """The reference FastAPI service; its tokens are JWTs signed with a secret we give it."""

    def __init__(self, workdir):
        self.db = os.path.join(workdir, "peer.sqlite3")
        self.secret = secrets.token_hex(32)
        self.port = 18900 + os.getpid() % 1000
        self.workdir = workdir

    def start(self):
        env = dict(os.environ, PEER_SECRET=self.secret, PEER_DB=self.db)
        log = open(os.path.join(self.workdir, "peer.log"), "ab")
        self.process = subprocess.Popen(["/usr/bin/python3", PEER, "--port", str(self.port),
                                         "--db", self.db, "--workers", "2"], env=env,
                                        stdout=log, stderr=log, start_new_session=True)
        for _ in range(500):
            try:
                urllib.request.urlopen("http://127.0.0.1:%d/docs" % self.port, timeout=1)
                return
            except OSError:
                time.sleep(0.05)
        raise RuntimeError("peer did not start")

    def stop(self):
        os.killpg(self.process.pid, 15)
        self.process.wait(30)

    def seed(self):
        import jwt
        exp = datetime.datetime.utcnow() + datetime.timedelta(days=30)
        users, rows, notes = [], [], []
        for u in range(USERS):
            name = "bench-%d" % u
            rows.append((u + 1, name, "not a usable hash"))
            first = u * NOTES_PER_USER + 1
            for i in range(NOTES_PER_USER):
                title, content = note_text(u, i)
                notes.append((first + i, u + 1, title, content))
            users.append((jwt.encode({"sub": name, "exp": exp}, self.secret, algorithm="HS256"),
                          first))
        db = sqlite3.connect(self.db)
        with db:
            db.executemany("INSERT INTO users (id, username, password_hash) VALUES (?, ?, ?)", rows)
            db.executemany("INSERT INTO notes (id, owner_id, title, content) VALUES (?, ?, ?, ?)",
                           notes)
        db.close()
        return users


def process_tree_cpu_seconds(root):
    """CPU time used so far by a process and all its descendants (the peer forks workers)."""
    stats = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                fields = open("/proc/%s/stat" % entry).read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            stats[int(entry)] = (int(fields[1]), int(fields[11]) + int(fields[12]))
    tree, total = {root}, 0
    changed = True
    while changed:
        changed = False
        for pid, (parent, _) in stats.items():
            if parent in tree and pid not in tree:
                tree.add(pid)
                changed = True
    total = sum(stats[pid][1] for pid in tree if pid in stats)
    return total / os.sysconf("SC_CLK_TCK")


def run_wrk(port, scenario, users_file, seconds, server_pid=None):
    env = dict(os.environ, BENCH_LUA_DIR=HERE, BENCH_USERS=users_file)
    cpu_before = process_tree_cpu_seconds(server_pid) if server_pid else 0
    out = subprocess.run(["wrk", "-t%d" % THREADS, "-c%d" % CONNECTIONS, "-d%ds" % seconds,
                          "--timeout", "10s", "-s", os.path.join(HERE, scenario + ".lua"),
                          "http://127.0.0.1:%d" % port], env=env, capture_output=True,
                         text=True)
    line = [l for l in out.stdout.splitlines() if l.startswith("BENCH ")]
    if out.returncode != 0 or not line:
        raise RuntimeError("wrk failed:\n" + out.stdout + out.stderr)
    result = json.loads(line[0][len("BENCH "):])
    if server_pid:
        used = process_tree_cpu_seconds(server_pid) - cpu_before
        result["cpu_us"] = used / max(result["requests"], 1) * 1e6
        result["cores"] = used / seconds
    result["load"] = os.getloadavg()[0]
    return result


def fsync_floor(workdir, count=300):
    """Latency of one 4 KiB write made durable, here: no durable commit can be faster."""
    path = os.path.join(workdir, "fsync-probe")
    fd = os.open(path, os.O_WRONLY | os.O_CREAT, 0o600)
    times = []
    try:
        for _ in range(count):
            started = time.perf_counter()
            os.write(fd, b"x" * 4096)
            os.fdatasync(fd)
            times.append((time.perf_counter() - started) * 1000)
    finally:
        os.close(fd)
        os.unlink(path)
    times.sort()
    return times[len(times) // 2], times[int(len(times) * 0.99)]


def measure(name, target, workdir, seconds, rounds):
    target.start()  # first start creates the schema
    target.stop()
    users = target.seed()
    users_file = os.path.join(workdir, name + "-users.txt")
    with open(users_file, "w") as f:
        f.writelines("%s %d\n" % user for user in users)
    # The earlier targets' writes and this target's seeding leave dirty pages that the kernel
    # would otherwise write back during this target's runs.
    os.sync()
    target.start()
    results = {}
    try:
        run_wrk(target.port, "list", users_file, 2)  # warm up caches and connections
        for scenario in SCENARIOS:
            runs = [run_wrk(target.port, scenario, users_file, seconds, target.process.pid)
                    for _ in range(rounds)]
            results[scenario] = {key: statistics.median(run[key] for run in runs)
                                 for key in runs[0]}
            r = results[scenario]
            print("  %-16s %-7s %9.0f req/s  p50 %7.2f ms  p99 %7.2f ms  failed %d  "
                  "server %5.0f us CPU/request on %.2f cores  load %.1f" % (
                      name, scenario, r["rps"], r["p50_ms"], r["p99_ms"], r["failed"],
                      r["cpu_us"], r["cores"], r["load"]), flush=True)
    finally:
        target.stop()
    return results


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "release", "service",
                                                         "notes-service"))
    parser.add_argument("--seconds", type=int, default=5)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--skip-peer", action="store_true")
    parser.add_argument("--skip-sqlite", action="store_true")
    parser.add_argument("--skip-postgres", action="store_true")
    args = parser.parse_args()
    workdir = tempfile.mkdtemp(prefix="notes-bench-")
    cluster_state = os.path.join(workdir, "cluster")
    print("wrk: %d threads, %d connections, %d users x %d notes, %d s per scenario, median of %d"
          % (THREADS, CONNECTIONS, USERS, NOTES_PER_USER, args.seconds, args.rounds), flush=True)
    p50, p99 = fsync_floor(workdir)
    print("fdatasync of 4 KiB in the bench folder: p50 %.2f ms, p99 %.2f ms" % (p50, p99),
          flush=True)
    table = {}
    try:
        table["peer (FastAPI)"] = None
        if not args.skip_peer:
            table["peer (FastAPI)"] = measure("peer (FastAPI)", Peer(workdir), workdir,
                                              args.seconds, args.rounds)
        if not args.skip_sqlite:
            table["ours, SQLite"] = measure(
                "ours, SQLite", Ours(args.binary, "sqlite://" + os.path.join(workdir, "notes.db"),
                                     workdir), workdir, args.seconds, args.rounds)
        if not args.skip_postgres:
            subprocess.run([CLUSTER, "start", cluster_state], check=True)
            socket_dir = open(cluster_state).read().strip()
            subprocess.run(["createdb", "-h", socket_dir, "-U", "postgres", "notes"], check=True)
            table["ours, PostgreSQL"] = measure(
                "ours, PostgreSQL",
                Ours(args.binary, "postgresql:///notes?host=%s&user=postgres" % socket_dir,
                     workdir), workdir, args.seconds, args.rounds)
    finally:
        if os.path.exists(cluster_state):
            subprocess.run([CLUSTER, "stop", cluster_state])
        shutil.rmtree(workdir, ignore_errors=True)
    print_table(table)


def print_table(table):
    peer = table["peer (FastAPI)"]
    print("\n| target | scenario | req/s | p99 ms | x peer req/s | peer p99 / p99 |")
    print("|---|---|---|---|---|---|")
    for name, results in table.items():
        if results is None:
            continue
        for scenario, r in results.items():
            ratio = r["rps"] / peer[scenario]["rps"] if peer else float("nan")
            latency = peer[scenario]["p99_ms"] / r["p99_ms"] if peer else float("nan")
            print("| %s | %s | %.0f | %.2f | %.1f | %.1f |" % (
                name, scenario, r["rps"], r["p99_ms"], ratio, latency))


if __name__ == "__main__":
    sys.exit(main())
