# SPDX-License-Identifier: Apache-2.0
# A throwaway PostgreSQL server for a test script, sourced by it:
#
#   . tests/postgres/server.sh
#   pg_start            # sets PG_URI (the test database, user zendra) and PG_DIR
#   ... PGPASSFILE="$PG_PASSFILE" zendra init "$PG_URI" ...
#   pg_stop             # also run by the EXIT trap pg_start sets
#
# The server is made by initdb in a temporary folder and listens only on a
# Unix socket there; it is stopped and the folder removed when the script
# ends, however it ends. As root (initdb refuses root) it runs as the
# package's own user, postgres, through runuser. Its users log in with a
# password (SCRAM): zendra's is in the password file $PG_PASSFILE, which
# PGPASSFILE names for the commands under test.
#
# A machine without the server's programs fails here, saying what to install.

# The folder of the server's programs: the one pg_config names, else the
# newest of the Debian package's versioned folders.
pg_bindir() {
  local dir
  if command -v pg_config >/dev/null; then
    dir=$(pg_config --bindir)
    [ -x "$dir/initdb" ] && [ -x "$dir/pg_ctl" ] && { echo "$dir"; return; }
  fi
  for dir in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
    [ -x "$dir/initdb" ] && [ -x "$dir/pg_ctl" ] && { echo "$dir"; return; }
  done
  return 1
}

# Runs the server's program $1 with the rest as its arguments, as the
# server's user.
pg_as_server() {
  local program=$PG_BIN/$1
  shift
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$program" "$@"
  else
    "$program" "$@"
  fi
}

pg_stop() {
  if [ -n "${PG_DIR:-}" ] && [ -d "$PG_DIR" ]; then
    [ -f "$PG_DIR/data/postmaster.pid" ] && pg_as_server pg_ctl -D "$PG_DIR/data" -m immediate -w stop >/dev/null 2>&1
    rm -rf "$PG_DIR"
  fi
  PG_DIR=
}

# Starts the server again after pg_kill (the same data).
pg_restart() {
  pg_as_server pg_ctl -D "$PG_DIR/data" -l "$PG_DIR/server.log" -w start >/dev/null ||
    { cat "$PG_DIR/server.log" >&2; return 1; }
}

# Stops the server at once: every connection drops.
pg_kill() { pg_as_server pg_ctl -D "$PG_DIR/data" -m immediate -w stop >/dev/null 2>&1; }

# Runs SQL $1 as the server's superuser on the test database; the rest are
# options of psql (-t -A: the values alone).
pg_sql() {
  local sql=$1
  shift
  PGPASSFILE="$PG_PASSFILE" "$PG_BIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$PG_DIR" -p "$PG_PORT" -U admin -d zendra_test \
    "$@" -c "$sql"
}

pg_start() {
  if ! PG_BIN=$(pg_bindir); then
    echo "postgres tests: PostgreSQL's server programs (initdb, pg_ctl) are missing; install them with:" \
      "apt-get install postgresql (scripts/setup.sh does)" >&2
    exit 1
  fi
  PG_DIR=$(mktemp -d)
  trap pg_stop EXIT
  [ "$(id -u)" -eq 0 ] && chown postgres "$PG_DIR"
  PG_PORT=5432
  printf 'admin-secret\n' >"$PG_DIR/admin.pw"
  [ "$(id -u)" -eq 0 ] && chown postgres "$PG_DIR/admin.pw"
  if ! pg_as_server initdb -D "$PG_DIR/data" -U admin --pwfile="$PG_DIR/admin.pw" --auth=scram-sha-256 \
    -E UTF8 --locale=C.UTF-8 >"$PG_DIR/initdb.log" 2>&1; then
    cat "$PG_DIR/initdb.log" >&2
    exit 1
  fi
  # Only the Unix socket in its own folder: no TCP port taken.
  # The tests need not survive a crash of the machine; a benchmark
  # (PG_FSYNC=on) is as safe as a real server.
  printf "listen_addresses = ''\nunix_socket_directories = '%s'\nport = %s\nfsync = %s\n" "$PG_DIR" "$PG_PORT" \
    "${PG_FSYNC:-off}" >>"$PG_DIR/data/postgresql.conf"
  pg_restart || exit 1
  PG_PASSFILE=$PG_DIR/pgpass
  printf '*:*:*:admin:admin-secret\n*:*:*:zendra:zendra-secret\n*:*:*:other:other-secret\n' >"$PG_PASSFILE"
  chmod 600 "$PG_PASSFILE"
  PGPASSFILE="$PG_PASSFILE" "$PG_BIN/createdb" -h "$PG_DIR" -p "$PG_PORT" -U admin zendra_test || exit 1
  pg_sql "CREATE ROLE zendra LOGIN PASSWORD 'zendra-secret'; GRANT ALL ON DATABASE zendra_test TO zendra;
          CREATE ROLE other LOGIN PASSWORD 'other-secret';" || exit 1
  PG_URI="postgresql://zendra@/zendra_test?host=$PG_DIR&port=$PG_PORT"
  export PG_URI PG_DIR PG_PORT PG_PASSFILE PG_BIN
}
