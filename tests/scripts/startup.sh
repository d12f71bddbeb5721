#!/usr/bin/env bash
# Start-up as seen from the command line: help exits, the log's first lines,
# the preferences written at the end, -path and --dvd=.
set -euo pipefail
. "$(dirname "$0")/lib/window.bash"
: "${BUILD_DIR:?}"
need_tools Xvfb xdotool cc
INSTALLER="$BUILD_DIR/volarix-installer"
make_scratch
WORK=$SCRATCH
cd "$WORK"

# A DVD folder holding only its identification file.
make_id_dvd() {
  mkdir -p "$1"
  printf 'I\n900 test disc\nDVD\nVERSION Volarix 9\n' > "$1/dvd_version.txt"
}

# A full run opens the window: run_windowed runs it under a private X server
# and closes the window once start-up is over (a normal quit).

# Help requests print and exit 0 without any display.
out=$(env -u DISPLAY "$INSTALLER" --help)
expect_eq "$(head -1 <<<"$out")" "Usage: Volarix [options...]" "usage first line"
out=$(env -u DISPLAY "$INSTALLER" --cmnds=all)
expect_eq "$out" "$(printf '%-50s %s' sim/operation/none 'Do nothing at all!')" "command listing"

# A run with HOME set and --dvd= naming a copied disc.
make_id_dvd "$WORK/disc"
mkdir -p "$WORK/h"
HOME="$WORK/h" run_windowed -path /opt/sim --dvd="$WORK/disc"
log="$WORK/h/Log.txt"
expect_eq "$(head -1 "$log")" \
  "log.txt for Volarix 9.00 Beta-25 Installer 90025 compiled on Mar 19 2008 11:48:21" "first line"
# Order: processor lines, memory line, folder lines, destination, DVD search.
order=$(grep -n -E '^(processor|MemTotal|os_dir_this_app|os_dir_prefs|dest_dir_path=|After searching)' "$log" \
  | cut -d: -f2- | sed -E 's/^(processor|MemTotal|os_dir_this_app|os_dir_prefs).*/\1/' | uniq | tr '\n' '|')
expect_eq "$order" \
  "processor|MemTotal|os_dir_this_app|os_dir_prefs|dest_dir_path=/Volarix 9/|After searching, I think that dvd_path=$WORK/disc/|" \
  "start-up line order"
expect_file_has "$log" "$(printf 'os_dir_desktop\t\t=%s/h/' "$WORK")"
expect_file_has "$log" "$(printf 'os_dir_default_apps\t=%s/h/' "$WORK")"
expect_file_has "$log" "$(printf 'os_dir_temp\t\t\t=/tmp/')"
prefs="$WORK/h/.volarix/Volarix Installer.prf"
# -path without its final "/" gets one (names are appended to it directly).
grep -qx "_dest_dir_path /opt/sim/" "$prefs" || fail "-path /opt/sim was not saved as /opt/sim/"
expect_eq "$(head -2 "$prefs" | tr '\n' ' ')" "I 9002 version " "preferences header"

# The saved destination comes back; a lone -path or -PATH does not replace it.
HOME="$WORK/h" run_windowed -PATH /other
expect_file_has "$prefs" "_dest_dir_path /opt/sim/"
HOME="$WORK/h" run_windowed -path
expect_file_has "$prefs" "_dest_dir_path /opt/sim/"

# Without HOME: relative default destination, log in the working folder, no preferences.
mkdir -p "$WORK/nohome" && cd "$WORK/nohome"
(unset HOME; run_windowed)
expect_file_has Log.txt "dest_dir_path=Volarix 9/"
expect_file_has Log.txt "$(printf 'os_dir_desktop\t\t=\n')"
expect_file_has Log.txt "HOME is not set: the preferences are neither read nor written."
[ ! -e .volarix ] || fail "preferences folder made without HOME"
# --fps_test: the preferences are not written at quit.
mkdir -p "$WORK/h2"
HOME="$WORK/h2" run_windowed --fps_test=1
[ ! -e "$WORK/h2/.volarix/Volarix Installer.prf" ] || fail "preferences written under --fps_test"
echo "startup: ok"
