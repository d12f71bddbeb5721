#!/usr/bin/env bash
# The installation record, unattended: an unchanged installation is examined
# without reading its files, a change that puts the size and times back is
# still found (as damaged, and reinstalled), --verify=full reads everything,
# and a hostile record changes nothing.
source "$(dirname "$0")/lib/engine.bash"

for n in 1 2; do
  for f in $(seq 1 20); do put "$T/v$n/Resources/d$((f % 4))/f$f.txt" "version $n file $f"; done
done
"$MKDVD" --quiet --name="$PRODUCT" "$T/dvd" "$T/v1" "$T/v2"
examined() {  # READ TAKEN: the last run's examination line
  grep -q "^Examination: $1 files read, $2 taken from the installation record$" "$HOME/Log.txt" ||
    { grep "^Examination" "$HOME/Log.txt"; fail "examination: wanted $1 read, $2 taken"; }
}

run_installer "$T/dvd" "$T/d/"
expect_status 0 "install"
[ -f "$T/d/.volarix-record" ] || fail "no record"
# Files as recent as the record are read once more; a run after that takes
# every file from the record.
sleep 1.2
run_installer "$T/dvd" "$T/d/"
expect_status 0 "second run"
run_installer "$T/dvd" "$T/d/"
expect_status 0 "third run"
examined 0 20

# New content of the same size with both times put back is found (its
# status-change time moved) and, being no edit, reinstalled.
f="$T/d/Resources/d1/f1.txt"
cp -p "$f" "$T/saved"
printf 'VERSION 2 FILE 1' > "$f"
touch -r "$T/saved" "$f"
run_installer "$T/dvd" "$T/d/"
expect_status 0 "changed file"
examined 1 19
[ "$(cat "$f")" = "version 2 file 1" ] || { cat "$T/out"; fail "the damaged file was not reinstalled"; }

# --verify=full reads every file, whatever the record says.
run_installer "$T/dvd" "$T/d/" --verify=full
expect_status 0 "verify"
examined 20 0

# A hostile record (garbage, or a file's entry claiming another file's
# signature) changes nothing: the changed file is still found.
printf 'VERSION 2 FILE 1' > "$f"  # an edit: its modification time moves
for record in "garbage" "forged"; do
  if [ "$record" = garbage ]; then
    head -c 3000 /dev/urandom > "$T/d/.volarix-record"
  else
    sed -i "s|^\(FILE [0-9 ]*\) [0-9a-f]\{32\} Resources/d1/f1.txt$|\1 $(printf 'version 2 file 1' | md5sum | cut -c1-32) Resources/d1/f1.txt|" "$T/d/.volarix-record"
    printf 'VERSION 2 FILE 2' > "$f"  # and its status-change time moves again
  fi
  run_installer "$T/dvd" "$T/d/"
  expect_status 0 "record $record"
  grep -q "Modified file, keeping: $f" "$T/out" || { cat "$T/out"; fail "record $record: the changed file was not found"; }
done

# A dry run writes no record.
rm -rf "$T/e" && mkdir -p "$T/e" && cp -a "$T/v1/." "$T/e/"
run_installer "$T/dvd" "$T/e/" --dry_run
[ ! -e "$T/e/.volarix-record" ] || fail "a dry run wrote a record"
echo "unattended_record: ok"
