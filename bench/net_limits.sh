#!/usr/bin/env bash
# The net edition on a limited server and after an interruption, against
# nginx on loopback:
# - rate: every connection limited to 5 MB/s (limit_rate); a fresh
#   unattended install with four streams (--pref:_stream_count=4) against
#   curl --parallel --parallel-max 4 fetching the same archives; each as a
#   share of 20 MB/s (goal: the net edition at least 0.9);
# - resume: an install from a server limited to 2 MB/s per connection is
#   killed once half of the archives' bytes are on disk, then run again
#   against the unlimited server; the bytes sent again over the archives'
#   total (goal: at most 0.55).
# ROUNDS times each; prints the medians.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.bash"
source "$here/../tests/scripts/lib/nginx.bash"
at_exit 'rm -rf "$B"'  # before start_nginx, whose own exit handler runs first
RATE_FILES=${RATE_FILES:-32}  # archives of 4 MB for the rate
mkdir -p "$B/rate/Resources" "$B/resume/Resources"
for i in $(seq 1 "$RATE_FILES"); do head -c 4000000 /dev/urandom > "$B/rate/Resources/r$i.bin"; done
for i in $(seq 1 8); do head -c 4000000 /dev/urandom > "$B/resume/Resources/k$i.bin"; done
"$BUILD_DIR/mkdvd" --quiet --name=vx --product="$PRODUCT" "$B/dvd/rate" "$B/rate"
"$BUILD_DIR/mkdvd" --quiet --name=vx --product="$PRODUCT" "$B/dvd/resume" "$B/resume"
start_nginx "$B/nginx" "$B/dvd" "
  server { listen 127.0.0.1:@PORT2@; root $B/dvd; limit_rate 5m; access_log off; }
  server { listen 127.0.0.1:@PORT3@; root $B/dvd; limit_rate 2m; access_log off; }"
export HOME="$B/home"
mkdir -p "$HOME" "$B/bin"
cp "$BUILD_DIR/volarix-installer-net" "$B/bin/"
NET="$B/bin/volarix-installer-net"
list() {  # list PORT BASE
  printf 'I\n900 servers\nSERVERS\nSERVER 127.0.0.1:%s /%s/ Loopback\nVERSION %s\n' "$1" "$2" "$PRODUCT" > "$B/servers.txt"
}
sum_sizes() { find "$@" -type f -printf '%s\n' 2> /dev/null | awk '{s += $1} END {print s + 0}'; }
rate_total=$(sum_sizes "$B/dvd/rate/vx/$PRODUCT")
resume_total=$(sum_sizes "$B/dvd/resume/vx/$PRODUCT")
(cd "$B/dvd/rate/vx" && find "$PRODUCT" -type f -name '*.zip') |
  while IFS= read -r a; do
    printf 'url = "http://127.0.0.1:%s/rate/vx/%s"\noutput = "%s/curl/%s"\n' "$PORT2" "${a// /%20}" "$B" "$a"
  done > "$B/curl.cfg"
share() { awk -v bytes="$1" -v s="$2" 'BEGIN {printf "%.3f", bytes / s / 20e6}'; }

net_share=(); curl_share=(); again=()
for _ in $(seq 1 "$ROUNDS"); do
  list "$PORT2" rate/vx
  rm -rf "$B/dest"; sync
  t0=$(now)
  "$NET" --unattended --servers="$B/servers.txt" -path "$B/dest/" --pref:_stream_count=4 > "$B/out" ||
    { cat "$B/out"; exit 1; }
  t1=$(now); net_share+=("$(share "$rate_total" "$(secs "$t0" "$t1")")")
  rm -rf "$B/curl"; sync
  t0=$(now)
  curl --parallel --parallel-max 4 --create-dirs --no-progress-meter -K "$B/curl.cfg" || exit 1
  t1=$(now); curl_share+=("$(share "$rate_total" "$(secs "$t0" "$t1")")")

  list "$PORT3" resume/vx
  rm -rf "$B/dest"; sync
  "$NET" --unattended --servers="$B/servers.txt" -path "$B/dest/" > "$B/out" 2>&1 &
  pid=$!
  while kill -0 "$pid" 2> /dev/null; do
    [ "$(sum_sizes "$B/dest")" -ge $((resume_total / 2)) ] && break  # partial and installed
    sleep 0.05
  done
  kill -9 "$pid" 2> /dev/null || true
  wait "$pid" 2> /dev/null || true
  # The second run's bytes: what the unlimited server's log adds.
  before=$(awk '$7 ~ /\/resume\/.*\.zip$/ && $7 !~ /directory/ {s += $10} END {print s + 0}' "$B/nginx/access.log")
  list "$PORT" resume/vx
  "$NET" --unattended --servers="$B/servers.txt" -path "$B/dest/" > "$B/out" || { cat "$B/out"; exit 1; }
  after=$(awk '$7 ~ /\/resume\/.*\.zip$/ && $7 !~ /directory/ {s += $10} END {print s + 0}' "$B/nginx/access.log")
  again+=("$(awk -v a="$((after - before))" -v t="$resume_total" 'BEGIN {printf "%.3f", a / t}')")
done
echo "net limits: $ROUNDS rounds, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "  5 MB/s per connection, $RATE_FILES archives of 4 MB, share of 20 MB/s (goal >= 0.9):"
echo "    net edition, four streams          median $(median "${net_share[@]}")"
echo "    curl --parallel (4), fetch only    median $(median "${curl_share[@]}")"
echo "  killed at half way, run again: bytes sent again / total (goal <= 0.55):"
echo "    net edition                        median $(median "${again[@]}")"
