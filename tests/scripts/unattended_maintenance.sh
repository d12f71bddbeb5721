#!/usr/bin/env bash
# The maintenance commands end to end: --verify names every file that is not
# current (and --json says the same as JSON lines), --repair restores the
# missing and damaged files and keeps the user's edit, --uninstall removes
# what is still as installed, keeps the edit, never follows a link planted in
# the destination and needs no DVD; --dry_run shows each first.
source "$(dirname "$0")/lib/engine.bash"

for n in 1 2; do
  put "$T/v$n/Resources/a/one.txt" "one, version $n"
  put "$T/v$n/Resources/a/two.txt" "two, version $n"
  put "$T/v$n/Resources/b/c/three.txt" "three, version $n"
  put "$T/v$n/Resources/keep/edit.txt" "edit, version $n"
done
put "$T/v1/Resources/old.txt" "used by version 1 only"
"$MKDVD" --quiet --name="$PRODUCT" "$T/dvd" "$T/v1" "$T/v2"
D="$T/d/"

# run_split ARGS...: the unattended program on the DVD and $D, its standard
# output and error apart.
run_split() {
  set +e
  "$INSTALLER" --unattended --dvd="$T/dvd" -path "$D" "$@" > "$T/stdout" 2> "$T/stderr" < /dev/null
  STATUS=$?
  set -e
  cat "$T/stdout" "$T/stderr" > "$T/out"
}
expect_line() {  # LINE: stdout holds exactly this line
  grep -qxF -- "$1" "$T/stdout" || { cat "$T/out"; fail "no line [$1]"; }
}
expect_no() {  # RE: no stdout line matches
  ! grep -qE -- "$1" "$T/stdout" || { cat "$T/out"; fail "[$1] should not appear"; }
}
# Every stdout line is one flat JSON object of strings, numbers and booleans.
expect_json_lines() {
  local value='("([^"\\]|\\.)*"|-?[0-9]+|true|false)'
  local re="^\\{\"[a-z_]+\":$value(,\"[a-z_]+\":$value)*\\}$"
  [ -s "$T/stdout" ] || fail "no JSON lines"
  ! grep -vqE -- "$re" "$T/stdout" || { cat "$T/stdout"; fail "stdout holds other than JSON lines"; }
}

# An installation whose record trusts every file (files as recent as the
# record are read once more, so a second run a moment later rewrites it).
run_split
expect_status 0 "install"
sleep 1.2
run_split
expect_status 0 "second run"

# damaged: same size, new content, modification time put back; changed: an
# edit; missing; older: version 1 put back; unused: a file version 2 dropped.
cp -p "$D/Resources/a/one.txt" "$T/saved"
printf 'ONE, VERSION 2' > "$D/Resources/a/one.txt"
touch -r "$T/saved" "$D/Resources/a/one.txt"
printf 'my own edit' > "$D/Resources/keep/edit.txt"
rm "$D/Resources/b/c/three.txt"
printf 'two, version 1' > "$D/Resources/a/two.txt"
printf 'used by version 1 only' > "$D/Resources/old.txt"

before=$(snapshot "$D")
run_split --verify
expect_status 1 "verify"
expect_line "damaged   ${D}Resources/a/one.txt"
expect_line "changed   ${D}Resources/keep/edit.txt"
expect_line "missing   ${D}Resources/b/c/three.txt"
expect_line "older     ${D}Resources/a/two.txt"
expect_line "unused    ${D}Resources/old.txt"
expect_line "Verified 5 files in $D: 0 current, 1 missing, 1 older, 1 changed, 1 damaged, 1 unused."
run_split --verify --json
expect_status 1 "verify --json"
expect_json_lines
expect_line "{\"state\":\"damaged\",\"path\":\"${D}Resources/a/one.txt\"}"
grep -q '"summary":"verify".*"checked":5,"current":0,"missing":1' "$T/stdout" || fail "JSON summary"
run_split --dry_run --json
expect_status 0 "dry run --json"
expect_json_lines
grep -qxE "\{\"action\":\"damaged\",\"path\":\"${D}Resources/a/one.txt\",\"kb\":[0-9]+\}" "$T/stdout" ||
  fail "no damaged action in the JSON plan"
expect_line "{\"action\":\"keep\",\"path\":\"${D}Resources/keep/edit.txt\"}"
run_split --repair --dry_run
expect_status 0 "repair --dry_run"
expect_no "two.txt|old.txt"
expect_line "$(printf "%-8s %10s  %s" damaged "0.0 Meg" "${D}Resources/a/one.txt")"
expect_file_has "$T/stdout" "Left for a normal run: 1 older versions to replace, 1 unused files to delete."
[ "$(snapshot "$D")" = "$before" ] || fail "verify or a dry run changed the destination"

run_split --repair
expect_status 0 "repair"
expect_eq "$(cat "$D/Resources/a/one.txt")" "one, version 2" "damaged file"
expect_eq "$(cat "$D/Resources/b/c/three.txt")" "three, version 2" "missing file"
expect_eq "$(cat "$D/Resources/keep/edit.txt")" "my own edit" "the edit"
expect_eq "$(cat "$D/Resources/a/two.txt")" "two, version 1" "older file (a normal run's)"
[ -f "$D/Resources/old.txt" ] || fail "repair deleted an unused file"
# The edit stays "changed", so the installation is still not all current.
run_split --verify
expect_status 1 "verify after repair"
expect_no "^(damaged|missing) "
expect_line "changed   ${D}Resources/keep/edit.txt"

# Links planted in the destination: a recorded folder replaced by a link to
# an outside copy of it, and a recorded file replaced by a link to an
# outside file.  Neither outside file may go.
mv "$D/Resources/b" "$T/outside_b"
ln -s "$T/outside_b" "$D/Resources/b"
printf 'two, version 1' > "$T/outside_two"
rm "$D/Resources/a/two.txt"
ln -s "$T/outside_two" "$D/Resources/a/two.txt"
# The edit's record line forged to claim the installed content, with the
# edited file's own stamp: the content is what counts, and the edit stays.
f="$D/Resources/keep/edit.txt"
forged="FILE $(stat -c '%s %.9Y %.9Z %d %i' "$f" | tr -d .) $(printf 'edit, version 2' | md5sum | cut -c1-32) product Resources/keep/edit.txt"
sed -i -e "s|^FILE .* Resources/keep/edit.txt$|$forged|" -e 's|^WRITTEN .*|WRITTEN 9000000000000000000|' "$D/.volarix-record"
expect_file_has "$D/.volarix-record" "$forged"
before=$(snapshot "$D")
run_split --uninstall --dry_run
expect_status 0 "uninstall --dry_run"
expect_line "remove    ${D}Resources/a/one.txt"
expect_line "keep      ${D}Resources/keep/edit.txt (changed)"
expect_line "keep      ${D}Resources/b/c/three.txt (behind a link)"
run_split --uninstall --dry_run --json
expect_status 0 "uninstall --dry_run --json"
expect_json_lines
expect_line "{\"action\":\"keep\",\"path\":\"${D}Resources/keep/edit.txt\",\"reason\":\"changed\"}"
[ "$(snapshot "$D")" = "$before" ] || fail "uninstall --dry_run changed the destination"

run_split --uninstall --dvd="$T/nowhere"
expect_status 0 "uninstall"
expect_line "kept      ${D}Resources/keep/edit.txt (changed)"
expect_file_has "$T/stdout" "Uninstalled from $D: 3 files removed, 2 kept (changed by you), 7 folders removed."
expect_eq "$(cd "$D" && find . | sort | tr '\n' ' ')" \
  ". ./Resources ./Resources/b ./Resources/keep ./Resources/keep/edit.txt " "what is left"
[ -f "$T/outside_b/c/three.txt" ] && [ -f "$T/outside_two" ] || fail "a link was followed"
run_split --uninstall
expect_status 1 "a second uninstall"
expect_file_has "$T/stderr" "Nothing is recorded as installed in $D"

# A complete uninstallation without any DVD, also of the net edition without
# servers: the installer's leftovers go too, then the destination itself.
for prog in "$INSTALLER" "$BUILD_DIR/volarix-installer-net"; do
  [ -x "$prog" ] || continue
  rm -rf "$D"
  run_split
  expect_status 0 "install for $prog"
  put "$D/.volarix-download/partial.zip" "part"
  put "$D/Resources/a/.vxtmp-Ab12Cd" "left by a killed run"
  extra=--dvd="$T/none"
  [ "$prog" = "$INSTALLER" ] || extra=--servers="$T/none"
  set +e
  "$prog" --unattended -path "$D" --uninstall "$extra" > "$T/stdout" 2> "$T/stderr" < /dev/null
  STATUS=$?
  set -e
  RUN_OUT="$T/stderr" expect_status 0 "uninstall by $prog"
  [ ! -e "$D" ] || { find "$D"; fail "$prog left the destination"; }
  expect_file_has "$T/stdout" "the folder itself too"
done
echo "unattended_maintenance: ok"
