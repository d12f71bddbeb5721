#!/usr/bin/env bash
# Frame gaps during an installation in the window: a DVD whose one file is
# SIZE_MB megabytes (default 1000) is installed under Xvfb, and the gaps
# between presented frames (--frame_times) from the click on the terms'
# accept button to "Installation Complete!" are summarised: p50, p99, max.
# Without a window the expansion would be the whole story; the point is
# that the window keeps drawing while a worker expands.  PROFILE=1 records
# the scheduler's switches meanwhile (perf, as root) and prints who held the
# processors during every gap over 50 ms (bench/frame_profile.py).
if [ -z "${VX_BENCH_INNER:-}" ]; then
  VX_BENCH_INNER=1 exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" bash "$0" "$@"
fi
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.bash"
SIZE_MB=${SIZE_MB:-1000}
mkdir -p "$B/product/Resources" "$B/home"
# Text-like data: deflate shrinks it, so the expansion is inflate-bound.
head -c $((SIZE_MB * 750000)) /dev/urandom | base64 -w 100 > "$B/product/Resources/huge.txt"
"$BUILD_DIR/mkdvd" --quiet --name="$PRODUCT" "$B/dvd" "$B/product"
export HOME="$B/home"
log="$HOME/Log.txt"
waitfor() {  # waitfor LINE-PATTERN SECONDS
  for _ in $(seq 1 $(($2 * 20))); do grep -q "$1" "$log" 2>/dev/null && return 0; sleep 0.05; done
  echo "timed out waiting for: $1"; exit 1
}
"$BUILD_DIR/volarix-installer" -path "$B/dest/" --dvd="$B/dvd" --log_screen \
  --frame_times="$B/frames" > /dev/null 2>&1 &
pid=$!
waitfor "^screen: L3 (13) Click Install to begin.$" 60
wid=$(xdotool search --name '^Skydock$' | head -1)
xdotool mousemove --window "$wid" 741 679 click 1
waitfor "^screen: switch to 1$" 10
sleep 0.3
: > "$B/frames"
if [ -n "${PROFILE:-}" ]; then
  perf record -q -e sched:sched_switch -a -k mono -o "$B/sched.data" > /dev/null 2>&1 &
  perf_pid=$!
  sleep 0.5
fi
t0=$(now)
xdotool mousemove --window "$wid" $((262 + 430)) $((768 - 234 - 21)) click 1
waitfor "^screen: status (13) Installation Complete!$" 600
t1=$(now)
awk -v t="$t1" '$1 <= t' "$B/frames" > "$B/measured"  # the frames of the installation
if [ -n "${PROFILE:-}" ]; then
  kill -INT "$perf_pid"; wait "$perf_pid" || true
  offset=$(python3 -c 'import time; print(time.time() - time.monotonic())')
  perf script -i "$B/sched.data" -F pid,tid,cpu,time,trace > "$B/sched.txt" 2>/dev/null
  python3 "$here/frame_profile.py" "$B/sched.txt" "$B/measured" "$offset" "$pid"
fi
[ -n "${FRAMES_KEEP:-}" ] && cp "$B/measured" "$FRAMES_KEEP"
kill "$pid"; wait "$pid" 2>/dev/null || true
sort -g -k2 "$B/measured" | awk -v secs="$(awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}')" '
  { g[NR] = $2 * 1000 }
  END {
    p50 = g[int(NR * 0.50) + 1]; p99 = g[int(NR * 0.99) + 1]; if (p99 == "") p99 = g[NR]
    printf "frames: %d presented in %.1f s of installation\n", NR, secs
    printf "  gap between frames: p50 %.1f ms, p99 %.1f ms, max %.1f ms (goal: max 50 ms)\n", p50, p99, g[NR]
  }'
echo "  installed $(du -sb "$B/dest/Resources/huge.txt" | cut -f1) bytes"
