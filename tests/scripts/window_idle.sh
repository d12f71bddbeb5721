#!/usr/bin/env bash
# Frames on demand, with real input: the main screen showing the offer draws
# no frame while nothing on it changes (--frame_times lists every presented
# frame), yet a click is answered and the screen comes back drawn after the
# dialog it opened; waiting for a DVD, the search repeats every second
# without writing its log lines again, and a DVD that appears is found.
set -u
. "$(dirname "$0")/lib/screen.bash"
screen_setup "$0" "${1:-}"

tree="$work/v1/$PRODUCT"
random_tree "$tree" 5 1000
make_dvd "$work/dvd" "$tree"

frames_in() { wc -l < "$1" 2>/dev/null || echo 0; }
# frames_reach FILE COUNT: FILE lists at least COUNT frames.
frames_reach() { [ "$(frames_in "$1")" -ge "$2" ]; }

# The offer, idle: the pointer rests on the background, and once the frames
# that its move brought are drawn, a few seconds pass without a frame.  A
# change of the free space shown may bring one; the loop of old drew 40 a
# second.
start_main -path "$work/dest/" --dvd="$work/dvd" --frame_times="$work/frames"
wait_log "screen: L3 (13) Click Install to begin."
wait_log "screen: Install enabled"
point_at 500 400
sleep 1
before=$(frames_in "$work/frames")
sleep 4
idle=$(($(frames_in "$work/frames") - before))
[ "$idle" -le 4 ] || fail "$idle frames in 4 s of an idle main screen"

# A click is answered: Install opens the terms; declined, the main screen is
# drawn again (its Install button green on the screen) and goes quiet.
click_install
wait_log "screen: switch to 1"
decline_terms
wait_log "screen: switch to 0"
point_at 500 400
shot "$shots/idle_after_terms.png"
[ "$(install_tint "$shots/idle_after_terms.png")" = green ] ||
  fail "the main screen was not drawn again after the terms"
exit_normally

# Waiting for a DVD: a search a second, each in the frame its tick brings;
# three of them write the folder's lines once.
mkdir -p "$work/later"
start_main -path "$work/dest2/" --dvd="$work/later" --frame_times="$work/frames2"
wait_log "screen: L1 (46) Please insert an Volarix 9 DVD to begin."
n=$(frames_in "$work/frames2")
wait_until 60 frames_reach "$work/frames2" $((n + 3)) || fail "no frames while waiting for a DVD"
copies=$(grep -cxF "check_dvd 1! check_path=$work/later/" "$LOG")
[ "$copies" = 1 ] || fail "the DVD search logged its folder $copies times"
# The DVD arrives, its identification file last: the next search finds it.
mv "$work/dvd/$PRODUCT" "$work/later/"
mv "$work/dvd/dvd_version.txt" "$work/later/"
wait_log "screen: L3 (13) Click Install to begin."
exit_normally
echo PASS
