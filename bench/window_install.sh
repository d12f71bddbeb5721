#!/usr/bin/env bash
# The window installs as fast as the terminal: three DVDs (TINY tiny files,
# default 2,000; MID files of 200 KB, default 400; one file of BIG_MB
# megabytes, default 1,000) are installed fresh, alternately unattended and
# in the window under Xvfb, ROUNDS times each.  Unattended: the whole run.
# Window: from the click on the terms' accept button to the status
# "Installation Complete!".  Both end with a sync of the file system, so that
# each pays for writing its files out once.  Prints the medians, the
# window/unattended ratio (goal: at most 1.25) and the gaps between the
# frames presented during the window installs (--frame_times; goal: max
# 50 ms).
if [ -z "${VX_BENCH_INNER:-}" ]; then
  VX_BENCH_INNER=1 exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" bash "$0" "$@"
fi
source "$(dirname "$0")/lib.bash"
TINY=${TINY:-2000}
MID=${MID:-400}
BIG_MB=${BIG_MB:-1000}
export HOME="$B/home"
mkdir -p "$HOME"
log="$HOME/Log.txt"

make_dvds() {
  local i
  mkdir -p "$B/tiny/Resources" "$B/mid/Resources" "$B/big/Resources"
  for i in $(seq 1 "$TINY"); do
    mkdir -p "$B/tiny/Resources/d$((i % 20))"
    echo "tiny file $i" > "$B/tiny/Resources/d$((i % 20))/t$i.txt"
  done
  for i in $(seq 1 "$MID"); do head -c 200000 /dev/urandom > "$B/mid/Resources/m$i.bin"; done
  # Text-like data: deflate shrinks it, so the expansion is inflate-bound.
  head -c $((BIG_MB * 750000)) /dev/urandom | base64 -w 100 > "$B/big/Resources/huge.txt"
  for d in tiny mid big; do "$BUILD_DIR/mkdvd" --quiet --name="$PRODUCT" "$B/dvd_$d" "$B/$d"; done
}

unattended() {  # unattended DVD: prints the seconds
  rm -rf "$B/dest"; sync
  local t0 t1
  t0=$(now)
  "$BUILD_DIR/volarix-installer" --unattended --dvd="$1" -path "$B/dest/" > "$B/out" ||
    { cat "$B/out"; exit 1; }
  sync
  t1=$(now)
  secs "$t0" "$t1"
}

window() {  # window DVD: prints the seconds; the frames go to $B/frames_all
  rm -rf "$B/dest" "$log"; sync
  "$BUILD_DIR/volarix-installer" -path "$B/dest/" --dvd="$1" --log_screen \
    --frame_times="$B/frames" > /dev/null 2>&1 &
  local pid=$! wid t0 t1
  log_line "^screen: L3 (13) Click Install to begin.$" 60
  wid=$(xdotool search --name '^Skydock$' | head -1)
  xdotool mousemove --window "$wid" 741 679 click 1
  log_line "^screen: switch to 1$" 10
  sleep 0.3
  : > "$B/frames"
  t0=$(now)
  xdotool mousemove --window "$wid" $((262 + 430)) $((768 - 234 - 21)) click 1
  log_line "^screen: status (13) Installation Complete!$" 600
  sync
  t1=$(now)
  # The frames of the installation: up to the first of the end-of-DVD alert.
  awk '$3 == 995 { exit } { print }' "$B/frames" >> "$B/frames_all"
  [ -n "${FRAMES_KEEP:-}" ] && cp "$B/frames" "$FRAMES_KEEP.$(basename "$1")"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  secs "$t0" "$t1"
}

gaps() {  # gaps FILE: p50, p99 and max of the gaps, in ms
  sort -g -k2 "$1" | awk '
    { g[NR] = $2 * 1000 }
    END {
      p50 = g[int(NR * 0.50) + 1]; p99 = g[int(NR * 0.99) + 1]; if (p99 == "") p99 = g[NR]
      printf "%d frames, gaps p50 %.1f ms, p99 %.1f ms, max %.1f ms", NR, p50, p99, g[NR]
    }'
}

make_dvds
echo "window against unattended installs, medians of $ROUNDS rounds (goal: ratio <= 1.25, frame gap max <= 50 ms)"
for d in tiny mid big; do
  case $d in
    tiny) what="$TINY tiny files" ;;
    mid) what="$MID files of 200 KB" ;;
    big) what="one $BIG_MB MB file" ;;
  esac
  u=(); w=(); : > "$B/frames_all"
  for _ in $(seq 1 "$ROUNDS"); do
    u+=("$(unattended "$B/dvd_$d")")
    w+=("$(window "$B/dvd_$d")")
  done
  mu=$(median "${u[@]}"); mw=$(median "${w[@]}")
  printf '  %s: window %.2f s, unattended %.2f s, ratio %s; %s\n' "$what" "$mw" "$mu" \
    "$(ratio "$mw" "$mu")" "$(gaps "$B/frames_all")"
done
