#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the database tests.
#
# Sourced:   . erpdb/pg/cluster.sh; pg_cluster_start; ...; pg_cluster_stop
#            (exports VEN124_PG_HOST, VEN124_PG_PORT, VEN124_PG_USER, VEN124_PG_DB, VEN124_PG_DIR)
# Executed:  erpdb/pg/cluster.sh start <env-file> | stop <env-file>
#            (the settings go to <env-file>, which the test fixture reads when the variables are not set)
#
# The cluster lives in a temporary folder owned by the postgres account (the server refuses to run as root),
# listens on 127.0.0.1 only, trusts local connections and is removed when stopped.

PG_BIN=${VEN124_PG_BIN:-}
if [ -z "$PG_BIN" ]; then
  for _v in 15 16 17 14 13; do
    if [ -x "/usr/lib/postgresql/$_v/bin/pg_ctl" ]; then PG_BIN="/usr/lib/postgresql/$_v/bin"; break; fi
  done
  unset _v
fi

# Runs a command as the account that owns the cluster.
_pg_as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

# True when the cluster described by the current VEN124_PG_* settings answers.
_pg_cluster_alive() {
  [ -n "${VEN124_PG_DIR:-}" ] && [ -n "${VEN124_PG_PORT:-}" ] && [ -d "${VEN124_PG_DIR}/data" ] || return 1
  _pg_as_owner "$PG_BIN/pg_ctl" -D "$VEN124_PG_DIR/data" status >/dev/null 2>&1
}

pg_cluster_start() {
  VEN124_PG_STARTED=""
  if _pg_cluster_alive; then
    return 0 # somebody up the line already runs one
  fi
  if [ -z "$PG_BIN" ] || [ ! -x "$PG_BIN/initdb" ]; then
    echo "PostgreSQL cluster: no server binaries under /usr/lib/postgresql/*/bin (install the 'postgresql' package);" \
         "the PostgreSQL tests will fail" >&2
    return 1
  fi
  if [ "$(id -u)" -eq 0 ] && ! id postgres >/dev/null 2>&1; then
    echo "PostgreSQL cluster: there is no 'postgres' account to run the server; the PostgreSQL tests will fail" >&2
    return 1
  fi
  local dir
  dir=$(mktemp -d "${TMPDIR:-/tmp}/ven124-pg.XXXXXX") || { echo "PostgreSQL cluster: cannot make a temporary folder" >&2; return 1; }
  chmod 755 "$dir"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$dir"
  if ! _pg_as_owner "$PG_BIN/initdb" -D "$dir/data" -U postgres --auth=trust --encoding=UTF8 --locale=C.UTF-8 \
        --no-sync --no-instructions >"$dir/initdb.log" 2>&1; then
    echo "PostgreSQL cluster: initdb failed; the PostgreSQL tests will fail:" >&2
    tail -n 20 "$dir/initdb.log" >&2
    rm -rf "$dir"
    return 1
  fi
  # One account signs in with a password (the programs' password option is tested with it); the rest is trusted.
  # "md5" also accepts a password stored as SCRAM, whichever the server's version stores by default.
  if ! _pg_as_owner sh -c 'f="$1/data/pg_hba.conf"; { echo "host all ven124_password 127.0.0.1/32 md5"; cat "$f"; } >"$f.new" && mv "$f.new" "$f"' \
        sh "$dir"; then
    echo "PostgreSQL cluster: cannot write pg_hba.conf; the PostgreSQL tests will fail" >&2
    rm -rf "$dir"
    return 1
  fi
  # The server keeps the zone of the machine so that its clock reads like the client's local clock.
  local tz=${TZ:-}
  [ -z "$tz" ] && [ -f /etc/timezone ] && tz=$(cat /etc/timezone)
  [ -z "$tz" ] && tz=UTC
  # No background analyser: the plans the tests read would otherwise change with when it happened to visit a
  # database (or the template the next test database is copied from); whoever wants statistics asks for them.
  local port attempt started=""
  for attempt in 1 2 3 4 5 6 7 8; do
    port=$(( 20000 + (RANDOM * 7 + $$ + attempt * 911) % 30000 ))
    if _pg_as_owner "$PG_BIN/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 start -o \
        "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories=$dir -c fsync=off \
         -c synchronous_commit=off -c full_page_writes=off -c max_connections=200 -c timezone=$tz \
         -c log_min_messages=warning -c autovacuum=off" >/dev/null 2>&1; then
      started=1
      break
    fi
    grep -q "could not bind\|Address already in use" "$dir/server.log" 2>/dev/null || break
  done
  if [ -z "$started" ]; then
    echo "PostgreSQL cluster: the server did not start; the PostgreSQL tests will fail. Server log:" >&2
    tail -n 20 "$dir/server.log" >&2 2>/dev/null
    rm -rf "$dir"
    return 1
  fi
  export VEN124_PG_HOST=127.0.0.1 VEN124_PG_PORT=$port VEN124_PG_USER=postgres VEN124_PG_DB=postgres VEN124_PG_DIR=$dir
  VEN124_PG_STARTED=1
  echo "PostgreSQL cluster: $("$PG_BIN/postgres" --version | sed 's/^postgres //') on 127.0.0.1:$port ($dir)"
}

pg_cluster_stop() {
  [ -n "${VEN124_PG_STARTED:-}" ] || return 0 # not ours
  if [ -n "${VEN124_PG_DIR:-}" ] && [ -d "$VEN124_PG_DIR" ]; then
    _pg_as_owner "$PG_BIN/pg_ctl" -D "$VEN124_PG_DIR/data" -m immediate -w stop >/dev/null 2>&1
    rm -rf "$VEN124_PG_DIR"
  fi
  unset VEN124_PG_HOST VEN124_PG_PORT VEN124_PG_USER VEN124_PG_DB VEN124_PG_DIR VEN124_PG_STARTED
  return 0
}

# Executed as a command (the CTest fixture of the PostgreSQL tests).
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  action=${1:-}
  envfile=${2:-}
  case "$action" in
    start)
      [ -n "$envfile" ] || { echo "usage: $0 start|stop <env-file>" >&2; exit 2; }
      if _pg_cluster_alive; then
        # The caller's cluster serves; the env file points at it and stop leaves it alone.
        printf 'VEN124_PG_HOST=%s\nVEN124_PG_PORT=%s\nVEN124_PG_USER=%s\nVEN124_PG_DB=%s\nVEN124_PG_DIR=%s\nVEN124_PG_OWNED=0\n' \
          "$VEN124_PG_HOST" "$VEN124_PG_PORT" "$VEN124_PG_USER" "$VEN124_PG_DB" "$VEN124_PG_DIR" >"$envfile"
        exit 0
      fi
      if [ -f "$envfile" ]; then
        # A cluster left by an earlier run of this fixture: reuse it when it still answers.
        # shellcheck source=/dev/null
        . "$envfile"
        export VEN124_PG_DIR VEN124_PG_PORT
        _pg_cluster_alive && exit 0
        rm -f "$envfile"
        unset VEN124_PG_HOST VEN124_PG_PORT VEN124_PG_USER VEN124_PG_DB VEN124_PG_DIR
      fi
      pg_cluster_start || exit 1
      printf 'VEN124_PG_HOST=%s\nVEN124_PG_PORT=%s\nVEN124_PG_USER=%s\nVEN124_PG_DB=%s\nVEN124_PG_DIR=%s\nVEN124_PG_OWNED=1\n' \
        "$VEN124_PG_HOST" "$VEN124_PG_PORT" "$VEN124_PG_USER" "$VEN124_PG_DB" "$VEN124_PG_DIR" >"$envfile"
      ;;
    stop)
      [ -n "$envfile" ] || { echo "usage: $0 start|stop <env-file>" >&2; exit 2; }
      [ -f "$envfile" ] || exit 0
      # shellcheck source=/dev/null
      . "$envfile"
      rm -f "$envfile"
      if [ "${VEN124_PG_OWNED:-0}" = 1 ]; then
        VEN124_PG_STARTED=1
        pg_cluster_stop
      fi
      ;;
    *) echo "usage: $0 start|stop <env-file>" >&2; exit 2 ;;
  esac
fi
