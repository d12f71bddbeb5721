#!/usr/bin/env bash
# The cost of an idle window, under Xvfb with Mesa: the main screen showing
# the install offer with nothing moving, and the main screen waiting for a
# DVD.  For SECONDS (default 10) after the screen has settled, prints the CPU
# the installer used (user + system, all threads) as a percentage of one
# core, the X server's beside it, the frames presented (--frame_times) and
# how much the log grew; ROUNDS rounds, medians.  Goals: offer ≤ 3 %,
# waiting for a DVD ≤ 5 % of a core.
if [ -z "${VX_BENCH_INNER:-}" ]; then
  VX_BENCH_INNER=1 exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" bash "$0" "$@"
fi
source "$(dirname "$0")/lib.bash"
SECONDS_IDLE=${SECONDS_IDLE:-10}
FILES=${FILES:-50}
mkdir -p "$B/product/Resources" "$B/home" "$B/nodvd"
for i in $(seq 1 "$FILES"); do head -c 20000 /dev/urandom > "$B/product/Resources/f$i.bin"; done
"$BUILD_DIR/mkdvd" --quiet --name="$PRODUCT" "$B/dvd" "$B/product"
export HOME="$B/home"
log="$HOME/Log.txt"
tick=$(getconf CLK_TCK)
xvfb=$(ps -o pid=,comm= --ppid "$PPID" | awk '$2 == "Xvfb" { print $1; exit }')
waitfor() {  # waitfor LINE-PATTERN SECONDS
  for _ in $(seq 1 $(($2 * 20))); do grep -q "$1" "$log" 2>/dev/null && return 0; sleep 0.05; done
  echo "timed out waiting for: $1"
  exit 1
}
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
pct() { awk -v t="$1" -v s="$2" -v k="$tick" 'BEGIN { printf "%.2f", 100 * t / k / s }'; }

# measure NAME READY-PATTERN ARGS...: one round; appends to the NAME_* arrays.
measure() {
  local name=$1 ready=$2
  shift 2
  rm -f "$log" "$B/frames"
  "$BUILD_DIR/volarix-installer" -path "$B/dest/" --log_screen --frame_times="$B/frames" "$@" \
    > /dev/null 2>&1 &
  local pid=$!
  waitfor "$ready" 60
  sleep 2  # the screen settles: the first frames, the pointer, the examination
  local c0 x0 l0 f0 t0 c1 x1 l1 f1 t1
  c0=$(cpu_ticks "$pid"); x0=$(cpu_ticks "$xvfb"); l0=$(stat -c %s "$log"); f0=$(wc -l < "$B/frames")
  t0=$(now)
  sleep "$SECONDS_IDLE"
  c1=$(cpu_ticks "$pid"); x1=$(cpu_ticks "$xvfb"); l1=$(stat -c %s "$log"); f1=$(wc -l < "$B/frames")
  t1=$(now)
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  local secs
  secs=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
  eval "${name}_cpu+=(\"$(pct $((c1 - c0)) "$secs")\")"
  eval "${name}_x+=(\"$(pct $((x1 - x0)) "$secs")\")"
  eval "${name}_frames+=(\"$(awk -v n=$((f1 - f0)) -v s="$secs" 'BEGIN { printf "%.2f", n / s }')\")"
  eval "${name}_log+=(\"$(awk -v n=$((l1 - l0)) -v s="$secs" 'BEGIN { printf "%.0f", n / s }')\")"
}

offer_cpu=(); offer_x=(); offer_frames=(); offer_log=()
dvd_cpu=(); dvd_x=(); dvd_frames=(); dvd_log=()
for _ in $(seq 1 "$ROUNDS"); do
  measure offer "^screen: L1 (46) You are about to install" --dvd="$B/dvd"
  # No DVD anywhere: --dvd names an empty folder, so every search fails.
  measure dvd "^screen: L1 (46) Please insert an Volarix 9 DVD to begin.$" --dvd="$B/nodvd"
done
report() {  # report NAME LABEL GOAL
  local cpu x frames logb
  eval "cpu=\$(median \"\${${1}_cpu[@]}\"); x=\$(median \"\${${1}_x[@]}\")"
  eval "frames=\$(median \"\${${1}_frames[@]}\"); logb=\$(median \"\${${1}_log[@]}\")"
  printf '%s: installer %s %% of a core (goal <= %s %%), X server %s %%, %s frames/s, log +%s bytes/s\n' \
    "$2" "$cpu" "$3" "$x" "$frames" "$logb"
}
echo "idle window, $SECONDS_IDLE s per round, medians of $ROUNDS rounds"
report offer "  main screen, offer shown" 3
report dvd "  main screen, waiting for a DVD" 5
