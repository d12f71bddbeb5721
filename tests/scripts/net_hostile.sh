#!/usr/bin/env bash
# Hostile servers for the net edition, against nginx on loopback: an archive
# that holds another product file than its entry's, and an archive far larger
# than the manifest says.  Each row: nothing outside the destination changes,
# the file keeps its old content, no temporary file is left, the status.
# Then what an earlier run (or someone between user and server) can leave in
# the download folder, with an honest server: each row installs all the same.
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
cp -a "$T/dvd" "$T/srv/swap" && cp -a "$T/dvd" "$T/srv/big" && cp -a "$T/dvd" "$T/srv/good"
printf 'b2' > "$T/x/prefs.txt" && (cd "$T/x" && zip -q -X prefs.zip prefs.txt)
cp "$T/x/prefs.zip" "$T/srv/swap/$archive"
head -c 1000000 /dev/urandom > "$T/x/b.txt" && rm -f "$T/x/b.zip" && (cd "$T/x" && zip -q -X -0 b.zip b.txt)
cp "$T/x/b.zip" "$T/srv/big/$archive"
start_nginx "$T/nginx" "$T/srv"

run_net() {  # run_net BASE [PLANT]: installs from the server's /BASE/vx10/ into a copy of version 1
  rm -rf "$T/d" && mkdir -p "$T/d" && cp -a "$T/v1/$PRODUCT" "$T/d/inst"
  put "$T/d/inst/Resources/prefs.txt" "the user's prefs"
  if [ -n "${2:-}" ]; then mkdir -p "$T/d/inst/.volarix-download" && "$2"; fi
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

# The download folder's names for b.txt's archive: FNV-1a (64 bits) of the
# entry's path, a line feed and its MD5, as the installer makes them.
download_name() {
  local text=$1 h=1469598103934665603 i c
  for ((i = 0; i < ${#text}; i++)); do
    printf -v c '%d' "'${text:i:1}"
    h=$(((h ^ c) * 1099511628211))
  done
  printf '%016x.zip' "$h"
}
b_md5=$(md5sum < "$T/v2/$PRODUCT/Resources/b.txt")
n="$T/d/inst/.volarix-download/$(download_name "$PRODUCT/Resources/b.txt"$'\n'"${b_md5:0:32}")"
good_zip="$T/srv/good/$archive"
etag=$(curl -sI "http://127.0.0.1:$PORT/good/${archive// /%20}" | tr -d '\r' | sed -n 's/^ETag: //p')
[ -n "$etag" ] || fail "nginx sent no ETag"
# A partial file one byte past the archive's end, with the server's validator
# (a run stopped just before its commit, or bytes that never belonged to it):
# the server answers 416 and the next try starts over.
past_end() { { cat "$good_zip"; printf x; } > "$n.part" && printf '%s' "$etag" > "$n.tag"; }
# A partial file longer than the manifest allows is not continued at all.
too_long() { head -c 100000 /dev/zero > "$n.part" && printf '%s' "$etag" > "$n.tag"; }
# What this program never makes there: links out, a FIFO, a folder.
link_part() { ln -s "$T/outside/keep.txt" "$n.part" && printf '%s' "$etag" > "$n.tag"; }
link_archive() { ln -s "$T/outside/keep.txt" "$n"; }
fifo_part() { mkfifo "$n.part" && printf '%s' "$etag" > "$n.tag"; }
folder_archive() { mkdir "$n"; }
for plant in past_end too_long link_part link_archive fifo_part folder_archive; do
  before=$(grep -c ' 416 ' "$T/nginx/access.log" || true)
  run_net good "$plant"
  expect_status 0 "$plant"
  [ "$(cat "$T/d/inst/Resources/b.txt")" = b2 ] || fail "$plant: b.txt not installed"
  [ "$(cat "$T/d/inst/Resources/prefs.txt")" = "the user's prefs" ] || fail "$plant: the user's file changed"
  [ "$outside_before" = "$(snapshot "$T/outside")" ] || fail "$plant: the outside folder changed"
  [ ! -e "$T/d/inst/.volarix-download" ] || fail "$plant: the download folder is left"
  after=$(grep -c ' 416 ' "$T/nginx/access.log" || true)
  case $plant in
    past_end) [ "$after" = $((before + 1)) ] || fail "past_end: the partial file was not asked for" ;;
    *) [ "$after" = "$before" ] || fail "$plant: a range was asked for" ;;
  esac
done
echo "net_hostile: all rows passed"
