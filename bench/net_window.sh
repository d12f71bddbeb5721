#!/usr/bin/env bash
# The net edition's window installs as fast as its terminal run: a product of
# MID files of 200 KB (default 400) is installed fresh from nginx on
# loopback, alternately unattended and in the window under Xvfb, ROUNDS
# times each.  Unattended: the whole run.  Window: from the click on the
# terms' accept button to the status "Installation Complete!".  Prints the
# medians and the window/unattended ratio (goal: at most 1.25).
if [ -z "${VX_BENCH_INNER:-}" ]; then
  VX_BENCH_INNER=1 exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" bash "$0" "$@"
fi
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.bash"
source "$here/../tests/scripts/lib/nginx.bash"
at_exit 'rm -rf "$B"'  # before start_nginx, whose own exit handler runs first
MID=${MID:-400}
export HOME="$B/home"
mkdir -p "$HOME" "$B/bin" "$B/mid/Resources"
for i in $(seq 1 "$MID"); do head -c 200000 /dev/urandom > "$B/mid/Resources/m$i.bin"; done
"$BUILD_DIR/mkdvd" --quiet --name=vx --product="$PRODUCT" "$B/dvd" "$B/mid"
start_nginx "$B/nginx" "$B/dvd"
printf 'I\n900 servers\nSERVERS\nSERVER 127.0.0.1:%s /vx/ Loopback\nVERSION %s\n' "$PORT" "$PRODUCT" > "$B/servers.txt"
# The net edition logs next to itself.
cp "$BUILD_DIR/volarix-installer-net" "$B/bin/"
NET="$B/bin/volarix-installer-net"
log="$B/bin/Log.txt"

unattended() {  # prints the seconds
  rm -rf "$B/dest"; sync
  local t0 t1
  t0=$(now)
  "$NET" --unattended --servers="$B/servers.txt" -path "$B/dest/" > "$B/out" || { cat "$B/out"; exit 1; }
  sync
  t1=$(now)
  secs "$t0" "$t1"
}

window() {  # prints the seconds
  rm -rf "$B/dest" "$log"; sync
  "$NET" -path "$B/dest/" --servers="$B/servers.txt" --log_screen > /dev/null 2>&1 &
  local pid=$! wid t0 t1
  log_line "^screen: L3 (13) Click Install to begin.$" 60
  wid=$(xdotool search --name '^Skydock$' | head -1)
  xdotool mousemove --window "$wid" 741 679 click 1
  log_line "^screen: switch to 1$" 10
  sleep 0.3
  t0=$(now)
  xdotool mousemove --window "$wid" $((262 + 430)) $((768 - 234 - 21)) click 1
  log_line "^screen: status (13) Installation Complete!$" 600
  sync
  t1=$(now)
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  secs "$t0" "$t1"
}

u=(); w=()
for _ in $(seq 1 "$ROUNDS"); do
  u+=("$(unattended)")
  w+=("$(window)")
done
mu=$(median "${u[@]}"); mw=$(median "${w[@]}")
printf 'net window against unattended, %s files of 200 KB from loopback, %s rounds, load %s\n' \
  "$MID" "$ROUNDS" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '  window %.2f s, unattended %.2f s, ratio %s (goal <= 1.25)\n' "$mw" "$mu" "$(ratio "$mw" "$mu")"
