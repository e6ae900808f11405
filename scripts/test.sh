#!/usr/bin/env bash
# Builds and runs every test: the full optimised build (unit, page, service, window and end-to-end
# tests under Xvfb), the unit tests again under address and undefined-behaviour sanitizers, and the
# fuzz targets for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

jobs=$(nproc)
run_preset() {
  local preset=$1; shift
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" "$@"
}

# Tests that need a display get one X server for the whole run, and a session bus for GTK.
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" dbus-run-session -- \
  bash -c "$(declare -f run_preset); jobs=$jobs; run_preset release"
run_preset asan
run_preset fuzz
