#!/usr/bin/env bash
# Destinations in the window, with real input: a folder below a name holding
# ":" given with -path and without its final "/" is examined (on the GL
# workers) and kept with its "/"; a destination that cannot serve gives the
# alert, then the picker, and is never saved.
set -u
. "$(dirname "$0")/lib/screen.bash"
screen_setup "$0" "${1:-}"

tree="$work/v1/$PRODUCT"
for f in Airfoils/a.dat Instructions/read.txt Output/log.txt Resources/r.txt; do put "$tree/$f" "$f"; done
make_dvd "$work/dvd" "$tree"
prefs="$HOME/.volarix/Volarix Installer.prf"
saved_destination() { sed -n 's/^_dest_dir_path //p' "$prefs"; }
pick_origin() { origin_for 561 474; }

# An installation below "BACKUP:2020", named without its final "/": every
# file is signed and found in place.
inst="$work/BACKUP:2020/inst"
mkdir -p "$inst" && cp -r "$tree/." "$inst"
start_main -path "$inst" --dvd="$work/dvd"
wait_log "screen: status (46) Already installed in the selected directory!" 30
exit_normally
[ "$(saved_destination)" = "$inst/" ] || fail "destination saved as $(saved_destination)"

# A destination with a folder name no file system takes: the alert naming it,
# then the picker; Cancel keeps the saved destination, which stays saved.
bad="$work/x/$(printf 'n%.0s' $(seq 1 300))/"
rm -f "$LOG"
"$program" -path "$bad" --dvd="$work/dvd" --log_screen >"$work/out.txt" 2>&1 &
pid=$!
await_window grep -q "^screen: switch to 995$" "$LOG"
grep -qxF "I cannot install into $bad: a folder name in it is 300 bytes long, and the system takes at most 255." "$LOG" ||
  fail "the refused destination's log line"
shot "$shots/bad_destination_alert.png"
xdotool key Return
wait_log "screen: switch to 998"
grep -qxF "I cannot install Volarix into this folder!" "$LOG" || fail "the alert's record"
sleep 0.3
pick_origin && click_at 35 28
wait_log "screen: status (46) Already installed in the selected directory!" 30
exit_normally
[ "$(saved_destination)" = "$inst/" ] || fail "destination after the refusal: $(saved_destination)"
[ ! -e "$work/x" ] || fail "a folder was made for the refused destination"
echo PASS
