#!/usr/bin/env bash
# Bridge round trip for greet in the real host: 10,000 sequential and 10,000 concurrent calls,
# median per call, against the bare transport measured in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ZAV_BENCH_BUILD:-build/release}
cmake --preset release -B "$build" >/dev/null
cmake --build "$build" --target zavadavodeda-bridge-bench -j 2 >/dev/null
python3 bench/bridge-roundtrip.py "$build/bench/zavadavodeda-bridge-bench"
