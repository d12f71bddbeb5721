#!/usr/bin/env bash
# Signed manifests in the window, with real input: the installer built to
# trust the test key shows the refusal of an unsigned DVD in an alert, then
# the main screen asks for a DVD and Install never appears; nothing is
# installed.  A signed DVD is offered as usual.
set -u
. "$(dirname "$0")/lib/screen.bash"
screen_setup "$0" "${1:-}"
program="$BUILD_DIR/volarix-installer-testkey"
[ -x "$program" ] || skip "the test-key installer is not built"

tree="$work/v1/$PRODUCT"
random_tree "$tree" 5 1000
make_dvd "$work/unsigned" "$tree"
"$MKDVD" --quiet --name="$PRODUCT" --sign-key="$SOURCE_DIR/tests/fixtures/keys/test_maker.key" \
  "$work/signed" "$tree" || fail "mkdvd --sign-key"

start_main -path "$work/dest/" --dvd="$work/unsigned"
wait_log "screen: switch to 995" 10
shot "$shots/signed_refused.png"
xdotool key Return
wait_log "screen: status (1) I need an Volarix DVD to install this from the DVD!"
grep -qxF "I will not install from a directory file that its maker did not sign!" "$LOG" ||
  fail "the refusal's alert is not in the log"
grep -qxF "screen: Install enabled" "$LOG" && fail "Install was offered for an unsigned DVD"
exit_normally
[ ! -e "$work/dest" ] || fail "something was installed from the unsigned DVD"

start_main -path "$work/dest/" --dvd="$work/signed"
wait_log "screen: Install enabled"
exit_normally
echo "signed screen: ok"
