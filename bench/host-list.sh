#!/usr/bin/env bash
# Sign-in to list shown with 1,000 notes, and keystroke to frame with 1,000 and 10,000 notes, in the
# real host against a real notes service on loopback (see host-list.py for what is timed).
# Usage: bench/host-list.sh [--runs N] [--samples N] [--only signin|keystroke]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ZAV_BENCH_BUILD:-build/release}
cmake --preset release -B "$build" >/dev/null
cmake --build "$build" --target zavadavodeda-list-bench notes-service -j 2 >/dev/null
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" dbus-run-session -- \
  python3 bench/host-list.py "$build/bench/zavadavodeda-list-bench" "$build/service/notes-service" "$@"
