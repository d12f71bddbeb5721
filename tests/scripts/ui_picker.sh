#!/usr/bin/env bash
# The folder picker with real input under a private X server: it moves into
# a sub-folder by double-click and by Return, jumps to a parent through the
# path pop-up, makes a new folder from the typed name and returns the path on
# Select; Cancel leaves the caller's buffer untouched; an alert raised while
# the picker is open returns to screen 0 and ends the picker.
set -u
. "$(dirname "$0")/lib/ui.bash"
ui_setup "$0" "${1:-}"
mkdir -p "$work/root/alpha" "$work/root/beta/inner" "$work/root/gamma"
origin_for 561 474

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

# Without a start path the picker opens at "/", whose staircase is empty.
start_screen picker
click_at 280 441  # the empty pop-up does not open, so Select still answers
click_at 510 28
log_has "test screen: picker returned 1 /"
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
