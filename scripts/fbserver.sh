# Starts a Firebird server on 127.0.0.1:3050 for the tests of the remote mode, with a SYSDBA
# password of its own; the tests find it in OSTREL_TEST_SERVER and OSTREL_TEST_SERVER_PASSWORD.
# Sourced by scripts/test.sh. Without root, or when the server cannot start, remote tests skip.

fbserver_pid=""

fbserver_start() {
  [ "$(id -u)" -eq 0 ] || return 0
  [ -x /usr/sbin/firebird ] || return 0
  local security=/var/lib/firebird/3.0/system/security3.fdb
  local password
  password="t$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')"
  if ! (exec 3<>/dev/tcp/127.0.0.1/3050) 2>/dev/null; then
    printf "create or alter user SYSDBA password '%s' using plugin Srp;\ncommit;\n" "$password" \
      | isql-fb -q -user SYSDBA "$security" >/dev/null 2>&1 || return 0
    /usr/sbin/firebird >/tmp/ostrel-fbserver.log 2>&1 &
    fbserver_pid=$!
  else
    # A server already runs (a developer's machine): set the password through its security database.
    printf "create or alter user SYSDBA password '%s' using plugin Srp;\ncommit;\n" "$password" \
      | isql-fb -q -user SYSDBA "$security" >/dev/null 2>&1 || return 0
  fi
  for _ in $(seq 1 50); do
    (exec 3<>/dev/tcp/127.0.0.1/3050) 2>/dev/null && break
    sleep 0.2
  done
  mkdir -p /tmp/ostrel-remote && chmod 0777 /tmp/ostrel-remote
  export OSTREL_TEST_SERVER=127.0.0.1
  export OSTREL_TEST_SERVER_PASSWORD="$password"
  export OSTREL_TEST_SERVER_DIR=/tmp/ostrel-remote
}

fbserver_stop() {
  if [ -n "$fbserver_pid" ]; then
    kill "$fbserver_pid" 2>/dev/null || true
    wait "$fbserver_pid" 2>/dev/null || true
  fi
}
