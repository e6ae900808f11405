#!/usr/bin/env bash
# Start-up time (spawn -> page shown) and summed PSS of the host and of a bare WebKitGTK window
# showing the same page, side by side in one run, with the host's ratios to the floor.
# Usage: bench/startup.sh [RUNS]   (default 5; medians are printed)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
build=${ZAV_BENCH_BUILD:-build/release}
cmake --preset release -B "$build" >/dev/null
cmake --build "$build" --target zavadavodeda-bench webview-floor -j 2 >/dev/null

host="env XDG_DATA_HOME={data}/data XDG_CACHE_HOME={data}/cache NO_AT_BRIDGE=1 $build/bench/zavadavodeda-bench"
floor="env NO_AT_BRIDGE=1 $build/bench/webview-floor {url} {data}"
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" dbus-run-session -- \
  python3 bench/startup-memory.py "$build/bench/page" "$runs" --baseline floor -- \
  "floor=$floor" "host=$host"
