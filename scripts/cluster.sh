#!/usr/bin/env bash
# Runs the backend as a small cluster on this machine, everything on loopback in one folder:
# PostgreSQL, Redis, three quillbarrow-server instances sharing them, kept running by runit (a
# killed instance is started again at once), and HAProxy in front: TLS with forward secrecy only,
# request and idle time limits, per-address connection and request-rate limits in stick tables,
# and the client's address passed to the instances by the PROXY protocol, never by a header.
#
#   bash scripts/cluster.sh up     [--dir DIR] [--instances N] [--server BIN] [--services-only] [--no-fsync]
#                                  [--no-rate-limits] [--json-logs]
#   bash scripts/cluster.sh status [--dir DIR]
#   bash scripts/cluster.sh down   [--dir DIR] [--purge]
#
# DIR defaults to .cluster/ in the repository. Ports are picked free at each `up` and written to
# DIR/cluster.env (no secrets in it). Passwords are generated into DIR, mode 600, and reach the
# programs through files, never through a command line. --services-only starts PostgreSQL and
# Redis alone (the tests use that); --no-fsync trades PostgreSQL's durability for speed (tests);
# --no-rate-limits lifts the per-address and per-account limits (at the proxy and the instances),
# for load runs whose thousands of players all come from this one machine; --json-logs makes the
# instances log one JSON object a line (DIR/servers/server-N.log), for a log shipper.
# `down` stops everything that `up` started; --purge also removes DIR.
# Exit codes: 0 done; 1 failed; 2 bad usage; 3 (status) nothing runs; 77 a program is missing.
set -euo pipefail
umask 077

repo="$(cd "$(dirname "$0")/.." && pwd)"
cmd="${1:-}"
shift || true
dir="$repo/.cluster"
instances=3
server_bin=""
services_only=0
no_fsync=0
no_limits=0
json_logs=0
purge=0
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir="$2"; shift 2 ;;
    --instances) instances="$2"; shift 2 ;;
    --server) server_bin="$2"; shift 2 ;;
    --services-only) services_only=1; shift ;;
    --no-fsync) no_fsync=1; shift ;;
    --no-rate-limits) no_limits=1; shift ;;
    --json-logs) json_logs=1; shift ;;
    --purge) purge=1; shift ;;
    *) echo "cluster: unknown option $1" >&2; exit 2 ;;
  esac
done
case "$instances" in ''|*[!0-9]*) echo "cluster: --instances takes a number" >&2; exit 2 ;; esac
mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"

pg_bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1 || true)"
redis_bin="$(command -v redis-server || true)"
haproxy_bin="$(command -v haproxy || ls /usr/sbin/haproxy 2>/dev/null || true)"
runsvdir_bin="$(command -v runsvdir || true)"
sv_bin="$(command -v sv || true)"

say() { echo "cluster: $*"; }
die() { echo "cluster: $*" >&2; exit 1; }

# True while the process runs. A daemon that ended is a zombie until its parent reaps it, and in a
# container whose first process reaps nothing that is for ever: a zombie has stopped.
running() {
  local state
  kill -0 "$1" 2>/dev/null || return 1
  state="$(sed -n 's/^[^)]*) \(.\).*/\1/p' "/proc/$1/stat" 2>/dev/null || true)"
  [ "$state" != Z ]
}
alive() { [ -f "$1" ] && [ -n "$(cat "$1" 2>/dev/null)" ] && running "$(cat "$1")"; }

# True when something accepts connections on the loopback port.
port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# Below the kernel's range for outgoing connections, which could take a port between our pick and
# the program binding it.
read -r eph_low _ </proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || eph_low=32768
port_low=10000
port_span=$((eph_low - port_low))
[ "$port_span" -ge 2000 ] || { port_low=61000; port_span=4000; }
# Sets $picked to a free port, never one picked before in this run: a port picked for a program
# that has not started yet looks free too. It runs in this shell, not in a $(...) subshell, which
# would forget what it picked.
taken_ports=" "
picked=""
pick_port() {
  local p
  for _ in $(seq 1 200); do
    p=$((port_low + RANDOM % port_span))
    case "$taken_ports" in *" $p "*) continue ;; esac
    if ! port_open "$p"; then
      taken_ports="$taken_ports$p "
      picked="$p"
      return 0
    fi
  done
  die "no free port found"
}

# GET /v1/time over plain HTTP answers 200.
healthy() {
  local reply
  reply="$( (exec 3<>"/dev/tcp/127.0.0.1/$1" && printf 'GET /v1/time HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' >&3 &&
    head -c 12 <&3) 2>/dev/null || true)"
  [[ "$reply" == "HTTP/1."?" 200" ]]
}

wait_for() {  # description, seconds, command...
  local what="$1" seconds="$2"
  shift 2
  for _ in $(seq 1 $((seconds * 10))); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  die "$what did not come up (see the logs in $dir)"
}

as_postgres() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

secret() { openssl rand -hex 24; }

# ---- PostgreSQL ----

pg_data() {
  if [ -L "$dir/pg/data" ]; then readlink "$dir/pg/data"; else echo "$dir/pg/data"; fi
}

# A pid file that a killed server left behind keeps PostgreSQL from starting again (at once when
# its number has since gone to another process). It is removed when it names no postgres of this
# data folder: no process of that number runs, or the one that does is not a postgres working in
# this folder. A running server's file is never touched: `up` stops there and says so.
pg_clear_stale_pid() {
  local data="$1" file="$1/postmaster.pid" pid comm cwd
  [ -f "$file" ] || return 0
  pid="$(head -1 "$file" 2>/dev/null || true)"
  case "$pid" in
    ''|*[!0-9]*) return 0 ;;  # not a finished pid file: PostgreSQL judges it itself
  esac
  if [ -d "/proc/$pid" ]; then
    comm="$(cat "/proc/$pid/comm" 2>/dev/null || true)"
    cwd="$(readlink "/proc/$pid/cwd" 2>/dev/null || true)"
    # A process we may not look into (another user's) could be the server: leave its file.
    if [ -z "$comm" ] || [ -z "$cwd" ]; then die "PostgreSQL's pid file names pid $pid, which may be a running server ($file)"; fi
    if [ "$comm" = postgres ] && [ "$cwd" = "$(cd "$data" && pwd -P)" ]; then
      die "PostgreSQL already runs on $data (pid $pid); cluster.sh down first"
    fi
  fi
  rm -f "$file"
  say "removed a stale PostgreSQL pid file (pid $pid runs no server on $data)"
}

pg_up() {
  [ -n "$pg_bin" ] || { echo "cluster: PostgreSQL is not installed (bash scripts/setup.sh)" >&2; exit 77; }
  mkdir -p "$dir/pg"
  if [ ! -f "$dir/pg/password" ]; then secret >"$dir/pg/password"; fi
  local data
  if [ ! -e "$dir/pg/data" ]; then
    data="$dir/pg/data"
    if [ "$(id -u)" -eq 0 ]; then
      # PostgreSQL refuses to run as root. Its folders belong to postgres, and when that user
      # cannot reach into $dir (a checkout under /root), they live in a private folder of /tmp.
      chmod 755 "$dir" "$dir/pg"
      if ! runuser -u postgres -- test -x "$dir/pg"; then
        data="$(mktemp -d /tmp/qb-cluster-pg.XXXXXX)/data"
        ln -s "$data" "$dir/pg/data"
      fi
      mkdir -p "$data"
      chown postgres: "$(dirname "$data")" "$data"
      chmod 700 "$(dirname "$data")" "$data"
    else
      mkdir -p "$data"
    fi
    local pwfile="$(dirname "$data")/initdb.pw"
    install -m 600 "$dir/pg/password" "$pwfile"
    [ "$(id -u)" -eq 0 ] && chown postgres: "$pwfile"
    as_postgres "$pg_bin/initdb" -D "$data" -U qb --pwfile="$pwfile" --auth=scram-sha-256 \
      -E UTF8 --locale=C.UTF-8 --data-checksums >"$dir/pg/initdb.log" 2>&1 || { rm -f "$pwfile"; die "initdb failed (see $dir/pg/initdb.log)"; }
    rm -f "$pwfile"
  fi
  data="$(pg_data)"
  local port
  pick_port; port="$picked"
  # TCP on loopback only: a Unix socket path deep in a build tree could pass the 107-byte limit.
  local opts="-p $port -c listen_addresses=127.0.0.1 -c unix_socket_directories= -c max_connections=300"
  if [ "$no_fsync" -eq 1 ]; then opts="$opts -c fsync=off -c synchronous_commit=off -c full_page_writes=off"; fi
  local log="$(dirname "$data")/postgres.log"
  as_postgres "$pg_bin/pg_ctl" -D "$data" -o "$opts" -l "$log" -w -t 60 start >/dev/null ||
    die "PostgreSQL did not start (see $log)"
  echo "$port" >"$dir/pg/port"
  # libpq reads the password from here; the file must be the client's own and mode 600.
  printf '127.0.0.1:%s:*:qb:%s\n' "$port" "$(cat "$dir/pg/password")" >"$dir/pg/pgpass"
  chmod 600 "$dir/pg/pgpass"
  if ! PGPASSFILE="$dir/pg/pgpass" "$pg_bin/psql" -h 127.0.0.1 -p "$port" -U qb -d postgres -tAq \
      -c "SELECT 1 FROM pg_database WHERE datname = 'quillbarrow'" | grep -q 1; then
    PGPASSFILE="$dir/pg/pgpass" "$pg_bin/createdb" -h 127.0.0.1 -p "$port" -U qb quillbarrow ||
      die "cannot create the database"
  fi
  say "PostgreSQL on 127.0.0.1:$port"
}

pg_down() {
  [ -n "$pg_bin" ] && [ -e "$dir/pg/data" ] || return 0
  local data
  data="$(pg_data)"
  [ -f "$data/postmaster.pid" ] || return 0
  as_postgres "$pg_bin/pg_ctl" -D "$data" -m fast -w -t 60 stop >/dev/null 2>&1 || true
}

# ---- Redis ----

redis_up() {
  [ -n "$redis_bin" ] || { echo "cluster: redis-server is not installed (bash scripts/setup.sh)" >&2; exit 77; }
  mkdir -p "$dir/redis"
  if [ ! -f "$dir/redis/password" ]; then secret >"$dir/redis/password"; fi
  local port
  pick_port; port="$picked"
  # The password sits in the config file (mode 600), not on the command line.
  cat >"$dir/redis/redis.conf" <<EOF
bind 127.0.0.1
protected-mode yes
port $port
dir $dir/redis
save ""
appendonly yes
appendfsync everysec
daemonize yes
pidfile $dir/redis/redis.pid
logfile $dir/redis/redis.log
requirepass $(cat "$dir/redis/password")
EOF
  "$redis_bin" "$dir/redis/redis.conf" || die "Redis did not start (see $dir/redis/redis.log)"
  wait_for "Redis" 20 port_open "$port"
  echo "$port" >"$dir/redis/port"
  say "Redis on 127.0.0.1:$port"
}


# ---- servers ----

find_server() {
  if [ -n "$server_bin" ]; then echo "$server_bin"; return; fi
  for b in "$repo/build/quillbarrow-server" "$repo"/build*/quillbarrow-server; do
    if [ -x "$b" ]; then echo "$b"; return; fi
  done
  command -v quillbarrow-server || true
}

# The platform account stand-in: the only holder of the ID tokens' signing key, which stays in
# DIR/idp; the instances get its public key.
idp_up() {
  [ -x "$1" ] || die "quillbarrow-idp is not built next to quillbarrow-server ($1)"
  local port
  pick_port; port="$picked"
  setsid "$1" --dir "$dir/idp" --port "$port" </dev/null >"$dir/idp.log" 2>&1 &
  echo $! >"$dir/idp.pid"
  echo "$port" >"$dir/idp.port"
  wait_for "identity provider" 20 port_open "$port"
  [ -s "$dir/idp/signing.pub" ] || die "the identity provider wrote no public key (see $dir/idp.log)"
}

servers_up() {
  local bin
  bin="$(find_server)"
  [ -n "$bin" ] && [ -x "$bin" ] || die "quillbarrow-server is not built (cmake --build build), or pass --server BIN"
  [ -n "$runsvdir_bin" ] && [ -n "$sv_bin" ] || { echo "cluster: runit is not installed (bash scripts/setup.sh)" >&2; exit 77; }
  bin="$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")"
  mkdir -p "$dir/servers" "$dir/sv"
  idp_up "$(dirname "$bin")/quillbarrow-idp"
  local pg_port redis_port ports="" limits=""
  if [ "$no_limits" -eq 1 ]; then
    limits="--rate-per-address 0 --signups-per-minute 0 --rate-per-account 0 --max-connections-per-address 0"
  fi
  if [ "$json_logs" -eq 1 ]; then limits="$limits --log-format json"; fi
  pg_port="$(cat "$dir/pg/port")"
  redis_port="$(cat "$dir/redis/port")"
  for i in $(seq 1 "$instances"); do
    local port proxy_port svc="$dir/sv/server-$i"
    pick_port; port="$picked"
    pick_port; proxy_port="$picked"
    rm -rf "$svc"
    mkdir -p "$svc"
    # runit runs this again whenever the instance ends, however it ended. The plain port serves
    # the tests and the operator on this machine; the proxy port takes HAProxy's PROXY headers.
    cat >"$svc/run" <<EOF
#!/bin/sh
exec >>"$dir/servers/server-$i.log" 2>&1
export PGPASSFILE="$dir/pg/pgpass"
exec "$bin" --postgres "postgresql://qb@127.0.0.1:$pg_port/quillbarrow" \\
  --redis "127.0.0.1:$redis_port" --redis-password-file "$dir/redis/password" \\
  --platform-public-key-file "$dir/idp/signing.pub" --port $port \\
  --proxy-port $proxy_port --trusted-proxy 127.0.0.1 $limits
EOF
    chmod 700 "$svc/run"
    echo "$port" >"$dir/servers/server-$i.port"
    echo "$proxy_port" >"$dir/servers/server-$i.proxy-port"
    ports="$ports $port"
  done
  setsid "$runsvdir_bin" -P "$dir/sv" </dev/null >/dev/null 2>&1 &
  echo $! >"$dir/sv/runsvdir.pid"
  for i in $(seq 1 "$instances"); do
    wait_for "server $i" 60 healthy "$(cat "$dir/servers/server-$i.port")"
    # The instance's pid as runit keeps it: it follows every restart.
    ln -sf "../sv/server-$i/supervise/pid" "$dir/servers/server-$i.pid"
  done
  say "servers on${ports} (kept running by runit in $dir/sv)"
}

# Stops the supervisor first (so nothing starts again what is being stopped), then every
# instance, and waits until each runsv has let go of its lock, which it holds while it runs.
servers_down() {
  [ -d "$dir/sv" ] || return 0
  local svc
  stop_pids "$dir/sv/runsvdir.pid"
  for svc in "$dir"/sv/server-*/; do
    [ -e "$svc/supervise/lock" ] || continue
    "$sv_bin" -w 15 force-stop "$svc" >/dev/null 2>&1 || true
    "$sv_bin" exit "$svc" >/dev/null 2>&1 || true
  done
  for _ in $(seq 1 100); do
    local left=0
    for svc in "$dir"/sv/server-*/; do
      [ -e "$svc/supervise/lock" ] || continue
      flock -n "$svc/supervise/lock" true 2>/dev/null || left=1
    done
    [ "$left" -eq 0 ] && break
    sleep 0.1
  done
  rm -f "$dir"/servers/server-*.pid
}

stop_pids() {  # pid files: TERM to all at once, then KILL whatever still runs after 10 s
  local f pids=()
  for f in "$@"; do
    [ -f "$f" ] || continue
    pids+=("$(cat "$f")")
    kill -TERM "${pids[-1]}" 2>/dev/null || true
  done
  for _ in $(seq 1 100); do
    local left=0 pid
    for pid in "${pids[@]}"; do running "$pid" && left=1; done
    [ "$left" -eq 0 ] && break
    sleep 0.1
  done
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  rm -f "$@"
}

# ---- HAProxy ----

proxy_up() {
  [ -n "$haproxy_bin" ] || { echo "cluster: haproxy is not installed (bash scripts/setup.sh)" >&2; exit 77; }
  mkdir -p "$dir/proxy"
  if [ ! -f "$dir/proxy/proxy.pem" ]; then
    openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj /CN=localhost \
      -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" \
      -keyout "$dir/proxy/key.pem" -out "$dir/proxy/cert.pem" >/dev/null 2>&1 || die "openssl failed"
    cat "$dir/proxy/cert.pem" "$dir/proxy/key.pem" >"$dir/proxy/proxy.pem"
    rm -f "$dir/proxy/key.pem"
    chmod 600 "$dir/proxy/proxy.pem"
    chmod 644 "$dir/proxy/cert.pem"
  fi
  local port
  pick_port; port="$picked"
  # Sizes. Each instance takes at most per_server connections from the proxy (more wait in the
  # proxy's queue, briefly), and the door holds what the instances can serve with room for idle
  # keep-alive clients; one address may hold per_source of them and open them only so fast.
  local per_server=1000 per_source=200 conn_rate=400 req_rate=1000 signups=60 per_token=200
  local frontend_max=$((instances * per_server * 2))
  local limits_block
  # The answer past a limit, in the API's own error shape.
  local limited='{"code":"rate_limited","message":"too many requests; try again later","details":[]}'
  if [ "$no_limits" -eq 1 ]; then
    limits_block="    # --no-rate-limits: a load run's clients all come from this machine."
  else
    limits_block="    # One address cannot hold the door: at most $per_source open connections, $conn_rate new ones and
    # $req_rate requests in 10 s. The table is the proxy's, so the limits hold across every instance.
    tcp-request connection reject if { sc0_conn_cur gt $per_source }
    tcp-request connection reject if { sc0_conn_rate gt $conn_rate }
    http-request return status 429 content-type application/json hdr Retry-After 10 string '$limited' if { sc0_http_req_rate gt $req_rate }
    # Sign-ins (which make accounts) per address: $signups a minute for all instances together.
    http-request track-sc1 src table signup_rates if METH_POST { path /v1/auth/anonymous /v1/auth/platform }
    http-request return status 429 content-type application/json hdr Retry-After 60 string '$limited' if { sc1_http_req_rate(signup_rates) gt $signups }
    # Requests per token (one account's, from any address): $per_token in 10 s for all instances.
    http-request track-sc2 req.hdr(authorization),crc32(1) table token_rates if { req.hdr(authorization) -m found }
    http-request return status 429 content-type application/json hdr Retry-After 10 string '$limited' if { sc2_http_req_rate(token_rates) gt $per_token }"
  fi
  {
    cat <<EOF
global
    daemon
    pidfile $dir/proxy/haproxy.pid
    maxconn $((frontend_max + 100))
    # TLS 1.2 and later, and only suites with forward secrecy (ECDHE) and an AEAD cipher.
    ssl-default-bind-options ssl-min-ver TLSv1.2 no-tls-tickets
    ssl-default-bind-ciphers ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305
    ssl-default-bind-ciphersuites TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256

defaults
    mode http
    option http-keep-alive
    timeout connect 2s
    # A client silent this long is dropped, in the TLS handshake too; a request's headers must
    # arrive in full within http-request however slowly they trickle; a kept-alive connection
    # waits for its next request at most http-keep-alive.
    timeout client 10s
    timeout http-request 5s
    timeout http-keep-alive 5s
    timeout client-fin 2s
    timeout server 30s
    timeout queue 5s
    # A request that never reached a server goes to another one.
    retries 2
    option redispatch

frontend quillbarrow
    bind 127.0.0.1:$port ssl crt $dir/proxy/proxy.pem
    maxconn $frontend_max
    stick-table type ipv6 size 200k expire 60s store conn_cur,conn_rate(10s),http_req_rate(10s)
    tcp-request connection track-sc0 src
$limits_block
    # The operators' pages answer on the instances' own ports, not to the world.
    http-request deny deny_status 404 if { path /metrics } || { path /v1/ready }
    default_backend instances

backend signup_rates
    stick-table type ipv6 size 200k expire 2m store http_req_rate(60s)

backend token_rates
    stick-table type integer size 500k expire 1m store http_req_rate(10s)

backend instances
    balance roundrobin
    option httpchk GET /v1/time
    http-check expect status 200
    # The client's address reaches the instances in a PROXY protocol v2 header, on a port of
    # theirs meant for the proxy alone; no header a client writes is ever believed.
    default-server check inter 1s fall 2 rise 2 send-proxy-v2 maxconn $per_server
EOF
    for i in $(seq 1 "$instances"); do
      echo "    server s$i 127.0.0.1:$(cat "$dir/servers/server-$i.proxy-port")"
    done
  } >"$dir/proxy/haproxy.cfg"
  "$haproxy_bin" -c -q -f "$dir/proxy/haproxy.cfg" || die "the HAProxy configuration was refused"
  "$haproxy_bin" -f "$dir/proxy/haproxy.cfg" >"$dir/proxy/haproxy.log" 2>&1 || die "HAProxy did not start"
  wait_for "HAProxy" 20 port_open "$port"
  echo "$port" >"$dir/proxy/port"
  say "HAProxy on https://127.0.0.1:$port (certificate $dir/proxy/cert.pem)"
}


write_env() {
  {
    echo "QB_CLUSTER_DIR=$dir"
    echo "QB_PG_URL=postgresql://qb@127.0.0.1:$(cat "$dir/pg/port")/quillbarrow"
    echo "QB_PG_ADMIN_URL=postgresql://qb@127.0.0.1:$(cat "$dir/pg/port")/postgres"
    echo "QB_PGPASSFILE=$dir/pg/pgpass"
    echo "QB_REDIS=127.0.0.1:$(cat "$dir/redis/port")"
    echo "QB_REDIS_PASSWORD_FILE=$dir/redis/password"
    if [ "$services_only" -eq 0 ]; then
      local ports=""
      for i in $(seq 1 "$instances"); do ports="$ports $(cat "$dir/servers/server-$i.port")"; done
      echo "QB_SERVER_PORTS=\"${ports# }\""
      echo "QB_PROXY_URL=https://127.0.0.1:$(cat "$dir/proxy/port")"
      echo "QB_PROXY_CA=$dir/proxy/cert.pem"
      echo "QB_IDP_URL=http://127.0.0.1:$(cat "$dir/idp.port")"
    fi
  } >"$dir/cluster.env.tmp"
  chmod 644 "$dir/cluster.env.tmp"
  mv "$dir/cluster.env.tmp" "$dir/cluster.env"
}

down() {
  # The proxy first, so no request reaches an instance that is stopping; then the instances
  # (which finish what they took) and Redis together; PostgreSQL last.
  stop_pids "$dir/proxy/haproxy.pid"
  servers_down
  stop_pids "$dir/redis/redis.pid" "$dir/idp.pid"
  pg_down
  rm -f "$dir/cluster.env"
  say "stopped"
}

status() {
  local running=0 total=0 pid_file port_file name
  report() {  # name, pid file, port file
    total=$((total + 1))
    if alive "$2"; then
      running=$((running + 1))
      if [ "$3" = none ]; then
        echo "$1: running (pid $(cat "$2"))"
      else
        echo "$1: running (pid $(cat "$2"), 127.0.0.1:$(cat "$3" 2>/dev/null || echo '?'))"
      fi
    else
      echo "$1: stopped"
    fi
  }
  local pgpid="$dir/pg/postgres.pid"
  if [ -e "$dir/pg/data" ] && [ -f "$(pg_data)/postmaster.pid" ]; then head -1 "$(pg_data)/postmaster.pid" >"$pgpid"; else rm -f "$pgpid"; fi
  report postgresql "$pgpid" "$dir/pg/port"
  report redis "$dir/redis/redis.pid" "$dir/redis/port"
  for pid_file in "$dir"/servers/server-*.pid; do
    [ -e "$pid_file" ] || continue
    name="$(basename "$pid_file" .pid)"
    report "$name" "$pid_file" "$dir/servers/$name.port"
  done
  if [ -f "$dir/sv/runsvdir.pid" ]; then report supervisor "$dir/sv/runsvdir.pid" none; fi
  report haproxy "$dir/proxy/haproxy.pid" "$dir/proxy/port"
  rm -f "$pgpid"
  if [ "$running" -eq 0 ]; then return 3; fi
  if [ "$running" -lt "$total" ]; then return 1; fi
  return 0
}

case "$cmd" in
  up)
    command -v openssl >/dev/null || { echo "cluster: openssl is not installed" >&2; exit 77; }
    if [ -f "$dir/cluster.env" ] && status >/dev/null; then die "already up in $dir (cluster.sh down first)"; fi
    # Before the clean-up below is armed: a failed start would stop whatever the file names.
    if [ -n "$pg_bin" ] && [ -e "$dir/pg/data" ]; then pg_clear_stale_pid "$(pg_data)"; fi
    # Whatever fails half-way is stopped again, so a failed `up` leaves nothing running.
    trap 'rc=$?; if [ $rc -ne 0 ]; then down >/dev/null 2>&1 || true; fi; exit $rc' EXIT
    pg_up
    redis_up
    if [ "$services_only" -eq 0 ]; then
      servers_up
      proxy_up
    fi
    write_env
    trap - EXIT
    say "up; settings in $dir/cluster.env"
    ;;
  down)
    down
    if [ "$purge" -eq 1 ]; then
      if [ -L "$dir/pg/data" ]; then rm -rf "$(dirname "$(readlink "$dir/pg/data")")"; fi
      rm -rf "$dir"
    fi
    ;;
  status) status ;;
  *) echo "usage: cluster.sh up|down|status [--dir DIR] [--instances N] [--server BIN] [--services-only] [--no-fsync] [--no-rate-limits] [--json-logs] [--purge]" >&2; exit 2 ;;
esac
