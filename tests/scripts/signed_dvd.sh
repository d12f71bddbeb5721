#!/usr/bin/env bash
# Signed manifests, DVD edition, unattended: an installer built to trust the
# test key installs a DVD that mkdvd signed with it, and refuses (status 2,
# the refusal's texts, nothing installed) a DVD without a signature, one
# whose manifest was swapped after signing, one signed with another key, and
# signatures that are garbage or oversized.  The installer built without keys
# installs the unsigned DVD as before.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/engine.bash"
KEYS="$SOURCE_DIR/tests/fixtures/keys"
TRUSTING="$BUILD_DIR/volarix-installer-testkey"
[ -x "$TRUSTING" ] || skip "the test-key installer is not built"
KEYLESS=$INSTALLER

put "$T/v1/$PRODUCT/Resources/a.txt" "A1"
put "$T/v1/$PRODUCT/bin/engine" "engine 1"
put "$T/v2/$PRODUCT/Resources/a.txt" "A2"
put "$T/v2/$PRODUCT/bin/engine" "engine 2, not what the maker shipped"
mkdvd() { "$MKDVD" --quiet --name="$PRODUCT" "$@"; }
mkdvd --sign-key="$KEYS/test_maker.key" "$T/signed" "$T/v1/$PRODUCT"
mkdvd "$T/unsigned" "$T/v1/$PRODUCT"
mkdvd --sign-key="$KEYS/test_other.key" "$T/other" "$T/v1/$PRODUCT"
zip="$PRODUCT/directory.txt.zip"
[ "$(stat -c %s "$T/signed/$zip.sig")" = 64 ] || fail "the signature is not 64 bytes"
[ ! -e "$T/unsigned/$zip.sig" ] || fail "an unsigned DVD has a signature"

# variant NAME: a copy of the signed DVD to spoil.
variant() { rm -rf "$T/$1" && cp -r "$T/signed" "$T/$1"; }
# The manifest of another product tree under the maker's signature.
variant swapped
mkdvd "$T/v2dvd" "$T/v2/$PRODUCT"
cp "$T/v2dvd/$zip" "$T/swapped/$zip"
cp -r "$T/v2dvd/$PRODUCT/." "$T/swapped/$PRODUCT/"
cp "$T/signed/$zip.sig" "$T/swapped/$zip.sig"
# One bit of the archive changed.
variant flipped
printf '\x01' | dd of="$T/flipped/$zip" bs=1 seek=40 conv=notrunc status=none
cmp -s "$T/flipped/$zip" "$T/signed/$zip" && fail "the archive was not changed"
variant garbage
head -c 64 /dev/urandom > "$T/garbage/$zip.sig"
variant oversized
head -c 2000000 /dev/zero > "$T/oversized/$zip.sig"

INSTALLER=$TRUSTING
run_installer "$T/signed" "$T/ok/"
expect_status 0 "signed DVD"
verify_tree "$T/signed" "$T/ok/"
expect_file_has "$HOME/Log.txt" "The manifest's signature is valid: $T/signed/$zip"

missing="Error: The manifest has no signature, so it may not come from the maker."
invalid="Error: The manifest's signature is not valid for any key this installer trusts."
for spoiled in unsigned:"$missing" swapped:"$invalid" flipped:"$invalid" other:"$invalid" \
  garbage:"$invalid" oversized:"$invalid"; do
  name=${spoiled%%:*}
  run_installer "$T/$name" "$T/dest-$name/"
  expect_status 2 "$name DVD"
  expect_file_has "$T/out" "I will not install from a directory file that its maker did not sign!"
  expect_file_has "$T/out" "${spoiled#*:}"
  expect_file_has "$T/out" "$T/$name/$zip"
  [ ! -e "$T/dest-$name" ] || fail "$name DVD: something was installed"
done

# The installer built without keys: as before, signature or not.
INSTALLER=$KEYLESS
run_installer "$T/unsigned" "$T/keyless/"
expect_status 0 "unsigned DVD, no key built in"
verify_tree "$T/unsigned" "$T/keyless/"
grep -qF "manifest's signature" "$HOME/Log.txt" && fail "the key-less installer looked at signatures"
echo "signed DVD: ok"
