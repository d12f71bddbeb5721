#!/usr/bin/env bash
# Hostile servers for the net edition, against nginx on loopback: an archive
# that holds another product file than its entry's, and an archive far larger
# than the manifest says.  Each row: nothing outside the destination changes,
# the file keeps its old content, no temporary file is left, the status.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/engine.bash"
source "$here/lib/nginx.bash"
NET="$BUILD_DIR/volarix-installer-net"
[ -x "$NET" ] || skip "net edition not built"
need_tools zip

for n in 1 2; do
  put "$T/v$n/$PRODUCT/Resources/b.txt" "b$n"
  put "$T/v$n/$PRODUCT/Resources/prefs.txt" "p$n"
done
put "$T/outside/keep.txt" "outside"
outside_before=$(snapshot "$T/outside")
"$MKDVD" --quiet --name=vx10 --product="$PRODUCT" "$T/dvd" "$T/v1/$PRODUCT" "$T/v2/$PRODUCT"
archive="vx10/$PRODUCT/Resources/b.txt.zip"

# /swap/: b.txt's archive holds prefs.txt (with b.txt's new content).
# /big/: b.txt's archive is a megabyte, where the manifest says one kilobyte.
mkdir -p "$T/srv" "$T/x"
cp -a "$T/dvd" "$T/srv/swap" && cp -a "$T/dvd" "$T/srv/big"
printf 'b2' > "$T/x/prefs.txt" && (cd "$T/x" && zip -q -X prefs.zip prefs.txt)
cp "$T/x/prefs.zip" "$T/srv/swap/$archive"
head -c 1000000 /dev/urandom > "$T/x/b.txt" && rm -f "$T/x/b.zip" && (cd "$T/x" && zip -q -X -0 b.zip b.txt)
cp "$T/x/b.zip" "$T/srv/big/$archive"
start_nginx "$T/nginx" "$T/srv"

run_net() {  # run_net BASE: installs from the server's /BASE/vx10/ into a copy of version 1
  rm -rf "$T/d" && mkdir -p "$T/d" && cp -a "$T/v1/$PRODUCT" "$T/d/inst"
  put "$T/d/inst/Resources/prefs.txt" "the user's prefs"
  printf 'I\n900 servers\nSERVERS\nSERVER 127.0.0.1:%s /%s/vx10/ Test\nVERSION %s\n' \
    "$PORT" "$1" "$PRODUCT" > "$T/servers.txt"
  set +e
  "$NET" --unattended --servers="$T/servers.txt" -path "$T/d/inst/" > "$T/out" 2>&1 < /dev/null
  STATUS=$?
  set -e
}
expect_kept() {  # LABEL
  [ "$(cat "$T/d/inst/Resources/b.txt")" = b1 ] || fail "$1: b.txt was replaced"
  [ "$(cat "$T/d/inst/Resources/prefs.txt")" = "the user's prefs" ] || fail "$1: the user's file changed"
  [ "$outside_before" = "$(snapshot "$T/outside")" ] || fail "$1: the outside folder changed"
  [ -z "$(find "$T/d" -name '.vxtmp-*')" ] || fail "$1: temporary file left"
  grep -q "Installation Complete!" "$T/out" && fail "$1: reported complete"
  return 0
}

run_net swap
expect_status 1 "member of another name"
expect_kept "member of another name"
grep -q "does not hold the one file it should" "$T/out" || { cat "$T/out"; fail "swap: reason not shown"; }

run_net big
[ "$STATUS" != 0 ] || { cat "$T/out"; fail "oversized archive: status 0"; }
expect_kept "oversized archive"
grep -q "GET /big/vx10/" "$T/nginx/access.log" || fail "oversized archive: never requested"
echo "net_hostile: all rows passed"
