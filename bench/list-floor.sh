#!/usr/bin/env bash
# The note list's whole rebuild in WebKitGTK, split into its parts, against what it cannot go below
# (see list-floor.py). Usage: bench/list-floor.sh [--notes N ...] [--rounds N] [--samples N]
set -euo pipefail
cd "$(dirname "$0")/.."
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" dbus-run-session -- \
  /usr/bin/python3 bench/list-floor.py "$@"
