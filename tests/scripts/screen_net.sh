#!/usr/bin/env bash
# The net edition's main screen with real input, against nginx on loopback:
# a server that is down shows the failure lines in colour 69 while the
# installer moves to another server and completes; choosing a server with
# its radio button takes the downloads there.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib/screen.bash"
screen_setup "$0" "${1:-}"
. "$here/lib/nginx.bash"
[ -x "$BUILD_DIR/volarix-installer-net" ] || skip "the net edition is not built"
mkdir -p "$work/bin" && cp "$BUILD_DIR/volarix-installer-net" "$work/bin/"
program="$work/bin/volarix-installer-net"
LOG="$work/bin/Log.txt"

tree="$work/v1/$PRODUCT"
random_tree "$tree" 40 50000
"$MKDVD" --quiet --name=vx10 --product="$PRODUCT" "$work/dvd" "$tree" || fail "mkdvd"
# The refusing mirror gives the manifest but answers 500 for every archive.
start_nginx "$work/nginx" "$work/dvd" "
  server { listen 127.0.0.1:@PORT2@; root $work/dvd;
    location = /vx10/directory.txt.zip { } location / { return 500; } }"
servers() {  # servers PORT-OF-MIRROR-A: a list of mirror A, then the good mirror B
  printf 'I\n900 servers\nSERVERS\nSERVER 127.0.0.1:%s /vx10/ Mirror A\nSERVER 127.0.0.1:%s /vx10/ Mirror B\nVERSION %s\n' \
    "$1" "$PORT" "$PRODUCT" > "$work/servers.txt"
}

# Mirror A is down: the failure lines, then the manifest and the files from B.
servers "$(free_port)"
start_main -path "$work/dest/" --servers="$work/servers.txt"
wait_log "screen: L1 (69) I can NOT download the file '/vx10/directory.txt.zip'!"
wait_log "screen: L2 (69) Your internet connection may not be working, or the server could be undergoing maintainance or an upgrade right now."
wait_log "screen: L3 (69) I am trying another server now to see if I can still get you a download..."
wait_log "screen: L3 (13) Click Install to begin."
shot "$shots/net_main.png"
click_install
accept_terms
wait_log "screen: status (13) Installation Complete!" 60
wait_log "screen: switch to 995"
xdotool key Return
wait_log "screen: L1 (46) Installation Complete!" # the alert is gone: Exit can be clicked
exit_normally
same_files "$tree" "$work/dest"

# Mirror A refuses archives; mirror B chosen with its radio button before
# Install takes every download.
servers "$PORT2"
start_main -path "$work/dest2/" --servers="$work/servers.txt"
wait_log "screen: L3 (13) Click Install to begin."
click_on 1024 768 142 561
click_install
accept_terms
wait_log "screen: status (13) Installation Complete!" 60
grep -q '" 500 ' "$work/nginx/access.log" && fail "a download went to mirror A after mirror B was chosen"
wait_log "screen: switch to 995"
xdotool key Return
wait_log "screen: L1 (46) Installation Complete!" # the alert is gone: Exit can be clicked
exit_normally
same_files "$tree" "$work/dest2"
echo PASS
