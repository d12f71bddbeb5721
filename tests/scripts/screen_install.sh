#!/usr/bin/env bash
# The main screen end to end with real input: looking for a DVD, then a fresh
# install (Install, the terms accepted, progress and a finite time left when it
# shows, "Installation Complete!", the end-of-DVD alert dismissed with Return),
# a second installation into another folder in the same run, Exit; then a
# missing empty file offered and installed.
set -u
. "$(dirname "$0")/lib/screen.bash"
screen_setup "$0" "${1:-}"

# A product of a few hundred files, so that the install spans many frames.
tree="$work/v1/$PRODUCT"
random_tree "$tree" 300 80000
put "$tree/Global Scenery/+40+010/tile.dsf" "scenery"
put "$tree/Resources/empty.txt" ""
make_dvd "$work/dvd" "$tree"

# No DVD anywhere: the looking texts, Install not enabled.
start_main -path "$work/dest/"
wait_log "screen: status (46) I am looking for an Volarix DVD now..."
wait_log "screen: L1 (46) Please insert an Volarix 9 DVD to begin."
install_refused "$shots/main_no_dvd.png"

# A fresh install.
start_main -path "$work/dest/" --dvd="$work/dvd"
wait_log "screen: status (46) Not Installed in the selected directory!"
wait_log "screen: L1 (46) You are about to install 24.0 Meg of files to get $PRODUCT."
wait_log "screen: L3 (13) Click Install to begin."
wait_log "screen: Install enabled"
shot "$shots/main_offer.png"
[ "$(install_tint "$shots/main_offer.png")" = green ] || fail "Install should be drawn green"
[ "$(text_hue "$shots/main_offer.png" 140 718 300 14)" = green ] || fail "L3 not drawn green"
[ "$(text_hue "$shots/main_offer.png" 150 140 400 16)" = neutral ] || fail "status not drawn neutral"
click_install
wait_log "screen: switch to 1"
shot "$shots/terms.png"
accept_terms
wait_log "screen: status (46) I am installing this now..." 10
progress_line="^screen: L2 (46)  *[0-9.]*% done with the DVD install, having installed "
for _ in $(seq 1 100); do grep -q "$progress_line" "$LOG" && break; sleep 0.05; done
shot "$shots/main_installing.png"
grep -q "$progress_line" "$LOG" || fail "no progress line"
wait_log "screen: status (13) Installation Complete!" 60
# The time left shows only after a few seconds of work, which a fast machine
# may not need: when it shows, it is a finite figure.
grep "^screen: L3 (46) About" "$LOG" |
  grep -qv "^screen: L3 (46) About [0-9]* [a-z]* left in the install, installing at [0-9]* kilobytes/second\.$" &&
  fail "a time left that is not a finite number"
wait_log "screen: switch to 995"
shot "$shots/main_complete_alert.png"
xdotool key Return
wait_log "screen: L1 (46) Installation Complete!"
grep -qxF "OK I have now installed this DVD!" "$LOG" || fail "the end-of-DVD alert's record"
shot "$shots/main_complete.png"
[ "$(text_hue "$shots/main_complete.png" 150 140 400 16)" = green ] || fail "status not drawn green"

# A second installation in the same run, into a new folder: the parent of
# dest/ picked through the path pop-up (its row is one above the current
# one), which gets a product folder inside.  Once it starts, the status
# follows the new installation instead of still announcing the first one's end.
click_destination
wait_log "screen: switch to 998"
sleep 0.3
origin_for 561 474
click_at 290 441
click_at 290 453
click_at 510 28
wait_log "screen: L3 (13) Click Install to begin." 10 2
click_install
wait_log "screen: status (46) I am installing this now..." 10 2
wait_log "screen: status (13) Installation Complete!" 60 2
exit_normally
same_files "$work/v1/$PRODUCT" "$work/dest"
same_files "$work/v1/$PRODUCT" "$work/$PRODUCT"
[ -d "$work/dest/Output/FMS plans" ] || fail "the fixed folders were not made"
grep -q "^_dest_dir_path $work/$PRODUCT/$" "$HOME/.volarix/Volarix Installer.prf" || fail "preferences"
[ "$(grep -c "^screen: switch to 995$" "$LOG")" = 1 ] || fail "the end-of-DVD alert is one-time"

# A missing file of 0 KB is work too, though it adds nothing to the total.
rm "$work/dest/Resources/empty.txt"
start_main -path "$work/dest/" --dvd="$work/dvd"
wait_log "screen: status (46) Not Installed in the selected directory!"
wait_log "screen: Install enabled"
click_install
accept_terms
wait_log "screen: status (13) Installation Complete!" 60
[ -f "$work/dest/Resources/empty.txt" ] || fail "the empty file was not installed"
wait_log "screen: switch to 995"
xdotool key Return
wait_log "screen: L1 (46) Installation Complete!"
exit_normally
echo PASS
