#!/usr/bin/env python3
"""Start-up time and steady memory of desktop web views showing the same page, measured side by side in one run.

Usage: startup-memory.py SITE_DIR RUNS [--baseline NAME]... -- NAME=CMD [NAME=CMD ...]
  SITE_DIR  a folder served at http://127.0.0.1:8931/ (index.html first)
  CMD       the command to start; {url} becomes the page address, {data} a fresh empty data folder
The page must request http://127.0.0.1:8931/done once it is shown (after 'load' and one frame).
Start-up is spawn -> that request; memory is the summed PSS of the started process and all its
descendants 2 s later. Runs alternate between the commands after one warm-up round; medians are printed.
With --baseline (repeatable), each other command's medians are also printed as ratios to that command's.
Needs a display (run under xvfb-run)."""
import http.server, os, shlex, signal, socketserver, statistics, subprocess, sys, tempfile, threading, time
site, runs = sys.argv[1], int(sys.argv[2]); sep = sys.argv.index('--')
opts = sys.argv[3:sep]; baselines = [opts[i + 1] for i, o in enumerate(opts) if o == '--baseline']
cmds = dict(a.split('=', 1) for a in sys.argv[sep + 1:])
done = threading.Event(); t_done = [0.0]
class H(http.server.SimpleHTTPRequestHandler):
    def __init__(s, *a, **k): super().__init__(*a, directory=site, **k)
    def log_message(s, *a): pass
    def do_GET(s):
        if s.path.startswith('/done'):
            t_done[0] = time.monotonic(); done.set(); s.send_response(204); s.end_headers(); return
        super().do_GET()
socketserver.ThreadingTCPServer.allow_reuse_address = True
srv = socketserver.ThreadingTCPServer(('127.0.0.1', 8931), H); threading.Thread(target=srv.serve_forever, daemon=True).start()
def tree(root, data):
    """The started process, its descendants and whatever else runs in its session or names its data
    folder in its command line: a helper that daemonises (a crash reporter, say) leaves the tree."""
    kids, out = {}, {root}
    for p in os.listdir('/proc'):
        if p.isdigit():
            try:
                f = open(f'/proc/{p}/stat').read().rsplit(')', 1)[1].split()
                kids.setdefault(int(f[1]), []).append(int(p))
                if int(f[3]) == root or data.encode() in open(f'/proc/{p}/cmdline', 'rb').read(): out.add(int(p))
            except Exception: pass
    st = list(out)
    while st:
        p = st.pop(); new = [k for k in kids.get(p, []) if k not in out]; out.update(new); st += new
    return sorted(out)
def pss(pids):
    tot = 0
    for p in pids:
        try:
            for l in open(f'/proc/{p}/smaps_rollup'):
                if l.startswith('Pss:'): tot += int(l.split()[1])
        except Exception: pass
    return tot / 1024
res = {n: ([], []) for n in cmds}
print(f'load average at start {os.getloadavg()[0]:.2f}', flush=True)
for i in range(runs + 1):
    for n, c in cmds.items():
        d = tempfile.mkdtemp(); done.clear()
        argv = [a.format(url='http://127.0.0.1:8931/index.html', data=d) for a in shlex.split(c)]
        t0 = time.monotonic(); pr = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        ok = done.wait(30); t = (t_done[0] - t0) * 1000 if ok else float('nan')
        time.sleep(2.0); m = pss(tree(pr.pid, d))
        os.killpg(pr.pid, signal.SIGTERM); pr.wait(10)
        for p in tree(pr.pid, d)[1:]:
            try: os.kill(p, signal.SIGKILL)
            except ProcessLookupError: pass
        subprocess.run(['rm', '-rf', d])
        if i > 0: res[n][0].append(t); res[n][1].append(m)
for n, (ts, ms) in res.items():
    print(f'{n}: startup median {statistics.median(ts):.0f} ms (min {min(ts):.0f}, max {max(ts):.0f}); PSS median {statistics.median(ms):.0f} MiB (min {min(ms):.0f}, max {max(ms):.0f})')
print(f'load average at end {os.getloadavg()[0]:.2f}')
for baseline in baselines:
    bt, bm = statistics.median(res[baseline][0]), statistics.median(res[baseline][1])
    for n, (ts, ms) in res.items():
        if n != baseline:
            print(f'{n} / {baseline}: startup {statistics.median(ts) / bt:.2f}x; PSS {statistics.median(ms) / bm:.2f}x')
srv.shutdown()
