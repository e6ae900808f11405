#!/usr/bin/env python3
"""Runs the bridge round-trip page in the real host under its own Xvfb and prints the medians per
call with their ratios to the transport floor measured in the same run.
Usage: bench/bridge-roundtrip.py HOST_BINARY"""
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading

PORT = 8937


def main():
    host = sys.argv[1]
    results = {}
    done = threading.Event()

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            results.update(json.loads(self.rfile.read(int(self.headers["Content-Length"]))))
            self.send_response(204)
            self.send_header("Access-Control-Allow-Origin", "*")
            self.end_headers()
            done.set()

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", PORT), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                             "-nolisten", "tcp"], pass_fds=[write_end], stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as numbers:
        display = ":" + numbers.readline().strip()
    home = tempfile.mkdtemp(prefix="zav-bridge-bench-")
    env = dict(os.environ, DISPLAY=display, XDG_DATA_HOME=home + "/data",
               XDG_CACHE_HOME=home + "/cache", NO_AT_BRIDGE="1")
    process = subprocess.Popen([host], env=env, stdout=subprocess.DEVNULL)
    try:
        if not done.wait(600):
            sys.exit("the page reported nothing within 600 s")
    finally:
        process.kill()
        process.wait()
        xvfb.terminate()
        xvfb.wait()
        server.shutdown()
        shutil.rmtree(home, ignore_errors=True)
    if "error" in results:
        sys.exit("the page failed: " + results["error"])
    print("bridge round trip, median ms per call over 5 rounds of 10,000 calls (baseline: floor)")
    for mode in ("sequential", "concurrent"):
        floor, greet = results["floor_" + mode], results["greet_" + mode]
        print(f"  {mode:<10}  floor {floor:.4f} ms   greet {greet:.4f} ms   ratio {greet / floor:.2f}x")


if __name__ == "__main__":
    main()
