#!/usr/bin/env bash
# The net edition end to end against nginx on loopback: it installs the same
# tree as the DVD edition from the same DVD folder; with a first server that
# answers 500 or is down it completes from the other; a proxy set in the
# preferences carries every request; with no server reachable it gives up
# with the failure texts and status 1.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/engine.bash"
source "$here/lib/nginx.bash"
NET="$BUILD_DIR/volarix-installer-net"
[ -x "$NET" ] || skip "net edition not built"

mkv() {  # mkv N: version N of the product
  local v="$T/v$1/$PRODUCT"
  put "$v/Resources/a text.txt" "A$1"
  put "$v/Resources/100% #1?.txt" "odd name"
  for i in 1 2 3 4 5 6; do head -c 150000 /dev/urandom > "$T/blob"; put "$v/Resources/b/blob$i.bin" "$(base64 -w0 "$T/blob")"; done
  put "$v/Global Scenery/+40+010/tile.dsf" "tile $1"
  [ "$1" = 1 ] && put "$v/Resources/old.txt" "old"
  return 0
}
mkv 1
mkv 2
# The archives sit below /vx10/ on the server (a base path is one word).
"$MKDVD" --quiet --name=vx10 --product="$PRODUCT" "$T/dvd" "$T/v1/$PRODUCT" "$T/v2/$PRODUCT"
start_nginx "$T/nginx" "$T/dvd" "
  server { listen 127.0.0.1:@PORT2@; root $T/dvd;
    location = /vx10/directory.txt.zip { } location / { return 500; } }
  server { listen 127.0.0.1:@PORT3@; location / { proxy_pass http://127.0.0.1:@PORT@; } }"
down=$(free_port)

servers() { server_list " /vx10/" "$@"; }  # servers HOST...: a server list of these hosts, all with base path /vx10/

run_installer "$T/dvd" "$T/viadvd/"
expect_status 0 "DVD edition install"
installed=$(grep -oE "^Summary: [0-9]+ files installed" "$T/out")

servers "127.0.0.1:$PORT"
run_net "$T/vianet/"
expect_status 0 "net install"
diff -r -x .volarix-record "$T/viadvd" "$T/vianet" > "$T/diff" || { head "$T/diff"; fail "the net edition installed another tree"; }
grep -q "GET /vx10/Volarix%2010/Resources/100%25%20%231%3F.txt.zip HTTP/1.1\" 200" "$T/nginx/access.log" ||
  fail "the escaped request is missing from the access log"
ls "$T/vianet/Resources/"*.zip 2> /dev/null && fail "a downloaded archive was left behind"
[ ! -e "$T/vianet/.volarix-download" ] || fail "the download folder was left behind"

# Failover: a first server that gives the manifest but answers 500 for every
# archive, then a first server that is down.
for first in "127.0.0.1:$PORT2" "127.0.0.1:$down"; do
  servers "$first" "127.0.0.1:$PORT"
  rm -rf "$T/failover"
  run_net "$T/failover/"
  expect_status 0 "install with $first first"
  diff -r -x .volarix-record "$T/viadvd" "$T/failover" > /dev/null || fail "the failover install differs ($first first)"
  # Each history counts once, however often its download was retried.
  grep -q "^$installed, " "$T/out" || { cat "$T/out"; fail "the summary miscounts after retries ($first first)"; }
done
grep -qF "I can NOT download the file '/vx10/directory.txt.zip'!" "$T/out" || fail "no failure text (down)"
grep -qE '"GET /vx10/Volarix%2010/[^"]*\.(zip|7z) HTTP/1.1" 500' "$T/nginx/access.log" || fail "no archive was refused"

# A proxy from the preferences: the server's name is never looked up.
servers "files.invalid"
run_net "$T/proxied/" --pref:_proxy_host=127.0.0.1 --pref:_proxy_port_int="$PORT3"
expect_status 0 "install through the proxy"
diff -r -x .volarix-record "$T/viadvd" "$T/proxied" > /dev/null || fail "the proxied install differs"
grep -q '"GET http://files.invalid/vx10/directory.txt.zip HTTP/1.1" 200' "$T/nginx/access.log" ||
  fail "the proxy did not carry the request"

# Nothing reachable (and no proxy, which the last run saved): the failure
# texts, then status 2 without a manifest.
servers "127.0.0.1:$down"
run_net "$T/nowhere/" --pref:_proxy_host= --pref:_proxy_port_int=0
expect_status 2 "no server"
grep -qF "I am trying another server now to see if I can still get you a download..." "$T/out" ||
  fail "no failure text"
grep -qE "^I gave up after 10 failed downloads in a row; the last: http://127.0.0.1:$down/vx10/directory.txt.zip: the connection was refused or ended without an answer.$" "$T/out" ||
  fail "no closing line saying what failed and where"
# Retries are told once and summed up per server, not repeated per try.
expect_eq "$(grep -c "I can NOT download" "$T/out")" 1 "failure texts in a give-up"
grep -qE "^  .* \(127.0.0.1:$down\): 10 failed downloads; the last: " "$T/out" || fail "no line for the server"
echo "net install: ok"
