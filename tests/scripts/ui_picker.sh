#!/usr/bin/env bash
# The folder picker with real input under a private X server: it moves into
# a sub-folder by double-click and by Return, jumps to a parent through the
# path pop-up, makes a new folder from the typed name and returns the path on
# Select; Cancel leaves the caller's buffer untouched; an alert raised while
# the picker is open returns to screen 0 and ends the picker.
set -u
. "$(dirname "$0")/ui_helpers.bash"
need_tools xvfb-run xdotool cc import convert
if [ "${1:-}" != inner ]; then
  in_xvfb 1024x768x24 bash "$0" inner; exit $?
fi

work=$(mktemp -d /tmp/volarix_picker_XXXXXX)
pid=0
trap 'kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME" "$work/run" "$work/root/alpha" "$work/root/beta/inner" "$work/root/gamma"
cd "$work/run"
origin_for 561 474
mkdir -p "$BUILD_DIR/screenshots"
shots="$BUILD_DIR/screenshots"

# The list's centre row shows the middle entry (beta of alpha, beta, gamma).
start_screen picker --picker_start="$work/root/"
double_click_at 100 180
point_at 100 100  # away from the list, so that the screenshot shows no hover
screenshot "$shots/picker.png"
# beta/ holds one folder, inner, on the centre row: Return opens it.
xdotool key Return
sleep 0.4
# The pop-up's rows run upward from the current (last) component: the row
# of root is two above it.  The list is centred on x = 280.5, y = 438.
click_at 290 441
click_at 290 465
# The name field of the list takes the typing once clicked.
click_at 100 53
xdotool type --delay 40 made
sleep 0.3
click_at 430 28
[ -d "$work/root/made" ] || fail "New Folder did not make $work/root/made"
click_at 510 28
log_has "test screen: picker returned 1 $work/root/"
close_installer

start_screen picker --picker_start="$work/root/"
click_at 35 28
log_has "test screen: picker returned 0 untouched"
close_installer

# F12 raises a t_alert inside the picker's frame; Return dismisses it and
# the picker ends without an answer.
start_screen picker --picker_start="$work/root/"
xdotool key F12
log_has "test screen: F12 alert"
sleep 0.3
xdotool key Return
log_has "test screen: picker returned 0 untouched"
close_installer
echo PASS
