# The installer's window under a private X server (sourced, not run):
# starting the server, starting the installer and finding its window, waiting
# for its log lines and its end, and closing it the way a window manager's
# close button does.  Every wait is on the real condition, with a bound that
# only a broken run reaches.
. "$(dirname "${BASH_SOURCE[0]}")/common.bash"

# On a failure, the last lines of the program's log.
fail_context() {
  local log=${LOG:-${HOME:-/nonexistent}/Log.txt}
  [ -f "$log" ] && { echo "--- last lines of $log"; tail -5 "$log"; }
  return 0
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
    read -r -t 120 number <"$dir/displayfd" || true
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

# window_up COMMAND...: whether the program's window exists (its id in wid)
# and COMMAND succeeds; the test fails when the program $pid has ended.
window_up() {
  wid=$(xdotool search --name '^Skydock$' 2>/dev/null | head -1 || true)
  [ -n "$wid" ] && "$@" 2>/dev/null && return 0
  kill -0 "$pid" 2>/dev/null || { cat "$work/out.txt"; fail "the program ended at start-up"; }
  return 1
}

# await_window COMMAND...: waits for the window of $pid and for COMMAND to
# succeed; sets wid and gives the window the keyboard focus.
await_window() {
  wid=""
  wait_until 180 window_up "$@" || {
    [ -n "$wid" ] || fail "no window appeared"
    fail "start-up did not finish: $*"
  }
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
}

# Starts the installer in the background with the given arguments (stdout
# and stderr to $work/out.txt); sets pid and, once start-up is over, wid.
start_installer() {
  local log="${HOME:+$HOME/}Log.txt" # without HOME the log is in the working folder
  rm -f "$log"                       # the wait below must not read the last run's log
  "$BUILD_DIR/volarix-installer" "$@" >"$work/out.txt" 2>&1 &
  pid=$!
  await_window grep -q "^After searching" "$log"
}

# process_ended: whether $pid has ended.
process_ended() { ! kill -0 "$pid" 2>/dev/null; }

# Waits for the program to end; sets rc.
wait_end() {
  wait_until 120 process_ended || fail "the program did not end"
  rc=0
  wait "$pid" || rc=$?
}

# Closes the window through WM_DELETE_WINDOW and checks a normal exit.
close_installer() {
  [ -x "$work/wm_close" ] || build_wm_close "$work/wm_close"
  "$work/wm_close" "$wid" || fail "cannot send WM_DELETE_WINDOW"
  wait_until 120 process_ended || fail "the installer did not quit after the close request"
  local rc=0
  wait "$pid" || rc=$?
  [ "$rc" -eq 0 ] || { cat "$work/out.txt"; fail "exit status $rc after closing the window"; }
}

# has_line FILE LINE: FILE holds LINE as a whole line.
has_line() { grep -qxF -- "$2" "$1" 2>/dev/null; }

# log_has LINE: waits for a whole line in the log ($LOG, else $HOME/Log.txt).
log_has() {
  wait_until 120 has_line "${LOG:-$HOME/Log.txt}" "$1" || fail "log line missing: $1"
}

# run_windowed ARGS...: the installer with ARGS under its own X server,
# closed as a window manager does once its start-up is over; the status is
# the program's.
run_windowed() {
  in_xvfb 1280x1024x24 bash "$(dirname "${BASH_SOURCE[0]}")/window_run.bash" \
    "$BUILD_DIR/volarix-installer" "$@" >/dev/null
}
