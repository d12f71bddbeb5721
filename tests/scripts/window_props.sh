#!/usr/bin/env bash
# The window under private X servers of three sizes: its size and the
# window-manager properties read back with xprop, the OpenGL lines and
# capability flags in the log, a capability switch, the start-up id, and the
# screen-size bookkeeping at shutdown on a screen smaller than the window.
set -u
. "$(dirname "$0")/lib/window.bash"
need_tools xvfb-run xdotool xprop xwininfo cc

if [ "${1:-}" != inner ]; then
  for case in large exact short; do
    case $case in
      large) geometry=1280x1024x24 ;;
      exact) geometry=1024x768x24 ;;
      short) geometry=1024x600x24 ;;
    esac
    in_xvfb "$geometry" bash "$0" inner "$case" || exit 1
  done
  echo PASS
  exit 0
fi

case=$2
make_scratch
work=$SCRATCH
pid=0
at_exit '[ "$pid" = 0 ] || kill "$pid" 2>/dev/null'  # kill 0 would end the whole group
export HOME="$work/home"
mkdir -p "$HOME"
cd "$work"

props_have() {  # each argument is a line that xprop must print
  local props
  props=$(xprop -id "$wid")
  for want in "$@"; do
    grep -qxF -- "$want" <<<"$props" || { echo "$props"; fail "[$case] property missing: $want"; }
  done
}
log_have() {
  for want in "$@"; do
    grep -qxF -- "$want" "$HOME/Log.txt" || fail "[$case] log line missing: $want"
  done
}

case $case in
  large)
    unset DESKTOP_STARTUP_ID
    start_installer
    props_have 'WM_NAME(STRING) = "Skydock"' \
      '_NET_WM_NAME(UTF8_STRING) = "Skydock"' \
      'WM_CLASS(STRING) = "main_window", "Volarix"' \
      $'\t\tprogram specified minimum size: 1024 by 768' \
      $'\t\tprogram specified maximum size: 1024 by 768' \
      $'\t\twindow gravity: Center' \
      '_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_NORMAL' \
      '_NET_WM_ALLOWED_ACTIONS(ATOM) = _NET_WM_ACTION_CLOSE, _NET_WM_ACTION_FULLSCREEN, _NET_WM_ACTION_MOVE' \
      '_NET_WM_STATE(ATOM) = ' \
      'WM_PROTOCOLS(ATOM): protocols  WM_DELETE_WINDOW'
    grep -q _NET_STARTUP_ID <<< "$(xprop -id "$wid")" && fail "start-up id set without DESKTOP_STARTUP_ID"
    size=$(xwininfo -id "$wid" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
    [ "$size" = 1024x768 ] || fail "window is $size"
    log_have "aniso_avail      : 1" "CPU count        : $(grep -c '^model name' /proc/cpuinfo)"
    grep -q '^OpenGL Vendor    : ' "$HOME/Log.txt" || fail "no vendor line"
    grep -Eq '^OpenGL Version   : .* \([0-9]+\)$' "$HOME/Log.txt" || fail "no version line"
    grep -q '^GLX Extensions: ' "$HOME/Log.txt" || fail "no GLX line"
    for flag in tex_clamp_avail vbo_avail glsl_avail framebuf_avail threaded_avail; do
      grep -Eq "^$flag +: [01]" "$HOME/Log.txt" || fail "no $flag line"
    done
    grep -q '^max point size   : ' "$HOME/Log.txt" || fail "no limits lines"
    # Start-up order: capabilities, then the workers, then the installer's folders.
    order=$(grep -nE '^(OpenGL Vendor|CPU count|os_dir_this_app)' "$HOME/Log.txt" | cut -d: -f2 |
      cut -c1-9 | tr '\n' ,)
    [ "$order" = "OpenGL Ve,CPU count,os_dir_th," ] || fail "start-up order: $order"
    close_installer
    ;;
  exact)
    export DESKTOP_STARTUP_ID=volarix-test-42
    start_installer --no_aniso_filtering
    props_have '_NET_WM_STATE(ATOM) = _NET_WM_STATE_FULLSCREEN' \
      '_NET_STARTUP_ID(UTF8_STRING) = "volarix-test-42"'
    log_have "aniso_avail      : 0" "max iso filtering: 1.000000" "     '--no_aniso_filtering'"
    close_installer
    ;;
  short)
    start_installer
    props_have '_NET_WM_STATE(ATOM) = _NET_WM_STATE_FULLSCREEN'  # the widths match
    close_installer
    grep -qxF "1024 vs 1024 X 600 vs 768" "$work/out.txt" || fail "no restore line at shutdown"
    ;;
esac
