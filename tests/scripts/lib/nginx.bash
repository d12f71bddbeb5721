# nginx for the net edition's tests (sourced): a real HTTP server on free
# loopback ports, configured in a scratch folder and stopped with the test
# (its logs shown when the test fails).
. "$(dirname "${BASH_SOURCE[0]}")/common.bash"

NGINX_BIN=$(command -v nginx || echo /usr/sbin/nginx)
NGINX_PID=""

# A loopback port that nothing answers on now.
free_port() {
  local p
  while :; do
    p=$((20000 + (RANDOM * 32768 + RANDOM) % 40000))
    (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null || { echo "$p"; return; }
  done
}

# Whether this nginx (not some other server on the port) answers.
nginx_answers() {
  local line
  { exec 3<>"/dev/tcp/127.0.0.1/$PORT"; } 2>/dev/null || return 1
  printf 'GET /__ready HTTP/1.0\r\n\r\n' >&3
  read -r -t 2 line <&3
  exec 3<&-
  [[ "$line" == "HTTP/1.1 204"* ]]
}

# Prints nginx's logs (for a failing test).
nginx_logs() {
  echo "--- nginx error log"; cat "$1/error.log" 2>/dev/null
  echo "--- nginx access log"; tail -20 "$1/access.log" 2>/dev/null
}

# start_nginx DIR ROOT [SERVERS]: serves ROOT on 127.0.0.1:$PORT; SERVERS are
# more server blocks, where @PORT@, @PORT2@ and @PORT3@ stand for $PORT and
# two more free ports.  The access log is DIR/access.log.
start_nginx() {
  local dir=$1 root=$2 extra=${3:-} attempt kind
  [ -x "$NGINX_BIN" ] || skip "nginx is not installed (scripts/setup installs it)"
  mkdir -p "$dir"
  at_exit stop_nginx
  at_exit "[ \"\$EXIT_STATUS\" = 0 ] || nginx_logs '$dir'"
  for attempt in 1 2 3; do
    PORT=$(free_port) PORT2=$(free_port) PORT3=$(free_port)
    [ "$PORT" != "$PORT2" ] && [ "$PORT" != "$PORT3" ] && [ "$PORT2" != "$PORT3" ] || continue
    {
      echo "daemon off; master_process off; worker_processes 1;"
      echo "pid $dir/nginx.pid; error_log $dir/error.log;"
      echo "events { worker_connections 64; }"
      echo "http { access_log $dir/access.log; default_type application/octet-stream;"
      for kind in client_body proxy fastcgi uwsgi scgi; do echo "  ${kind}_temp_path $dir/$kind;"; done
      echo "  server { listen 127.0.0.1:$PORT; root $root; location = /__ready { return 204; } }"
      echo "$extra" | sed "s/@PORT@/$PORT/g; s/@PORT2@/$PORT2/g; s/@PORT3@/$PORT3/g"
      echo "}"
    } > "$dir/nginx.conf"
    "$NGINX_BIN" -p "$dir/" -c "$dir/nginx.conf" -e "$dir/error.log" > "$dir/nginx.out" 2>&1 &
    NGINX_PID=$!
    wait_until 120 nginx_up || true
    nginx_answers && return 0
    kill "$NGINX_PID" 2>/dev/null
    wait "$NGINX_PID" 2>/dev/null
  done
  cat "$dir/nginx.out" "$dir/error.log" 2>/dev/null
  fail "nginx did not start"
}

# Whether nginx answers or has ended (no use waiting longer).
nginx_up() { nginx_answers || ! kill -0 "$NGINX_PID" 2>/dev/null; }

stop_nginx() {
  [ -n "$NGINX_PID" ] && kill "$NGINX_PID" 2>/dev/null && wait "$NGINX_PID" 2>/dev/null
  NGINX_PID=""
}

# make_test_certs DIR: a test CA (DIR/ca.pem) and server certificates with
# their keys: DIR/good.* for 127.0.0.1 and localhost, DIR/other.* for another
# name only (both from the CA), DIR/stranger.* for 127.0.0.1 from a CA
# nobody trusts.
make_test_certs() {
  local d=$1
  need_tools openssl
  mkdir -p "$d"
  _test_ca ca "$d" && _test_ca stranger-ca "$d" &&
    _test_cert good ca "IP:127.0.0.1,DNS:localhost" "$d" &&
    _test_cert other ca "DNS:other.example" "$d" &&
    _test_cert stranger stranger-ca "IP:127.0.0.1,DNS:localhost" "$d"
}
_test_ca() {  # NAME DIR
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
    -keyout "$2/$1.key" -out "$2/$1.pem" -subj "/CN=Volarix test $1" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign 2> "$2/openssl.err"
}
_test_cert() {  # NAME CA SUBJECT-ALT-NAMES DIR
  local d=$4
  openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout "$d/$1.key" -out "$d/$1.csr" -subj "/CN=$1" 2> "$d/openssl.err" &&
    printf 'subjectAltName=%s\n' "$3" > "$d/$1.ext" &&
    openssl x509 -req -in "$d/$1.csr" -CA "$d/$2.pem" -CAkey "$d/$2.key" -CAcreateserial \
      -days 2 -out "$d/$1.pem" -extfile "$d/$1.ext" 2> "$d/openssl.err"
}

# server_list SUFFIX ENTRY...: writes $T/servers.txt, a server list with one
# server per ENTRY ("host[:port]" or "https://host[:port]", maybe with its
# base path), SUFFIX appended to each (a common base path, or nothing).
server_list() {
  local suffix=$1 h
  shift
  { printf 'I\n900 servers\nSERVERS\n'
    for h in "$@"; do printf 'SERVER %s%s Server at %s\n' "$h" "$suffix" "$h"; done
    printf 'VERSION %s\n' "$PRODUCT"; } > "$T/servers.txt"
}

# run_net DEST [options...]: the net edition $NET, unattended, with that
# list; its output in $T/out, its status in STATUS.
run_net() {
  local dest=$1
  shift
  set +e
  "$NET" --unattended --servers="$T/servers.txt" -path "$dest" "$@" > "$T/out" 2>&1 < /dev/null
  STATUS=$?
  set -e
}
