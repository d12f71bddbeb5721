#!/usr/bin/env bash
# The demo's sample: make_sample.sh builds a DVD and an older installation
# with one file the user changed; the unattended update brings every other
# file to the manifest's signature, deletes what the new version dropped,
# keeps the changed file untouched and lists it.
source "$(dirname "$0")/lib/engine.bash"
PRODUCT="Volarix 9"
BUILD_DIR="$BUILD_DIR" "${SOURCE_DIR:?}/tools/sample/make_sample.sh" "$T/sample" > "$T/made" ||
  { cat "$T/made"; fail "make_sample.sh"; }
dvd=$(sed -n 's/^DVD: //p' "$T/made")
dest=$(sed -n 's/^Destination: //p' "$T/made")
modified=$(sed -n 's/^Modified: //p' "$T/made")
[ "$dvd" = "$T/sample/DVD" ] && [ "$dest" = "$T/sample/$PRODUCT/" ] && [ -f "$modified" ] ||
  { cat "$T/made"; fail "locations printed by make_sample.sh"; }
for d in Airfoils Instructions Output Resources; do
  [ -d "$dest$d" ] || fail "the older installation lacks $d/"
done
[ ! -e "$dest/Volarix.exe" ] || fail "the older installation holds another system's files"
user_md5=$(md5sum < "$modified")

run_installer "$dvd" "$dest"
expect_status 0 "update of the sample"
grep -qxF "Modified file, keeping: $modified" "$T/out" || { cat "$T/out"; fail "the changed file is not listed"; }
# The sample really is an update: files replaced and added, files deleted, one kept.
grep -Eq "^Summary: [1-9][0-9]* files installed, [1-9][0-9]* deleted, 1 kept, 0 failed" "$T/out" ||
  { cat "$T/out"; fail "summary"; }
[ "$(md5sum < "$modified")" = "$user_md5" ] || fail "the changed file was touched"
# The progress counts what is installed: the kept file is not in its total.
grep -q "^100.0% .* 0 s left$" "$T/out" || { cat "$T/out"; fail "the progress did not end at 100 %"; }

# The manifest's current entries as "platform signature<TAB>path below the destination".
unzip -p "$dvd/$PRODUCT/directory.txt.zip" directory.txt | tr -d '\r' | awk '
  $1 == "DIR" { dir = substr($0, 5); sub(/^[^\/]*\//, "", dir); next }
  $1 == "FILE" { name = $0; for (i = 1; i <= 7; i++) sub(/^[^ ]+ /, "", name); cur[dir name] = $3 " " $7 }
  END { for (p in cur) print cur[p] "\t" p }' > "$T/entries"
: > "$T/checklist"
while IFS=$'\t' read -r entry path; do
  read -r platform sig <<< "$entry"
  case "$platform $sig" in
    [036]\ GONE | [1245]\ *) [ ! -e "$dest$path" ] || fail "$dest$path should not be there" ;;
    *) [ "$dest$path" = "$modified" ] || printf '%s  %s\n' "$sig" "$dest$path" >> "$T/checklist" ;;
  esac
done < "$T/entries"
[ "$(wc -l < "$T/checklist")" -gt 200 ] || fail "too few files in the manifest"
md5sum -c --quiet "$T/checklist" > "$T/md5_out" 2>&1 || { head "$T/md5_out"; fail "files differ from the manifest"; }
[ ! -e "${dest}Aircraft/Trainer 150" ] || fail "the dropped aircraft's folders are left"
echo "sample update: ok"
