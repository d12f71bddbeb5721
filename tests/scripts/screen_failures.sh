#!/usr/bin/env bash
# The main screen when things go wrong, with real input: a damaged archive
# (the alert, the three error lines in colour 69), a damaged manifest
# archive (the alert, the DVD refused), a destination that is
# already complete (Install drawn red and refused), too little free space
# (the not-enough-space line in colour 1, Install refused) and Exit pressed
# during an installation.
set -u
. "$(dirname "$0")/lib/screen.bash"
screen_setup "$0" "${1:-}"

tree="$work/v1/$PRODUCT"
random_tree "$tree" 200 100000
make_dvd "$work/dvd" "$tree"

# A damaged archive: one member's bytes changed, so its check fails.
cp -r "$work/dvd" "$work/bad"
archive=$(find "$work/bad/$PRODUCT" -name 'f7.bin.zip')
printf 'XXXXXXXX' | dd of="$archive" bs=1 seek=5000 conv=notrunc status=none
start_main -path "$work/dmg/" --dvd="$work/bad"
wait_log "screen: Install enabled"
click_install
accept_terms
wait_log "screen: switch to 995" 30
xdotool key Return
wait_log "screen: L1 (69) The installation was not completed because an error occurred."
wait_log "screen: L2 (69) Volarix is not fully installed or updated and may not run correctly."
wait_log "screen: L3 (69) Contact Customer Support for help with this problem."
grep -qxF "The installer cannot extract a file." "$LOG" || fail "the extraction alert's record"
shot "$shots/main_failed.png"
[ "$(text_hue "$shots/main_failed.png" 140 698 500 34)" = red ] || fail "error lines not drawn red"
exit_normally
[ ! -e "$work/dmg/Resources/d2/f7.bin" ] || fail "the damaged member was left in place"

# A DVD whose manifest archive is damaged: the alert, then the offer ends
# with the DVD refused; the program goes on and ends normally.
cp -r "$work/dvd" "$work/badmanifest"
printf 'not a zip' > "$work/badmanifest/$PRODUCT/directory.txt.zip"
start_main -path "$work/bm/" --dvd="$work/badmanifest"
wait_log "screen: switch to 995" 30
xdotool key Return
wait_log "screen: status (1) I need an Volarix DVD to install this from the DVD!"
grep -qxF "DVD scan: The installer cannot extract a file." "$LOG" || fail "the manifest alert's record"
grep -qxF "screen: Install enabled" "$LOG" && fail "Install was offered from a damaged manifest"
exit_normally

# Exit or SIGTERM during an installation: the program ends at once, with
# part of the files and nothing half-written.  The window installs as fast as
# the terminal (both cores expand ahead), so the program is stopped the
# moment its first file lands and the click or the signal is sent meanwhile:
# the click waits on the X connection and the signal stays pending, and
# either is the first thing the program sees when it goes on.
big="$work/big/$PRODUCT"
random_tree "$big" 300 1000000
make_dvd "$work/bigdvd" "$big"

# first_file_landed DEST: whether an installed file is in DEST, or the
# program has ended.
first_file_landed() {
  [ -n "$(find "$1/Resources" -name 'f*.bin' -print -quit 2>/dev/null)" ] || ! kill -0 "$pid" 2>/dev/null
}

# stop_mid_install DEST ACTION...: installs the big DVD into a fresh DEST
# and does ACTION once its first file lands, until that stops the
# installation part way (a busy machine may let it end first; five tries);
# sets n to the files installed.
stop_mid_install() {
  local dest=$1 try
  shift
  for try in 1 2 3 4 5; do
    rm -rf "$dest"
    start_main -path "$dest" --dvd="$work/bigdvd"
    wait_log "screen: Install enabled"
    click_install
    accept_terms
    local end=$((SECONDS + 300))
    until first_file_landed "$dest"; do
      [ "$SECONDS" -lt "$end" ] || fail "no file was installed into $dest"
    done
    kill -STOP "$pid"
    "$@"
    kill -CONT "$pid"
    wait_end
    n=$(find "$dest/Resources" -type f | wc -l)
    [ "$n" -ge 300 ] || return 0
  done
  fail "$* never stopped the installation part way (five tries)"
}

stop_mid_install "$work/part/" click_exit
[ "$rc" -eq 0 ] || fail "exit status $rc after Exit during the installation"
[ -z "$(find "$work/part" -name '.vxtmp-*')" ] || fail "Exit left a half-written file"
grep -q "^_dest_dir_path $work/part/$" "$HOME/.volarix/Volarix Installer.prf" || fail "preferences not written"

send_term() { kill -TERM "$pid"; }
stop_mid_install "$work/sig/" send_term
[ "$rc" -eq 0 ] || fail "exit status $rc after SIGTERM during the installation"
[ -z "$(find "$work/sig" -name '.vxtmp-*')" ] || fail "SIGTERM left a half-written file"
[ -z "$(find /tmp -maxdepth 1 -name "volarix-$pid-*")" ] || fail "SIGTERM left the private temporary folder"

# A complete destination: nothing to install, Install red and refused.
mkdir -p "$work/full" && cp -r "$tree/." "$work/full"
start_main -path "$work/full/" --dvd="$work/dvd"
wait_log "screen: status (46) Already installed in the selected directory!"
wait_log "screen: L1 (46) Volarix is already installed at this location."
install_refused "$shots/main_installed.png"

# Too little free space: the destination on a 1 MB file system of a private
# mount namespace (root only).
if [ "$(id -u)" = 0 ] && unshare -m true 2>/dev/null; then
  mkdir -p "$work/small"
  launch=(unshare -m sh -c 'mount -t tmpfs -o size=1m tmpfs "$0" && exec "$@"' "$work/small")
  start_main -path "$work/small/inst/" --dvd="$work/dvd"
  launch=()
  wait_log "screen: L3 (1) You don't have enough disk space to install this!"
  grep -q "^screen: L2 (46) You have [01]\.[0-9] Meg of drive space available for the selected directory\.$" \
    "$LOG" || fail "no free-space line"
  install_refused "$shots/main_no_space.png"
  [ "$(text_hue "$shots/main_no_space.png" 140 718 400 14)" = red ] || fail "L3 not drawn red"
else
  echo "skipping the free-space case: needs root and unshare"
fi
echo PASS
