# Shared by the window_*.sh tests (sourced, not run): starting the installer
# under the current X server, finding its window, and closing it the way a
# window manager's close button does.

fail() {
  echo "FAIL: $*"
  [ -f "${HOME:-/nonexistent}/Log.txt" ] && tail -5 "$HOME/Log.txt"
  exit 1
}

# Runs a command under a private X server of the given geometry.  The
# display number is drawn at random from a wide range and taken only when its
# lock file is free (an X server started for a number in use stops at its lock
# check, without touching the other server's socket); Xvfb writes the number
# to a pipe once it accepts connections, so the command never starts early.
# -noreset: without it the server regenerates whenever its last client leaves,
# and a program connecting during that window is refused.
in_xvfb() {
  local geometry=$1
  shift
  local dir number="" xvfb_pid tries
  dir=$(mktemp -d /tmp/vxxvfb-XXXXXX)
  for tries in 1 2 3 4 5 6 7 8 9 10; do
    local n=$((2000 + (RANDOM * 32768 + RANDOM) % 30000))
    [ -e "/tmp/.X$n-lock" ] && continue
    rm -f "$dir/displayfd" && mkfifo "$dir/displayfd"
    Xvfb ":$n" -displayfd 3 -screen 0 "$geometry" -nolisten tcp -noreset 3>"$dir/displayfd" \
      2>"$dir/xvfb.log" &
    xvfb_pid=$!
    read -r -t 30 number <"$dir/displayfd" || true
    [ -n "$number" ] && break
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  done
  if [ -z "$number" ]; then
    cat "$dir/xvfb.log" >&2
    rm -rf "$dir"
    echo "FAIL: Xvfb did not start" >&2
    return 1
  fi
  local rc=0
  DISPLAY=":$number" XAUTHORITY=/dev/null "$@" || rc=$?
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  [ $rc -ne 0 ] && [ -s "$dir/xvfb.log" ] && { echo "Xvfb said:"; cat "$dir/xvfb.log"; }
  rm -rf "$dir"
  return $rc
}

need_tools() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
  done
}

# Builds the helper that sends WM_DELETE_WINDOW to a window: $1 is the output.
build_wm_close() {
  cc -o "$1" -x c - -lX11 <<'C' || fail "cannot build the close helper"
#include <X11/Xlib.h>
#include <stdlib.h>
int main(int argc, char** argv) {
  Display* d = XOpenDisplay(NULL);
  if (!d || argc < 2) return 2;
  Window w = strtoul(argv[1], NULL, 0);
  XEvent e = {0};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = XInternAtom(d, "WM_DELETE_WINDOW", False);
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &e);
  XCloseDisplay(d);
  return 0;
}
C
}

# Starts the installer in the background with the given arguments (stdout
# and stderr to $work/out.txt); sets pid and, once start-up is over, wid.
start_installer() {
  local log="${HOME:+$HOME/}Log.txt"  # without HOME the log is in the working folder
  rm -f "$log"  # the wait below must not read the last run's log
  "$BUILD_DIR/volarix-installer" "$@" >"$work/out.txt" 2>&1 &
  pid=$!
  wid=""
  for _ in $(seq 1 150); do
    wid=$(xdotool search --name '^Skydock$' 2>/dev/null | head -1)
    [ -n "$wid" ] && grep -q "^After searching" "$log" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || { cat "$work/out.txt"; fail "the installer ended at start-up"; }
    sleep 0.1
  done
  fail "no window appeared"
}

# Closes the window through WM_DELETE_WINDOW and checks a normal exit.
close_installer() {
  [ -x "$work/wm_close" ] || build_wm_close "$work/wm_close"
  "$work/wm_close" "$wid" || fail "cannot send WM_DELETE_WINDOW"
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "the installer did not quit after the close request"
  wait "$pid"
  local rc=$?
  [ "$rc" -eq 0 ] || { cat "$work/out.txt"; fail "exit status $rc after closing the window"; }
}
