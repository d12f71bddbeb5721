#!/usr/bin/env bash
# A dialog screen with close boxes under a private X server: a press in a
# corner's close zone or a Return that no widget takes closes it (back to
# screen 0); a press just beside the zone does not.
set -u
. "$(dirname "$0")/lib/ui.bash"
ui_setup "$0" "${1:-}"
origin_for 600 380

start_screen dialog
screenshot "$shots/dialog.png"
click_at 40 370  # beside the top-left zone (0..25)
sleep 0.3
grep -qxF "test screen: dialog closed" "$HOME/Log.txt" && fail "a press beside the zone closed it"
click_at 590 365
log_has "test screen: dialog closed"
close_installer

start_screen dialog
click_at 10 375
log_has "test screen: dialog closed"
close_installer

start_screen dialog
xdotool key Return
log_has "test screen: dialog closed"
close_installer
echo PASS
