#!/usr/bin/env bash
# Start-up: from launch to the first presented frame of the main screen
# (screen 0) under Xvfb with Mesa, with a DVD to find; ROUNDS runs, medians.
# Also prints where the time goes: the frames presented on the way (the
# start-up progress screen) with their times since launch.
if [ -z "${VX_BENCH_INNER:-}" ]; then
  VX_BENCH_INNER=1 exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" bash "$0" "$@"
fi
source "$(dirname "$0")/lib.bash"
mkdir -p "$B/product/Resources" "$B/home"
for i in $(seq 1 50); do echo "file $i" > "$B/product/Resources/f$i.txt"; done
"$BUILD_DIR/mkdvd" --quiet --name="$PRODUCT" "$B/dvd" "$B/product"
export HOME="$B/home"
# first_frame [OPTIONS...]: seconds from launch to the main screen's first frame.
first_frame() {
  rm -f "$B/frames"
  local t0 first pid
  t0=$(now)
  "$BUILD_DIR/volarix-installer" -path "$B/dest/" --dvd="$B/dvd" --frame_times="$B/frames" "$@" \
    > /dev/null 2>&1 &
  pid=$!
  for _ in $(seq 1 200); do grep -q ' 0$' "$B/frames" 2>/dev/null && break; sleep 0.02; done
  kill "$pid"; wait "$pid" 2>/dev/null || true
  first=$(awk '$3 == 0 { print $1; exit }' "$B/frames")
  [ -n "$first" ] || { echo "no frame of the main screen"; exit 1; }
  awk -v a="$t0" -v b="$first" 'BEGIN {print b - a}'
  awk -v a="$t0" '{ printf "    frame of screen %3d at %6.1f ms\n", $3, ($1 - a) * 1000 }' \
    "$B/frames" | head -12 > "$B/steps"
}
times=(); plain=()
for r in $(seq 1 "$ROUNDS"); do
  times+=("$(first_frame)")
  cp "$B/steps" "$B/steps1"
  plain+=("$(first_frame --no_threaded_ogl)")
done
echo "start-up to the main screen's first frame: median $(median "${times[@]}") s over $ROUNDS runs (goal: 0.3 s)"
echo "  without GL contexts for the workers (--no_threaded_ogl): median $(median "${plain[@]}") s"
echo "  the last run's frames:"
cat "$B/steps1"
