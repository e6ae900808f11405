#!/usr/bin/env bash
# Start-up time (spawn -> page shown) and summed PSS of the host, of a bare WebKitGTK window and of
# Chromium in app mode, all showing the same page, side by side in one run, with the ratios of each
# to the floor and to Chromium.
# Usage: bench/startup.sh [RUNS]   (default 5; medians are printed)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
build=${ZAV_BENCH_BUILD:-build/release}
cmake --preset release -B "$build" >/dev/null
cmake --build "$build" --target zavadavodeda-bench webview-floor -j 2 >/dev/null

host="env XDG_DATA_HOME={data}/data XDG_CACHE_HOME={data}/cache NO_AT_BRIDGE=1 $build/bench/zavadavodeda-bench"
floor="env NO_AT_BRIDGE=1 $build/bench/webview-floor {url} {data}"
# Chromium as a person starts a web app in its own window, with a fresh profile (and home, so that
# its crash reporter, which leaves the process tree, names the data folder), kept off the
# network (no first-run page, updates, sync or background fetches) and without a sandbox, which it
# refuses to run as root with.
chromium="env HOME={data}/home chromium --app={url} --user-data-dir={data} --window-size=800,600 --no-first-run
  --no-default-browser-check --disable-background-networking --disable-component-update
  --disable-sync --disable-default-apps --password-store=basic --no-sandbox"
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" dbus-run-session -- \
  python3 bench/startup-memory.py "$build/bench/page" "$runs" --baseline floor --baseline chromium -- \
  "floor=$floor" "host=$host" "chromium=$chromium"
