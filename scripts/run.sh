#!/usr/bin/env bash
# Builds what is missing, starts the local notes service on loopback (if it is not running yet) and
# starts the application.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"

data_home=${XDG_DATA_HOME:-$HOME/.local/share}
service_dir="$data_home/zavadavodeda-notes-service"
mkdir -p "$service_dir"
listen=127.0.0.1:8765
if ! (exec 3<>/dev/tcp/127.0.0.1/8765) 2>/dev/null; then
  nohup build/release/service/notes-service --listen "$listen" \
    --database "sqlite://$service_dir/notes.db" >>"$service_dir/service.log" 2>&1 &
  for _ in $(seq 50); do (exec 3<>/dev/tcp/127.0.0.1/8765) 2>/dev/null && break; sleep 0.1; done
fi
exec build/release/host/zavadavodeda "$@"
