#!/usr/bin/env bash
# The folder picker with real input under a private X server: it moves into
# a sub-folder by double-click and by Return, jumps to a parent through the
# path pop-up, makes a new folder from the typed name and returns the path on
# Select; Cancel leaves the caller's buffer untouched; keys without a
# character type nothing; a "|" in a folder name does no harm; an alert
# raised while the picker is open returns to screen 0 and ends the picker.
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

# Keys known by their key code alone type nothing: in the list, End selects
# the last row (no type-ahead search for a character); in the name field, F5,
# keypad Enter and Insert add nothing, and keypad + types "+".
mkdir -p "$work/keys/alpha" "$work/keys/beta" "$work/keys/gamma"
start_screen picker --picker_start="$work/keys/"
click_at 100 180
xdotool key End
sleep 0.3
xdotool key Return
sleep 0.4
click_at 510 28
log_has "test screen: picker returned 1 $work/keys/gamma/"
close_installer
start_screen picker --picker_start="$work/keys/"
click_at 100 53
xdotool type --delay 40 ab
xdotool key --delay 40 F5 KP_Enter KP_Add Insert Home End
xdotool type --delay 40 c
sleep 0.3
click_at 430 28
[ -d "$work/keys/ab+c" ] || fail "New Folder made $(ls "$work/keys" | tr '\n' ' ') instead of ab+c"
[ "$(ls "$work/keys" | wc -l)" = 4 ] || fail "folders in keys/: $(ls "$work/keys")"
click_at 35 28
log_has "test screen: picker returned 0 untouched"
close_installer

# A "|" in a folder name: its path is shown and it can be entered and picked.
mkdir -p "$work/bar/pi|pe/inner"
start_screen picker --picker_start="$work/bar/pi|pe/"
xdotool key Return
sleep 0.4
click_at 510 28
log_has "test screen: picker returned 1 $work/bar/pi|pe/inner/"
grep -q "Found | char in text string!" "$HOME/Log.txt" && fail "the | raised the text list's alert"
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
