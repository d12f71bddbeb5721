#!/usr/bin/env bash
# Signed manifests, net edition, against nginx on loopback: the net installer
# built to trust the test key fetches "directory.txt.zip.sig" beside the
# manifest and installs from a signed server; a manifest swapped after
# signing, one signed with another key and a garbage signature are refused
# (status 2, the refusal's texts, nothing installed); a server without the
# signature, or with one far too large, counts as a failed download (another
# server is tried, and with none left the run gives up).  The net installer
# built without keys installs from an unsigned server and never asks for a
# signature.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/engine.bash"
source "$here/lib/nginx.bash"
KEYS="$SOURCE_DIR/tests/fixtures/keys"
TRUSTING="$BUILD_DIR/volarix-installer-net-testkey"
KEYLESS="$BUILD_DIR/volarix-installer-net"
[ -x "$TRUSTING" ] && [ -x "$KEYLESS" ] || skip "net editions not built"

put "$T/v1/$PRODUCT/Resources/a text.txt" "A1"
put "$T/v1/$PRODUCT/bin/engine" "engine 1"
put "$T/v2/$PRODUCT/bin/engine" "engine 2, not what the maker shipped"
mkdvd() { "$MKDVD" --quiet --name="$PRODUCT" "$@"; }
mkdvd --sign-key="$KEYS/test_maker.key" "$T/dvd" "$T/v1/$PRODUCT"
mkdvd --sign-key="$KEYS/test_other.key" "$T/other" "$T/v1/$PRODUCT"
mkdvd "$T/v2dvd" "$T/v2/$PRODUCT"

# One base path per server variant below the web root: the archives of the
# signed DVD, each with its own manifest and signature.
www="$T/www"
variant() {  # variant NAME ZIP [SIG]
  mkdir -p "$www/$1"
  cp -r "$T/dvd/$PRODUCT/$PRODUCT" "$www/$1/"
  cp "$2" "$www/$1/directory.txt.zip"
  [ -z "${3:-}" ] || cp "$3" "$www/$1/directory.txt.zip.sig"
}
zip="$T/dvd/$PRODUCT/directory.txt.zip"
variant signed "$zip" "$zip.sig"
variant nosig "$zip"
variant swapped "$T/v2dvd/$PRODUCT/directory.txt.zip" "$zip.sig"
variant other "$T/other/$PRODUCT/directory.txt.zip" "$T/other/$PRODUCT/directory.txt.zip.sig"
head -c 64 /dev/urandom > "$T/garbage.sig"
variant garbage "$zip" "$T/garbage.sig"
head -c 1000000 /dev/zero > "$T/oversized.sig"
variant oversized "$zip" "$T/oversized.sig"
start_nginx "$T/nginx" "$www"

run_net() {  # run_net PROGRAM BASE DEST
  printf 'I\n900 servers\nSERVERS\nSERVER 127.0.0.1:%s /%s/ Test\nVERSION %s\n' \
    "$PORT" "$2" "$PRODUCT" > "$T/servers.txt"
  set +e
  "$1" --unattended --servers="$T/servers.txt" -path "$3" > "$T/out" 2>&1 < /dev/null
  STATUS=$?
  set -e
}

run_net "$TRUSTING" signed "$T/ok/"
expect_status 0 "signed server"
verify_tree "$T/dvd" "$T/ok/"
grep -q '"GET /signed/directory.txt.zip.sig HTTP/1.1" 200' "$T/nginx/access.log" ||
  fail "the signature was not fetched"

invalid="Error: The manifest's signature is not valid for any key this installer trusts."
for name in swapped other garbage; do
  run_net "$TRUSTING" "$name" "$T/dest-$name/"
  expect_status 2 "$name server"
  expect_file_has "$T/out" "I will not install from a directory file that its maker did not sign!"
  expect_file_has "$T/out" "$invalid"
  [ ! -e "$T/dest-$name" ] || fail "$name server: something was installed"
done

# No signature, or one far too large to be one: the download fails.
for name in nosig oversized; do
  run_net "$TRUSTING" "$name" "$T/dest-$name/"
  expect_status 2 "$name server"
  expect_file_has "$T/out" "I can NOT download the file '/$name/directory.txt.zip.sig'!"
  [ ! -e "$T/dest-$name" ] || fail "$name server: something was installed"
done

: > "$T/nginx/access.log"
run_net "$KEYLESS" nosig "$T/keyless/"
expect_status 0 "unsigned server, no key built in"
verify_tree "$T/dvd" "$T/keyless/"
grep -qF ".sig HTTP" "$T/nginx/access.log" && fail "the key-less installer asked for a signature"
echo "signed net: ok"
