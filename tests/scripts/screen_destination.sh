#!/usr/bin/env bash
# Choosing the destination, with real input: the picker opened by clicking
# the destination text and by the button, the destination re-examined after
# a pick (an existing installation is kept as chosen, any other folder gets
# a product folder inside), _always_ask_dir opening the picker at start and
# -path preventing it.
set -u
. "$(dirname "$0")/lib/screen.bash"
screen_setup "$0" "${1:-}"

tree="$work/v1/$PRODUCT"
for f in Airfoils/a.dat Instructions/read.txt Output/log.txt Resources/r.txt; do put "$tree/$f" "$f"; done
make_dvd "$work/dvd" "$tree"
# Three folders: the picker's list opens with the middle one, inst, on its centre row.
root="$work/root"
mkdir -p "$root/a" "$root/z" "$root/inst"
cp -r "$tree/." "$root/inst"
prefs="$HOME/.volarix/Volarix Installer.prf"
saved_destination() { sed -n 's/^_dest_dir_path //p' "$prefs"; }
pick_origin() { origin_for 561 474; }

start_main -path "$root/" --dvd="$work/dvd"
wait_log "screen: status (46) Not Installed in the selected directory!"
# The button, then Cancel: nothing changes.
click_destination
wait_log "screen: switch to 998"
shot "$shots/main_picker.png"
pick_origin && click_at 35 28
sleep 0.5
# The destination text: Return enters inst/, Select picks it; an existing
# installation is kept as chosen and re-examined.
click_destination_text
wait_log "screen: switch to 998"
sleep 0.3
xdotool key Return
sleep 0.4
pick_origin && click_at 510 28
wait_log "screen: status (46) Already installed in the selected directory!"
# The button again: inst/ lists Airfoils, Instructions, Output, Resources;
# Return enters Output/, which is no installation: a product folder goes inside.
click_destination
sleep 0.5
xdotool key Return
sleep 0.4
pick_origin && click_at 510 28
wait_log "screen: status (46) Not Installed in the selected directory!" 10 2
exit_normally
[ "$(saved_destination)" = "$root/inst/Output/$PRODUCT/" ] || fail "destination $(saved_destination)"
[ "$(grep -c "^screen: switch to 998$" "$LOG")" = 3 ] || fail "the picker should have opened three times"

# Closing the window while the picker is open ends the program normally,
# with the destination unchanged.
start_main -path "$root/a/" --dvd="$work/dvd"
click_destination
wait_log "screen: switch to 998"
close_installer
[ "$(saved_destination)" = "$root/a/" ] || fail "destination after closing the picker"

# _always_ask_dir: the picker at start, before the DVD is identified, so a
# new folder is named "Volarix 9".
printf 'I\n9002 version\n_always_ask_dir 1\n_dest_dir_path %s\n' "$root/z/" > "$prefs"
rm -f "$LOG"
"$BUILD_DIR/volarix-installer" --dvd="$work/dvd" --log_screen >"$work/out.txt" 2>&1 &
pid=$!
await_window grep -q "^screen: switch to 998$" "$LOG"
sleep 0.3
pick_origin && click_at 510 28
wait_log "screen: status (46) Not Installed in the selected directory!"
exit_normally
[ "$(saved_destination)" = "$root/z/Volarix 9/" ] || fail "destination after the start-up pick: $(saved_destination)"

# -path first: no picker at start.
start_main -path "$root/a/" --dvd="$work/dvd"
wait_log "screen: status (46) Not Installed in the selected directory!"
grep -q "^screen: switch to 998$" "$LOG" && fail "-path should prevent the start-up picker"
exit_normally
[ "$(saved_destination)" = "$root/a/" ] || fail "destination with -path"

# -path later on the line, with the picker asked for at start: the same
# destination, no picker; SIGTERM then ends the window as Exit does.
printf 'I\n9002 version\n_always_ask_dir 1\n_dest_dir_path %s\n' "$root/z/" > "$prefs"
start_main --dvd="$work/dvd" -path "$root/inst/"
wait_log "screen: status (46) Already installed in the selected directory!"
grep -q "^screen: switch to 998$" "$LOG" && fail "a later -path should prevent the start-up picker"
kill -TERM "$pid"
wait_end
[ "$rc" -eq 0 ] || fail "exit status $rc after SIGTERM in the window"
[ "$(saved_destination)" = "$root/inst/" ] || fail "destination with a later -path: $(saved_destination)"

# SIGINT while a dialog (the start-up picker) is open ends it and the run.
rm -f "$LOG"
"$BUILD_DIR/volarix-installer" --dvd="$work/dvd" --log_screen >"$work/out.txt" 2>&1 &
pid=$!
await_window grep -q "^screen: switch to 998$" "$LOG"
kill -INT "$pid"
wait_end
[ "$rc" -eq 0 ] || fail "exit status $rc after SIGINT in the picker"
echo PASS
