#!/usr/bin/env bash
# Starts or stops a throwaway PostgreSQL cluster for the service tests.
#   postgres_cluster.sh start STATE_FILE   writes the socket folder to STATE_FILE
#   postgres_cluster.sh restart STATE_FILE   a fast restart: every client connection is closed
#   postgres_cluster.sh stop STATE_FILE
# The cluster listens on a unix socket only (no port to collide with) and trusts local users.
# initdb refuses to run as root, so as root the cluster belongs to the `postgres` user.
set -euo pipefail
action=$1 state=$2

bindir=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

stop_cluster() {
  [ -f "$state" ] || return 0
  local dir; dir=$(cat "$state")
  if [ -d "$dir/data" ]; then as_owner "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true; fi
  rm -rf "$dir" "$state"
}

case $action in
  start)
    stop_cluster
    dir=$(mktemp -d /tmp/notes-service-pg.XXXXXX)
    chmod 755 "$dir"
    [ "$(id -u)" -eq 0 ] && chown postgres: "$dir"
    as_owner "$bindir/initdb" -D "$dir/data" -A trust -U postgres -E UTF8 --locale=C.UTF-8 --no-sync >"$dir/initdb.log" 2>&1 \
      || { cat "$dir/initdb.log"; exit 1; }
    as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start \
      -o "-c listen_addresses='' -c unix_socket_directories='$dir' -c max_connections=200" >/dev/null \
      || { cat "$dir/server.log"; exit 1; }
    echo "$dir" >"$state"
    ;;
  restart)
    dir=$(cat "$state")
    as_owner "$bindir/pg_ctl" -D "$dir/data" -m fast -w -t 60 restart >/dev/null
    ;;
  stop) stop_cluster ;;
  *) echo "usage: $0 start|restart|stop STATE_FILE" >&2; exit 2 ;;
esac
