# Shared by the ui_*.sh and gfx_*.sh tests (sourced, not run): starting a
# diagnostic test screen, clicking in interface units of the current
# screen, waiting for log lines, and saving screenshots.
. "$(dirname "${BASH_SOURCE[0]}")/window_helpers.bash"

# Re-runs the calling script under a private 1024 x 768 X server, then (in
# the inner run) makes the temporary folder $work with a private HOME and
# the screenshot folder $shots, removed or kept as the test ends.
ui_setup() {  # the script's "$0" and "$1"
  need_tools xvfb-run xdotool cc import convert
  if [ "${2:-}" != inner ]; then
    in_xvfb 1024x768x24 bash "$1" inner
    exit $?
  fi
  work=$(mktemp -d /tmp/volarix_ui_XXXXXX)
  pid=0
  trap 'kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
  export HOME="$work/home"
  shots="$BUILD_DIR/screenshots"
  mkdir -p "$HOME" "$work/run" "$shots"
  cd "$work/run" || fail "no working folder"
}

# Starts --test_screen=$1 (more arguments follow) and waits for its window
# and its first log line; sets pid and wid.
start_screen() {
  local name=$1
  shift
  rm -f "$HOME/Log.txt"  # the waits below must not read the last run's log
  "$BUILD_DIR/volarix-installer" --test_screen="$name" "$@" >"$work/out.txt" 2>&1 &
  pid=$!
  await_window grep -qx "test screen: $name" "$HOME/Log.txt"
  sleep 0.5
}

# Waits up to 15 s for the window of $pid and for the command "$@" to
# succeed; sets wid and gives the window the keyboard focus.
await_window() {
  wid=""
  for _ in $(seq 1 150); do
    wid=$(xdotool search --name '^Skydock$' 2>/dev/null | head -1)
    [ -n "$wid" ] && "$@" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || { cat "$work/out.txt"; fail "the program ended at start-up"; }
    sleep 0.1
  done
  [ -n "$wid" ] || fail "no window appeared"
  "$@" 2>/dev/null || fail "start-up did not finish: $*"
  xdotool windowfocus --sync "$wid" 2>/dev/null
}

# The screen's panel size decides its origin in the 1024 x 768 window.
origin_for() {  # width height -> sets ox oy
  ox=$(((1024 - $1 + 1) / 2))
  oy=$(((768 - $2 + 1) / 2))
}

# Moves to interface point (x, y) of the panel set by origin_for.
point_at() {
  xdotool mousemove --window "$wid" $((ox + $1)) $((768 - oy - $2)) || fail "mousemove"
  sleep 0.15
}
click_at() {
  point_at "$1" "$2"
  xdotool click 1 || fail "click"
  sleep 0.3
}
double_click_at() {
  point_at "$1" "$2"
  xdotool click --repeat 2 --delay 60 1 || fail "double click"
  sleep 0.4
}

log_has() {  # waits up to 5 s for a whole log line
  for _ in $(seq 1 50); do
    grep -qxF "$1" "$HOME/Log.txt" && return 0
    sleep 0.1
  done
  tail -5 "$HOME/Log.txt"
  fail "log line missing: $1"
}

# Waits up to 5 s for the program to end; sets rc.
wait_end() {
  for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "the program did not end"
  wait "$pid"
  rc=$?
}

# Saves the root window as $1 (a PNG).
screenshot() {
  import -window root "$1" || fail "screenshot $1"
}

# The colour of one pixel of the last screenshot, window coordinates (y down):
# prints "r,g,b" in 0..255.
pixel_of() {
  convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:
}
