# Starts a private Firebird server for the tests of the remote mode and stops it again. Sourced by
# scripts/test.sh.
#
# The server lives in a temporary folder of its own: its firebird.conf (a free port on 127.0.0.1,
# its own security database), its security database with a SYSDBA password drawn for this run,
# its lock files and a folder for the tests' databases. A Firebird server the machine may already
# run, and its security database, are left alone.
#
# fbserver_start exports for the tests OSTREL_TEST_SERVER (127.0.0.1/<port>),
# OSTREL_TEST_SERVER_PASSWORD (SYSDBA's) and OSTREL_TEST_SERVER_DIR (where the server creates
# databases). It returns non-zero when the server cannot be started; fbserver_stop ends the server
# and removes the folder.

fbserver_pid=""
fbserver_dir=""

fbserver_lib=/usr/lib/x86_64-linux-gnu/firebird/3.0

# A TCP port on 127.0.0.1 that no one listens on now.
fbserver_free_port() {
  python3 -c 'import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])'
}

# A log of the server's folder on standard error, with the password masked.
fbserver_show_log() {
  sed "s/$2/(password)/g" "$1" >&2
}

fbserver_listening() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

fbserver_start() {
  if [ ! -x /usr/sbin/firebird ] || ! command -v isql-fb >/dev/null; then
    echo "fbserver: /usr/sbin/firebird or isql-fb is missing (firebird3.0-server, firebird3.0-utils)" >&2
    return 1
  fi
  local port password dir
  port=$(fbserver_free_port) || return 1
  password="t$(od -An -N9 -tx1 /dev/urandom | tr -d ' \n')"
  dir=$(mktemp -d "${TMPDIR:-/tmp}/ostrel-fbserver.XXXXXX") || return 1
  fbserver_dir=$dir
  # The server may run as another user than the one who starts it: it reads the folder and
  # creates databases in db/.
  chmod 0755 "$dir" || return 1
  mkdir -m 0700 "$dir/lock" && mkdir -m 0777 "$dir/db" || return 1

  # Firebird finds firebird.conf, databases.conf, plugins/, intl/ and its messages under $FIREBIRD.
  cat >"$dir/firebird.conf" <<EOF
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
SecurityDatabase = $dir/security3.fdb
UdfAccess = None
EOF
  echo "security.db = $dir/security3.fdb" >"$dir/databases.conf"
  ln -s "$fbserver_lib/plugins" "$fbserver_lib/firebird.msg" "$dir/" || return 1
  # The character sets' module is loaded from $FIREBIRD/intl, and not through a symbolic link.
  mkdir "$dir/intl" && cp "$fbserver_lib/intl/libfbintl.so" "$dir/intl/" || return 1
  ln -s /etc/firebird/3.0/plugins.conf "$dir/plugins.conf" || return 1

  # The security database: a new, empty database in which the embedded engine, reading the
  # folder's firebird.conf, creates SYSDBA with the password of this run. The password goes
  # through standard input, never on a command line.
  (
    export FIREBIRD="$dir" FIREBIRD_LOCK="$dir/lock"
    echo "create database '$dir/security3.fdb';" | isql-fb -q -user SYSDBA &&
      printf "create or alter user SYSDBA password '%s' using plugin Srp;\ncommit;\n" "$password" \
        | isql-fb -q -bail -user SYSDBA "$dir/security3.fdb"
  ) >"$dir/setup.log" 2>&1 || {
    echo "fbserver: cannot create the security database:" >&2
    fbserver_show_log "$dir/setup.log" "$password"
    return 1
  }

  # Started as root the server stays root on Debian 12; should it run as firebird, it owns its files.
  if [ "$(id -u)" -eq 0 ] && id firebird >/dev/null 2>&1; then
    chown -R firebird:firebird "$dir/lock" "$dir/db" "$dir/security3.fdb" || return 1
  fi

  FIREBIRD="$dir" FIREBIRD_LOCK="$dir/lock" /usr/sbin/firebird >"$dir/server.log" 2>&1 &
  fbserver_pid=$!
  local tries
  for tries in $(seq 1 100); do
    if ! kill -0 "$fbserver_pid" 2>/dev/null; then
      echo "fbserver: the server ended at once:" >&2
      fbserver_show_log "$dir/server.log" "$password"
      fbserver_pid=""
      return 1
    fi
    fbserver_listening "$port" && break
    sleep 0.1
  done
  if ! fbserver_listening "$port"; then
    echo "fbserver: the server does not listen on 127.0.0.1:$port after $tries tries" >&2
    return 1
  fi
  # Our server, and no other that took the port meanwhile, knows the password: SYSDBA creates and
  # drops a database in the tests' folder over TCP.
  if ! printf "create database '127.0.0.1/%s:%s' user 'SYSDBA' password '%s';\ndrop database;\n" \
      "$port" "$dir/db/probe.fdb" "$password" | isql-fb -q -bail >"$dir/probe.log" 2>&1; then
    echo "fbserver: the server on 127.0.0.1:$port does not create databases:" >&2
    fbserver_show_log "$dir/probe.log" "$password"
    return 1
  fi

  export OSTREL_TEST_SERVER="127.0.0.1/$port"
  export OSTREL_TEST_SERVER_PASSWORD="$password"
  export OSTREL_TEST_SERVER_DIR="$dir/db"
  echo "fbserver: private Firebird server on 127.0.0.1:$port (folder $dir)"
}

# For a test run: starts the server; without one the remote tests are skipped, except under CI,
# where this fails.
fbserver_start_for_tests() {
  fbserver_start && return 0
  if [ "${CI:-}" = "true" ]; then
    echo "The Firebird server of the remote tests could not be started." >&2
    return 1
  fi
  echo "The Firebird server of the remote tests could not be started; they are skipped." >&2
}

fbserver_stop() {
  if [ -n "$fbserver_pid" ]; then
    kill "$fbserver_pid" 2>/dev/null || true
    local _
    for _ in $(seq 1 100); do
      kill -0 "$fbserver_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$fbserver_pid" 2>/dev/null || true
    wait "$fbserver_pid" 2>/dev/null || true
    fbserver_pid=""
  fi
  if [ -n "$fbserver_dir" ]; then
    rm -rf "$fbserver_dir"
    fbserver_dir=""
  fi
  unset OSTREL_TEST_SERVER OSTREL_TEST_SERVER_PASSWORD OSTREL_TEST_SERVER_DIR
}
