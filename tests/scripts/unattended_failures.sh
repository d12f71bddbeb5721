#!/usr/bin/env bash
# Unattended runs that must not pretend: a damaged archive, a dry run, a
# destination that cannot be created, modified files (keep, overwrite, and
# asked through a pipe), an unusable DVD, and too little free space.
source "$(dirname "$0")/lib/engine.bash"

for n in 1 2; do
  for f in a b c; do put "$T/v$n/Resources/$f.txt" "$f$n"; done
  put "$T/v$n/Resources/u/m1.txt" "m$n"
  put "$T/v$n/Resources/u/m2.txt" "n$n"
done
put "$T/v1/Resources/gone.txt" "gone"
"$MKDVD" --quiet --name="$PRODUCT" "$T/dvd" "$T/v1" "$T/v2"

# A damaged archive: exit 1, the histories before it installed, its file intact, the run ended there.
cp -a "$T/dvd" "$T/bad"
head -c 30 "$T/dvd/$PRODUCT/$PRODUCT/Resources/b.txt.zip" > "$T/bad/$PRODUCT/$PRODUCT/Resources/b.txt.zip"
fresh_dest
run_installer "$T/bad" "$T/d/inst/"
expect_status 1 "damaged archive"
[ "$(cat "$T/d/inst/Resources/a.txt")" = a2 ] || fail "history before the damaged one not installed"
[ "$(cat "$T/d/inst/Resources/b.txt")" = b1 ] || fail "damaged archive changed its file"
[ "$(cat "$T/d/inst/Resources/c.txt")" = c1 ] || fail "run went on after the failure"
grep -q "The installer cannot extract a file." "$T/out" || fail "no alert for the damaged archive"
grep -q "The installation was not completed because an error occurred." "$T/out" || fail "failure line"
grep -q "1 failed" "$T/out" || fail "summary does not count the failure"
[ -z "$(find "$T/d" -name '.vxtmp-*')" ] || fail "temporary file left"

# A dry run prints the plan and changes nothing.
fresh_dest
put "$T/d/inst/Resources/u/m1.txt" "changed by the user"
before=$(snapshot "$T/d")
run_installer "$T/dvd" "$T/d/inst/" --dry_run
expect_status 0 "dry run"
[ "$before" = "$(snapshot "$T/d")" ] || fail "dry run changed the disk"
for word in replace delete keep "Dry run:"; do grep -q "^$word" "$T/out" || { cat "$T/out"; fail "plan lacks $word"; }; done
grep -q "^keep .*Resources/u/m1.txt" "$T/out" || fail "plan does not list the kept modified file"

# Modified files: kept by default, overwritten on request, each listed.
run_installer "$T/dvd" "$T/d/inst/"
expect_status 0 "keep modified"
grep -q "Modified file, keeping: $T/d/inst/Resources/u/m1.txt" "$T/out" || fail "kept file not listed"
[ "$(cat "$T/d/inst/Resources/u/m1.txt")" = "changed by the user" ] || fail "modified file overwritten"
run_installer "$T/dvd" "$T/d/inst/" --modified=overwrite
expect_status 0 "overwrite modified"
grep -q "Modified file, replacing: $T/d/inst/Resources/u/m1.txt" "$T/out" || fail "replaced file not listed"
verify_tree "$T/dvd" "$T/d/inst/"

# --modified=ask answered through a pipe: the every-file answer covers the folder.
fresh_dest
put "$T/d/inst/Resources/u/m1.txt" "user 1"
put "$T/d/inst/Resources/u/m2.txt" "user 2"
set +e
printf '4\n' | "$INSTALLER" --unattended --dvd="$T/dvd" -path "$T/d/inst/" --modified=ask > "$T/out" 2>&1
STATUS=$?
set -e
expect_status 0 "ask"
[ "$(grep -c '^I am about to install:' "$T/out")" = 1 ] || { cat "$T/out"; fail "ask: one question expected"; }
grep -q "OVERWRITE EVERY OLD FILE IN THIS DIRECTORY" "$T/out" || fail "ask: buttons not shown"
verify_tree "$T/dvd" "$T/d/inst/"
grep -q "^File: $T/d/inst/Resources/u/m1.txt  sig_want=" "$HOME/Log.txt" || fail "ask: File: log line"
# End of input cancels.
fresh_dest
put "$T/d/inst/Resources/u/m1.txt" "user 1"
run_installer "$T/dvd" "$T/d/inst/" --modified=ask
expect_status 1 "ask cancelled"
[ "$(cat "$T/d/inst/Resources/a.txt")" = a1 ] || fail "cancelled run installed files"

# A destination that cannot be created: the folder alert, and a failed run.
put "$T/afile" "not a folder"
run_installer "$T/dvd" "$T/afile/inst/"
expect_status 1 "destination cannot be created"
grep -q "An error occurred while creating new folders" "$T/out" || fail "no folder alert"
grep -q "Error: Not a directory" "$T/out" || fail "folder alert error text"
# Every folder fails for the same reason: one alert, and a count of the rest.
expect_eq "$(grep -c "An error occurred while creating new folders" "$T/out")" 1 "folder alerts"
grep -qE "^[0-9]+ more folders could not be created either" "$T/out" || fail "no count of the other folders"

# No usable DVD or manifest: exit 2.
run_installer "$T/nowhere" "$T/d/inst/"
expect_status 2 "no DVD"
cp -a "$T/dvd" "$T/nomanifest"
printf 'I\n900 x\nSOMETHING\n' > "$T/directory.txt"
(cd "$T" && rm -f "nomanifest/$PRODUCT/directory.txt.zip" && zip -q "nomanifest/$PRODUCT/directory.txt.zip" directory.txt)
run_installer "$T/nomanifest" "$T/d/inst/"
expect_status 2 "unusable manifest"
grep -q "I need an Volarix DVD to install this from the DVD!" "$T/out" || fail "unusable manifest text"
rm "$T/nomanifest/$PRODUCT/directory.txt.zip"
run_installer "$T/nomanifest" "$T/d/inst/"
expect_status 2 "missing manifest"
grep -q "DVD scan: The installer cannot extract a file." "$T/out" || fail "missing manifest alert"

# Too little free space (a small tmpfs in a private mount namespace; root only).
if [ "$(id -u)" = 0 ] && unshare -m true 2>/dev/null; then
  head -c 3000000 /dev/urandom > "$T/v2/Resources/big.bin"
  "$MKDVD" --quiet --force --name="$PRODUCT" "$T/dvd" "$T/v1" "$T/v2"
  mkdir -p "$T/small"
  set +e
  unshare -m bash -c "mount -t tmpfs -o size=1m tmpfs '$T/small' && '$INSTALLER' --unattended --dvd='$T/dvd' -path '$T/small/inst/'" > "$T/out" 2>&1
  STATUS=$?
  set -e
  expect_status 1 "not enough space"
  grep -q "You don't have enough disk space to install this!" "$T/out" || fail "space text"
else
  echo "skipping the free-space case: needs root and unshare"
fi
echo "unattended failures: ok"
