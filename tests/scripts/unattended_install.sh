#!/usr/bin/env bash
# Unattended installs end to end: a fresh install, a second run that writes
# nothing, updates from each older version (replacements, deletions, emptied
# folders, the rename), and the action lines of the log.
source "$(dirname "$0")/lib/engine.bash"

mkv() {  # mkv N: the product tree of version N
  local v="$T/v$1"
  put "$v/Resources/a.txt" "A$1"
  put "$v/Resources/same.txt" "same in every version"
  put "$v/bin/tool" "T$1"
  chmod 755 "$v/bin/tool"
  if [ "$1" -lt 3 ]; then
    put "$v/Resources/old/x.txt" "X"
    put "$v/Resources/old/deeper/y.txt" "Y"
  fi
  mkdir -p "$v/Global Scenery/+40"
  head -c 200000 /dev/zero | tr '\0' "$1" > "$v/Global Scenery/+40/g.dat"
  [ "$1" -ge 2 ] && head -c 200000 /dev/zero | tr '\0' 'z' > "$v/Global Scenery/+40/g.dat"
  return 0
}
for n in 1 2 3; do mkv $n; done
"$MKDVD" --quiet --name="$PRODUCT" "$T/dvd" "$T/v1" "$T/v2" "$T/v3"
"$MKDVD" --quiet --name="$PRODUCT" --platform=3:bin/* "$T/dvdp" "$T/v1" "$T/v2" "$T/v3"
"$MKDVD" --quiet --name="$PRODUCT" "$T/dvd" "$T/v3" 2>/dev/null && fail "mkdvd overwrote a DVD"

# Fresh install: every file verified; no platform files, so no rename.
run_installer "$T/dvd" "$T/fresh/" --pref:_log_actions=1
expect_status 0 "fresh install"
verify_tree "$T/dvd" "$T/fresh/"
[ -d "$T/fresh/Output/FMS plans" ] || fail "fixed folders not made"
[ "$(stat -c %a "$T/fresh/bin/tool")" = 755 ] || fail "mode of bin/tool not kept"
grep -q "Installation Complete!" "$T/out" || fail "no completion line"
grep -q "Summary: 4 files installed, 0 deleted, 0 kept, 0 failed" "$T/out" || { cat "$T/out"; fail "summary"; }
[ "$(grep -c '^EXPANDING file ' "$HOME/Log.txt")" = 4 ] || fail "EXPANDING lines"
grep -q "^EXPANDING file $T/fresh/Resources/a.txt, with result=0.$" "$HOME/Log.txt" || fail "EXPANDING line text"
grep -q "^_log_actions 1" "$HOME/.volarix/Volarix Installer.prf" || fail "preferences not written"

# On a terminal the progress line is rewritten in place; in a pipe it is plain lines.
if command -v script > /dev/null; then
  rm -rf "$T/tty"
  script -qec "'$INSTALLER' --unattended --dvd='$T/dvd' -path '$T/tty/'" /dev/null > "$T/tty_out" < /dev/null
  grep -q $'\r100.0% 0.2 Meg of 0.2 Meg' "$T/tty_out" || { cat -A "$T/tty_out"; fail "no in-place progress line on a terminal"; }
fi
grep -q $'\r' "$T/out" && fail "carriage returns in piped output"
grep -q "^100.0% 0.2 Meg of 0.2 Meg, .*/s, 0 s left$" "$T/out" || { cat "$T/out"; fail "plain progress line"; }

# A second run writes no product file and succeeds (only the installer's own
# record may be brought up to date).
[ -f "$T/fresh/.volarix-record" ] || fail "no installation record after the install"
product_files() { snapshot "$1" | grep -v '^\./\.volarix-record '; }
before=$(product_files "$T/fresh")
run_installer "$T/dvd" "$T/fresh/" --pref:_log_actions=0
expect_status 0 "second run"
grep -q "Already installed in the selected directory!" "$T/out" || fail "second run wording"
[ "$before" = "$(product_files "$T/fresh")" ] || fail "second run changed the destination"

# A destination that is complete but for a file the product dropped (a run
# stopped after its last installation): the deletion is finished.
cp -a "$T/fresh" "$T/owed"
mkdir -p "$T/owed/Resources/old" && cp "$T/v1/Resources/old/x.txt" "$T/owed/Resources/old/"
run_installer "$T/dvd" "$T/owed/"
expect_status 0 "owed deletion"
[ ! -e "$T/owed/Resources/old" ] || fail "owed deletion not finished"
verify_tree "$T/dvd" "$T/owed/"
grep -q "^Usage: mkdvd" <<< "$("$MKDVD" --help)" || fail "mkdvd --help"

# Updates from each older version, with platform files: the destination takes the version's name.
for old in 1 2; do
  rm -rf "$T/u$old" "$T/$PRODUCT"
  mkdir -p "$T/u$old"
  cp -a "$T/v$old" "$T/u$old/inst"
  mkdir -p "$T/u$old/inst/"{Airfoils,Instructions,Output}  # an installation, so it may be renamed
  run_installer "$T/dvdp" "$T/u$old/inst/" --pref:_log_actions=1
  expect_status 0 "update from v$old"
  [ ! -e "$T/u$old/inst" ] && [ -d "$T/u$old/$PRODUCT" ] || fail "v$old: destination not renamed"
  verify_tree "$T/dvdp" "$T/u$old/$PRODUCT/"
  [ ! -e "$T/u$old/$PRODUCT/Resources/old" ] || fail "v$old: emptied folders left"
  grep -q "Modified file" "$T/out" && fail "v$old: a known older file was taken as modified"
  deep=$(grep -n "cleanup: DELETING  file $T/u$old/inst/Resources/old/deeper/, with result=0." "$HOME/Log.txt" | cut -d: -f1)
  top=$(grep -n "cleanup: DELETING  file $T/u$old/inst/Resources/old/, with result=0." "$HOME/Log.txt" | cut -d: -f1)
  [ -n "$deep" ] && [ -n "$top" ] && [ "$deep" -lt "$top" ] || fail "v$old: clean-up not bottom-up"
  grep -q "cleanup: DELETING  file $T/u$old/inst/, " "$HOME/Log.txt" && fail "v$old: root cleaned up"
  grep -q "now we want to nuke a file: DELETING  file $T/u$old/inst/Resources/old/x.txt, with result=0." "$HOME/Log.txt" || fail "v$old: deletion line"
done

# With the rename setting off the folder keeps its name.
rm -rf "$T/r0"; mkdir -p "$T/r0"; cp -a "$T/v2" "$T/r0/inst"
run_installer "$T/dvdp" "$T/r0/inst/" --pref:_rename_folder=0
expect_status 0 "update with _rename_folder 0"
[ -d "$T/r0/inst" ] && [ ! -e "$T/r0/$PRODUCT" ] || fail "renamed despite _rename_folder 0"
verify_tree "$T/dvdp" "$T/r0/inst/"

# The private temporary folder is gone after the run (checked on an empty /tmp
# of a private mount namespace, so that other runs cannot interfere; root only).
if [ "$(id -u)" = 0 ] && [ -d /mnt ] && unshare -m true 2>/dev/null; then
  cp "$INSTALLER" "$T/installer"  # the build folder may itself be below /tmp
  left=$(unshare -m bash -c "mount --bind '$T' /mnt && mount -t tmpfs tmpfs /tmp &&
    /mnt/installer --unattended --dvd=/mnt/dvd -path /mnt/ns/ > /mnt/ns_out 2>&1; ls -A /tmp")
  grep -q "Installation Complete!" "$T/ns_out" || { cat "$T/ns_out"; fail "run in a private /tmp"; }
  [ -z "$left" ] || fail "left in /tmp: $left"
fi
echo "unattended install: ok"
