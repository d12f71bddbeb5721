#!/usr/bin/env bash
# Resumed downloads of the net edition against nginx on loopback: a run
# killed part way leaves its partial archives in the destination's download
# folder and its private temporary folder in /tmp; the next run removes that
# stale folder, continues every partial archive with a Range request (206)
# instead of fetching it again, installs the same tree as the DVD edition
# and leaves no download folder behind.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/engine.bash"
source "$here/lib/nginx.bash"
[ -x "$BUILD_DIR/volarix-installer-net" ] || skip "net edition not built"
mkdir -p "$T/bin" && cp "$BUILD_DIR/volarix-installer-net" "$T/bin/"
NET="$T/bin/volarix-installer-net"

mkdir -p "$T/v1/$PRODUCT/Resources"
for i in 1 2; do head -c 8000000 /dev/urandom > "$T/v1/$PRODUCT/Resources/blob$i.bin"; done
"$MKDVD" --quiet --name=vx10 --product="$PRODUCT" "$T/dvd" "$T/v1/$PRODUCT"
# The slow server sends each connection 1 MB a second.
start_nginx "$T/nginx" "$T/dvd" "server { listen 127.0.0.1:@PORT2@; root $T/dvd; limit_rate 1m;
  access_log $T/nginx/slow.log; }"
list() {  # list PORT: a server list of one server
  printf 'I\n900 servers\nSERVERS\nSERVER 127.0.0.1:%s /vx10/ Test\nVERSION %s\n' "$1" "$PRODUCT" > "$T/servers.txt"
}
partial_bytes() { find "$T/d/.volarix-download" -name '*.part' -printf '%s\n' 2> /dev/null | awk '{s += $1} END {print s + 0}'; }
total=$(find "$T/dvd/vx10/$PRODUCT" -name '*.zip' -printf '%s\n' | awk '{s += $1} END {print s}')

run_installer "$T/dvd" "$T/viadvd/"
expect_status 0 "DVD edition install"

list "$PORT2"
# SIGINT part way: status 130, a line saying how far it got, the private
# folder removed, the partial archives kept for the next run.
"$NET" --unattended --servers="$T/servers.txt" -path "$T/d/" > "$T/out0" 2> "$T/err0" < /dev/null &
pid=$!
started() { [ "$(partial_bytes)" -ge $((total / 10)) ] || ! kill -0 "$pid" 2> /dev/null; }
wait_until 60 started || fail "the download never started"
kill -INT "$pid" 2> /dev/null || { cat "$T/out0" "$T/err0"; fail "the run ended before SIGINT"; }
set +e
wait "$pid"
STATUS=$?
set -e
RUN_OUT="$T/err0" expect_status 130 "the run stopped by SIGINT"
grep -qx "Interrupted: 0 of 2 files installed; run again to finish." "$T/err0" || fail "no interruption line"
[ -z "$(find /tmp -maxdepth 1 -name "volarix-$pid-*")" ] || fail "SIGINT left the private folder"
[ "$(partial_bytes)" -gt 0 ] || fail "SIGINT dropped the partial archives"

"$NET" --unattended --servers="$T/servers.txt" -path "$T/d/" > "$T/out1" 2>&1 < /dev/null &
pid=$!
# The first stream alone holds the first archive: killed at 40 % of the whole.
far_enough() { [ "$(partial_bytes)" -ge $((total * 2 / 5)) ] || ! kill -0 "$pid" 2> /dev/null; }
wait_until 60 far_enough || fail "the download never got far enough"
kill -9 "$pid" 2> /dev/null || { cat "$T/out1"; fail "the first run ended before it was killed"; }
wait "$pid" 2> /dev/null || true
kept=$(partial_bytes)
[ "$kept" -ge $((total * 2 / 5)) ] || fail "only $kept of $total bytes kept after the kill"
stale=$(find /tmp -maxdepth 1 -name "volarix-$pid-*" -type d)
[ -n "$stale" ] || fail "the killed run left no private folder (nothing to test)"

list "$PORT"
set +e
"$NET" --unattended --servers="$T/servers.txt" -path "$T/d/" > "$T/out" 2>&1 < /dev/null
STATUS=$?
set -e
expect_status 0 "the resumed run"
diff -r -x .volarix-record "$T/viadvd" "$T/d" > "$T/diff" || { head "$T/diff"; fail "the resumed install differs"; }
[ -z "$(find /tmp -maxdepth 1 -name "volarix-$pid-*")" ] || fail "the stale private folder is still there"
grep -qF "Removing the temporary folder of an earlier run: $stale" "$T/bin/Log.txt" || fail "no log line for the stale folder"
grep -qE '"GET /vx10/Volarix%2010/Resources/blob[0-9].bin.zip HTTP/1.1" 206' "$T/nginx/access.log" ||
  fail "no download was resumed"
# Every kept byte was kept: the second run fetched at most what was missing.
again=$(awk '$7 ~ /\.zip$/ && $7 !~ /directory.txt/ {s += $10} END {print s + 0}' "$T/nginx/access.log")
[ "$again" -le $((total - kept)) ] || fail "$again bytes fetched again, $((total - kept)) were missing"
echo "net_resume: ok ($kept of $total bytes kept, $again fetched again)"
