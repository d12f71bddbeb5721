#!/usr/bin/env bash
# Hostile DVDs, unattended: archives that hold another file than their entry's,
# links that lead out, a version name that would move the installation, a
# destination that is not an installation or is the home folder however it is
# spelled, manifests that cannot be used; and what a destination holds: a file
# the user made unreadable, a missing file of 0 KB.  Each row: nothing outside the
# destination changes, nothing is left half-written, a clear message, the status.
source "$(dirname "$0")/lib/engine.bash"

put "$T/outside/target.txt" "outside, never to change"
for n in 1 2; do
  put "$T/v$n/Resources/a.txt" "a$n"
  put "$T/v$n/Resources/b.txt" "b$n"
  put "$T/v$n/Resources/prefs.txt" "p$n"
  put "$T/v$n/Resources/z.txt" "z$n"
done
outside_before=$(snapshot "$T/outside")
expect_outside_intact() {
  [ "$outside_before" = "$(snapshot "$T/outside")" ] || fail "$1: the outside folder changed"
  [ -z "$(find "$T/d" -name '.vxtmp-*')" ] || fail "$1: temporary file left"
}
expect_refused() {  # LABEL: the run failed, said so, and b.txt kept its old content
  expect_status 1 "$1"
  grep -q "The installer cannot extract a file." "$T/out" || { cat "$T/out"; fail "$1: no alert"; }
  grep -q "Installation Complete!" "$T/out" && fail "$1: reported complete"
  [ "$(cat "$T/d/inst/Resources/b.txt")" = b1 ] && [ ! -L "$T/d/inst/Resources/b.txt" ] ||
    fail "$1: b.txt was replaced"
  expect_outside_intact "$1"
}

# An archive holding another product file (with b.txt's content, so its MD5
# matches): the user's changed prefs.txt is kept, and b.txt is not "installed".
"$MKDVD" --quiet --name="$PRODUCT" "$T/dvd" "$T/v1" "$T/v2"
mkdir -p "$T/x" && printf 'b2' > "$T/x/prefs.txt"
(cd "$T/x" && zip -q -X prefs.zip prefs.txt)
cp -a "$T/dvd" "$T/swap"
cp "$T/x/prefs.zip" "$T/swap/$PRODUCT/$PRODUCT/Resources/b.txt.zip"
fresh_dest
put "$T/d/inst/Resources/prefs.txt" "the user's prefs"
run_installer "$T/swap" "$T/d/inst/"
expect_refused "member of another name"
[ "$(cat "$T/d/inst/Resources/prefs.txt")" = "the user's prefs" ] || fail "the user's prefs.txt was overwritten"
grep -q "does not hold the one file it should" "$T/out" || fail "swap: reason not shown"

# Links that lead out of the destination, absolute or by "..".
for target in "$T/outside/target.txt" "../../outside/target.txt" "../../../outside/target.txt"; do
  rm -rf "$T/v3" "$T/dvdl" && cp -a "$T/v2" "$T/v3"
  rm "$T/v3/Resources/b.txt" && ln -s "$target" "$T/v3/Resources/b.txt"
  (cd "$T/v3/Resources" && [ -f b.txt ]) || continue  # mkdvd signs links through their target
  "$MKDVD" --quiet --name="$PRODUCT" "$T/dvdl" "$T/v1" "$T/v3"
  fresh_dest
  run_installer "$T/dvdl" "$T/d/inst/"
  expect_refused "link to $target"
  grep -q "link that leads outside the installation" "$T/out" || fail "link: reason not shown"
done

# A link inside whose target comes later in the list and changes in the same
# update: it waits for its target, then takes its place.
rm -rf "$T/v3" "$T/dvdl" && cp -a "$T/v2" "$T/v3"
rm "$T/v3/Resources/a.txt" && ln -s z.txt "$T/v3/Resources/a.txt"
"$MKDVD" --quiet --name="$PRODUCT" "$T/dvdl" "$T/v1" "$T/v3"
fresh_dest
run_installer "$T/dvdl" "$T/d/inst/"
expect_status 0 "link inside"
[ "$(readlink "$T/d/inst/Resources/a.txt")" = z.txt ] || fail "link inside not installed"
verify_tree "$T/dvdl" "$T/d/inst/"
expect_outside_intact "link inside"

# A product file the user made unreadable is there all the same: it counts as
# changed and is kept, never replaced as if it were missing.  Root reads every
# file, so as root the run is made as nobody.
as_user=()
[ "$(id -u)" != 0 ] || ! command -v setpriv >/dev/null ||
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
if [ "$(id -u)" != 0 ] || [ ${#as_user[@]} -gt 0 ]; then
  fresh_dest
  put "$T/d/inst/Resources/b.txt" "the user's, unreadable" && chmod 000 "$T/d/inst/Resources/b.txt"
  mkdir -p "$T/uhome"
  [ ${#as_user[@]} -eq 0 ] || { chmod 755 "$T" && chown -R 65534 "$T/d" "$T/uhome"; }
  set +e
  HOME="$T/uhome" "${as_user[@]}" "$INSTALLER" --unattended --dvd="$T/dvd" -path "$T/d/inst/" \
    > "$T/out" 2>&1 < /dev/null
  STATUS=$?
  set -e
  expect_status 0 "an unreadable file"
  grep -qxF "Modified file, keeping: $T/d/inst/Resources/b.txt" "$T/out" || { cat "$T/out"; fail "the unreadable file is not kept"; }
  chmod 600 "$T/d/inst/Resources/b.txt"
  expect_eq "$(cat "$T/d/inst/Resources/b.txt")" "the user's, unreadable" "the unreadable file"
  expect_eq "$(cat "$T/d/inst/Resources/a.txt")" a2 "the other files"
  expect_outside_intact "an unreadable file"
else
  echo "skipping the unreadable-file case: root without setpriv"
fi

# A missing file of 0 KB is missing all the same: planned and installed,
# never "Already installed".
mkdir -p "$T/v0/Resources" && put "$T/v0/Resources/a.txt" a && : > "$T/v0/Resources/empty.txt"
"$MKDVD" --quiet --name="$PRODUCT" "$T/dvd0" "$T/v0"
run_installer "$T/dvd0" "$T/e0/"
expect_status 0 "install with an empty file"
rm "$T/e0/Resources/empty.txt"
run_installer "$T/dvd0" "$T/e0/" --dry_run
grep -qE "^install +0.0 Meg  $T/e0/Resources/empty.txt$" "$T/out" || { cat "$T/out"; fail "the empty file is not planned"; }
run_installer "$T/dvd0" "$T/e0/"
expect_status 0 "an empty file missing"
grep -q "Installation Complete!" "$T/out" && [ -f "$T/e0/Resources/empty.txt" ] || { cat "$T/out"; fail "the empty file was not installed"; }

# A version name that is not one plain folder name never moves the
# installation; nor is a folder that is not an installation ever renamed.
mkdir -p "$T/v1/bin" "$T/v2/bin" && put "$T/v1/bin/tool" t1 && put "$T/v2/bin/tool" t2
"$MKDVD" --quiet --name="$PRODUCT" --platform=3:bin/* "$T/dvdp" "$T/v1" "$T/v2"
for name in "../moved" ".hidden" "a/b"; do
  rm -rf "$T/dvdr" && mkdir -p "$T/dvdr/disc"
  mkdir -p "$T/dvdr/disc/$(dirname "$name")"
  cp -a "$T/dvdp/$PRODUCT" "$T/dvdr/disc/$name"
  printf 'I\n900 Volarix DVD identification\nDVD\nVERSION %s\n' "$name" > "$T/dvdr/disc/dvd_version.txt"
  fresh_dest
  mkdir -p "$T/d/inst/"{Airfoils,Instructions,Output}
  run_installer "$T/dvdr/disc" "$T/d/inst/"
  expect_status 0 "version name $name"
  [ -d "$T/d/inst/Resources" ] || fail "version name $name: the installation moved"
  [ "$(ls -A "$T/d")" = inst ] || fail "version name $name: a new folder beside the installation"
  grep -q "The installation folder keeps its name: $T/d/inst/" "$HOME/Log.txt" || fail "$name: not logged"
done
rm -rf "$T/mine" && mkdir -p "$T/mine" && put "$T/mine/notes.txt" "mine"
run_installer "$T/dvdp" "$T/mine/"
expect_status 0 "a folder that is not an installation"
[ "$(cat "$T/mine/notes.txt")" = mine ] || fail "the user's folder was renamed"
run_installer "$T/dvdp" "$HOME"  # no final "/": the home folder itself
[ -d "$HOME" ] && [ -f "$HOME/Log.txt" ] || fail "the home folder was renamed"
# A home folder that holds an installation, named with "." or "..": the same
# folder, never renamed.
h="$T/h/home"
for spelled in "$T/h/./home/" "$h/../home/" "$h//"; do
  rm -rf "$T/h" && mkdir -p "$h/"{Airfoils,Instructions,Output,Resources}
  HOME="$h" run_installer "$T/dvdp" "$spelled"
  expect_status 0 "home spelled $spelled"
  [ "$(ls "$T/h")" = home ] && [ -f "$h/Resources/a.txt" ] || { ls "$T/h"; fail "home spelled $spelled was renamed"; }
done
# A real installation is renamed, and the run names the new folder.
fresh_dest
mkdir -p "$T/d/inst/"{Airfoils,Instructions,Output}
run_installer "$T/dvdp" "$T/d/inst/"
expect_status 0 "rename"
[ -d "$T/d/$PRODUCT/Resources" ] || fail "installation not renamed"
grep -q "$T/d/$PRODUCT/" "$T/out" || { cat "$T/out"; fail "the new folder is not named"; }
expect_outside_intact "rename"
# Manifests that cannot be used: a path without a file name, an archive
# without the manifest.  The DVD is refused (status 2), never the program ended.
mkdir -p "$T/m" && printf 'other' > "$T/m/other.txt"
printf 'I\n900 x\nINSTALLER\nDIR %s/Resources/\nFILE 0 0 0 1 1 GONE x/\n' "$PRODUCT" > "$T/m/directory.txt"
for member in directory.txt other.txt; do
  rm -rf "$T/dvdm" && cp -a "$T/dvd" "$T/dvdm" && rm "$T/dvdm/$PRODUCT/directory.txt.zip"
  (cd "$T/m" && zip -q -X "$T/dvdm/$PRODUCT/directory.txt.zip" "$member")
  fresh_dest
  run_installer "$T/dvdm" "$T/d/inst/"
  expect_status 2 "a manifest archive holding $member"
  grep -qE "found a path that has no file!|a directory file that does not exist!" "$T/out" ||
    { cat "$T/out"; fail "$member: no alert"; }
  [ "$(cat "$T/d/inst/Resources/b.txt")" = b1 ] || fail "$member: the destination changed"
done
echo "unattended_hostile: all rows passed"
