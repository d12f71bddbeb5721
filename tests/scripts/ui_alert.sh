#!/usr/bin/env bash
# Alerts drawn in the window, with real input under a private X server:
# dismissed by the OK button, by Return and by closing the window; a second
# alert raised while one is open goes to the terminal and aborts; a t_exit
# alert shows its location and aborts once dismissed.
set -u
. "$(dirname "$0")/lib/ui.bash"
ui_setup "$0" "${1:-}"
origin_for 420 250

start_screen alert
screenshot "$shots/alert.png"
click_at 210 18
log_has "test screen: alert dismissed"
grep -qxF "Something needs your attention." "$HOME/Log.txt" || fail "the alert's record is missing"
close_installer

start_screen alert
xdotool key Return
log_has "test screen: alert dismissed"
close_installer

# Closing the window answers the alert, and the program ends normally.
start_screen alert
close_installer
grep -qxF "test screen: alert dismissed" "$HOME/Log.txt" || fail "the closed alert did not return"

# The second alert takes the terminal form and ends the process.
start_screen alert
xdotool key F12
wait_end
[ "$rc" -eq 134 ] || fail "a second alert should abort (status $rc)"
grep -q "^Skydock Error:" "$work/out.txt" || fail "no terminal form"
grep -qxF "A test alert raised with F12." "$work/out.txt" || fail "the second alert's text"
grep -qxF "Sorry." "$work/out.txt" || fail "no closing line"
grep -qxF "test screen: alert dismissed" "$HOME/Log.txt" && fail "the first alert returned"

start_screen alert_exit
screenshot "$shots/alert_exit.png"
xdotool key Return
wait_end
[ "$rc" -eq 134 ] || fail "a dismissed t_exit alert should abort (status $rc)"
grep -q "^(QKutils/OOPS_cpp/test_screen line [0-9]*)$" "$HOME/Log.txt" || fail "no location"
grep -qxF "test screen: alert dismissed" "$HOME/Log.txt" && fail "t_exit returned"
echo PASS
