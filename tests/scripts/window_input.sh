#!/usr/bin/env bash
# The real program under a private X server: key presses and a mouse click
# sent with xdotool reach the input state (seen through --log_input), the
# idle loop's processor use is measured, and closing the window through the
# window-manager protocol ends the program normally (status 0, preferences
# written, the thread system's last line in the log).
set -u
. "$(dirname "$0")/lib/window.bash"
need_tools xvfb-run xdotool cc
if [ "${1:-}" != inner ]; then
  in_xvfb 1280x1024x24 bash "$0" inner; exit $?
fi

make_scratch
work=$SCRATCH
pid=0
at_exit '[ "$pid" = 0 ] || kill "$pid" 2>/dev/null'  # kill 0 would end the whole group
export HOME="$work/home"
mkdir -p "$HOME" "$work/run"
cd "$work/run"
start_installer -path "$work/dest/" --log_input

xdotool windowfocus --sync "$wid" || fail "cannot focus the window"
xdotool mousemove --window "$wid" 300 200 || fail "mousemove"
sleep 0.2
xdotool key a
log_has "input: key code 65 char 97 flags 8"
xdotool key shift+a
log_has "input: key code 65 char 65 flags 9"
xdotool key ctrl+a
log_has "input: key code 65 char 0 flags 12"
xdotool key Left
log_has "input: key code 37 char 28 flags 8"
xdotool key Escape
log_has "input: key code 27 char 27 flags 8"
xdotool key bracketleft
log_has "input: key code 0 char 91 flags 8"
xdotool key KP_Enter
log_has "input: key code 188 char 0 flags 8"  # keypad Enter types no character
xdotool key Caps_Lock Caps_Lock Return
log_has "input: key code 13 char 13 flags 8"
grep -q "char 229 " "$HOME/Log.txt" && fail "Caps Lock reached the input state"
xdotool click 1
log_has "input: mouse press 1 at 300 568"
xdotool mousemove --window "$wid" 1000 10 click 3
log_has "input: mouse press 3 at 1000 758"

# Idle processor use of the paced loop, from the process's own counters.
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
t0=$(ticks); s0=$(date +%s.%N)
sleep "${IDLE_SECONDS:-3}"
t1=$(ticks); s1=$(date +%s.%N)
awk -v a="$t0" -v b="$t1" -v s="$s0" -v e="$s1" -v hz="$hz" \
  'BEGIN { printf "idle CPU: %.1f%% of one core over %.1f s\n", 100 * (b - a) / hz / (e - s), e - s }'

close_installer
grep -q "^_dest_dir_path $work/dest/\$" "$HOME/.volarix/Volarix Installer.prf" ||
  fail "preferences not written at the close"
[ "$(tail -1 "$HOME/Log.txt")" = "Clean exit from threads." ] || fail "the log does not end cleanly"
echo "PASS"
