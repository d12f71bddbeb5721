#!/usr/bin/env bash
# The net edition over HTTPS against nginx on loopback, with a test CA made
# by openssl and trusted through SSL_CERT_FILE: it installs the same tree as
# the DVD edition from an https:// server; a server whose certificate names
# another host is refused (the log says why) and the run completes from the
# other; a plain server that redirects every archive to the HTTPS one, and
# nginx's chunked bodies, serve as well; a proxy carries the downloads with
# CONNECT.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/engine.bash"
source "$here/lib/nginx.bash"
[ -x "$BUILD_DIR/volarix-installer-net" ] || skip "net edition not built"
[ -x "$BUILD_DIR/connect_proxy" ] || skip "connect_proxy not built"
# The net edition logs next to itself: a copy of its own.
mkdir -p "$T/bin" && cp "$BUILD_DIR/volarix-installer-net" "$T/bin/"
NET="$T/bin/volarix-installer-net"
LOG="$T/bin/Log.txt"

for i in 1 2 3 4 5; do head -c 200000 /dev/urandom > "$T/blob"; put "$T/v1/$PRODUCT/Resources/blob$i.bin" "$(base64 -w0 "$T/blob")"; done
put "$T/v1/$PRODUCT/Resources/a text.txt" "text"
put "$T/v1/$PRODUCT/Global Scenery/+40+010/tile.dsf" "tile"
"$MKDVD" --quiet --name=vx10 --product="$PRODUCT" "$T/dvd" "$T/v1/$PRODUCT"
make_test_certs "$T/certs" || fail "openssl could not make the test certificates"
export SSL_CERT_FILE="$T/certs/ca.pem" SSL_CERT_DIR="$T/certs/none"
tls() {  # tls PORT CERT [LOCATIONS]: an HTTPS server block serving the DVD
  echo "server { listen 127.0.0.1:$1 ssl; ssl_certificate $T/certs/$2.pem;
    ssl_certificate_key $T/certs/$2.key; root $T/dvd; ${3:-} }"
}
P4=$(free_port)
start_nginx "$T/nginx" "$T/dvd" "
  $(tls @PORT2@ good "location /c/ { alias $T/dvd/; sub_filter_types *; sub_filter never-there x; }
    location /r/ { return 500; }")
  $(tls @PORT3@ other)
  server { listen 127.0.0.1:$P4; rewrite ^/r/(.*)\$ https://127.0.0.1:@PORT2@/\$1 redirect; }"
servers() { server_list "" "$@"; }  # servers HOST...

run_installer "$T/dvd" "$T/viadvd/"
expect_status 0 "DVD edition install"

servers "https://127.0.0.1:$PORT2 /vx10/"
run_net "$T/tls/"
expect_status 0 "install over HTTPS"
diff -r -x .volarix-record "$T/viadvd" "$T/tls" > "$T/diff" || { head "$T/diff"; fail "the HTTPS install differs"; }

# A certificate for another name: refused with the reason, then the other server.
servers "https://127.0.0.1:$PORT3 /vx10/" "https://127.0.0.1:$PORT2 /vx10/"
run_net "$T/refused/"
expect_status 0 "install after a refused certificate"
diff -r -x .volarix-record "$T/viadvd" "$T/refused" > /dev/null || fail "the install after a refusal differs"
grep -qF "   problem    =the server's certificate was refused: IP address mismatch" "$LOG" ||
  fail "the log does not say why the certificate was refused"
grep -qF "   server     =https://127.0.0.1:$PORT3" "$LOG" || fail "the log does not name the refused server"

# Only that server: the run gives up with one line saying what and where.
servers "https://127.0.0.1:$PORT3 /vx10/"
run_net "$T/never/"
expect_status 2 "only a refused server"
grep -qE "^I gave up after [0-9]+ failed downloads in a row; the last: https://127.0.0.1:$PORT3/vx10/directory.txt.zip: the server's certificate was refused: IP address mismatch.$" "$T/out" ||
  { cat "$T/out"; fail "no closing line for the refused certificate"; }

# A plain server that sends every request on to the HTTPS one.
servers "127.0.0.1:$P4 /r/vx10/"
run_net "$T/redirected/"
expect_status 0 "install through redirections"
diff -r -x .volarix-record "$T/viadvd" "$T/redirected" > /dev/null || fail "the redirected install differs"
grep -q '"GET /r/vx10/Volarix%2010/Resources/blob1.bin.zip HTTP/1.1" 302' "$T/nginx/access.log" ||
  fail "the archives were not redirected"

# Chunked bodies (nginx's body filter drops every length).
servers "https://127.0.0.1:$PORT2 /c/vx10/"
run_net "$T/chunked/"
expect_status 0 "install from chunked answers"
diff -r -x .volarix-record "$T/viadvd" "$T/chunked" > /dev/null || fail "the chunked install differs"
grep -q '"GET /c/vx10/Volarix%2010/Resources/blob1.bin.zip HTTP/1.1" 200' "$T/nginx/access.log" ||
  fail "the chunked archives were not asked for"

# Through a CONNECT proxy (the proxy is saved in the preferences by this run).
"$BUILD_DIR/connect_proxy" "$T/proxy.port" "$T/proxy.log" &
proxy_pid=$!
at_exit "kill $proxy_pid 2>/dev/null"
wait_until 10 test -s "$T/proxy.port" || fail "the proxy did not start"
servers "https://127.0.0.1:$PORT2 /vx10/"
run_net "$T/proxied/" --pref:_proxy_host=127.0.0.1 --pref:_proxy_port_int="$(cat "$T/proxy.port")"
expect_status 0 "install through a CONNECT proxy"
diff -r -x .volarix-record "$T/viadvd" "$T/proxied" > /dev/null || fail "the proxied install differs"
grep -qF "CONNECT 127.0.0.1:$PORT2 HTTP/1.1" "$T/proxy.log" || fail "the proxy carried no tunnel"
[ "$(grep -c CONNECT "$T/proxy.log")" -ge 8 ] || fail "not every download went through the proxy"
echo "net_https: ok"
