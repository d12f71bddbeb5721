# Shared by the ui_*.sh and gfx_*.sh tests (sourced, not run): starting a
# diagnostic test screen, clicking in interface units of the current
# screen, waiting for log lines, and saving screenshots.
. "$(dirname "${BASH_SOURCE[0]}")/window.bash"

# Re-runs the calling script under a private X server (1024 x 768, or the
# geometry in UI_GEOMETRY), then (in the inner run) makes the temporary
# folder $work with a private HOME and the screenshot folder $shots, removed
# or kept as the test ends.
ui_setup() {  # the script's "$0" and "$1"
  need_tools xvfb-run xdotool cc import convert
  if [ "${2:-}" != inner ]; then
    in_xvfb "${UI_GEOMETRY:-1024x768x24}" bash "$1" inner
    exit $?
  fi
  make_scratch
  work=$SCRATCH
  pid=0
  at_exit '[ "$pid" = 0 ] || kill "$pid" 2>/dev/null'  # kill 0 would end the whole group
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

# Saves the root window as $1 (a PNG).
screenshot() {
  import -window root "$1" || fail "screenshot $1"
}

# The colour of one pixel of the last screenshot, window coordinates (y down):
# prints "r,g,b" in 0..255.
pixel_of() {
  convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:
}
