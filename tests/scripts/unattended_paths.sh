#!/usr/bin/env bash
# Unattended runs whose input once hung or crashed the installer: legal
# destinations that the mapped reader refuses (":" or "\" in a folder name,
# file paths past 499 bytes; examination signs them on the worker pool), a
# destination without its final "/" (given with -path or saved), destinations
# that cannot serve (an answer and status 2, never a crash), a manifest path
# of very many folders, and FIFOs where a file is read (on the DVD, in the
# destination, as the preferences).
# Every run is bounded by a time-out, so that a hang fails instead of waiting.
source "$(dirname "$0")/lib/engine.bash"

for n in 1 2; do
  for f in a b c; do put "$T/v$n/Resources/$f.txt" "$f$n"; done
  put "$T/v$n/Resources/u/m.txt" "m$n"
done
"$MKDVD" --quiet --name="$PRODUCT" "$T/dvd" "$T/v1" "$T/v2"

# run_bounded ARGS...: the installer unattended with ARGS, at most 120 s;
# output in $T/out, status in STATUS (124: it hung).
run_bounded() {
  set +e
  timeout 120 "$INSTALLER" --unattended "$@" > "$T/out" 2>&1 < /dev/null
  STATUS=$?
  set -e
  [ "$STATUS" != 124 ] || { cat "$T/out"; fail "the installer hung: $*"; }
  ! grep -q "exception not rethrown" "$T/out" || { cat "$T/out"; fail "a thread's exit was swallowed: $*"; }
}

# Legal destinations that the mapped reader would end the program on: they
# install and update like any other (the first run installs version 2 over
# a copy of version 1, so every file is signed first).
long="$T/long"
while [ ${#long} -lt 520 ]; do long="$long/$(printf 'l%.0s' $(seq 1 100))"; done
for dest in "$T/BACKUP:2020/inst/" "$T/back\\slash/inst/" "$long/inst/"; do
  mkdir -p "$dest" && cp -a "$T/v1/." "$dest"
  run_bounded --dvd="$T/dvd" -path "$dest"
  expect_status 0 "destination $dest"
  verify_tree "$T/dvd" "$dest"
  grep -q "Installation Complete!" "$T/out" || fail "no completion line for $dest"
  run_bounded --dvd="$T/dvd" -path "$dest"
  expect_status 0 "second run into $dest"
  grep -q "Already installed in the selected directory!" "$T/out" || fail "second run into $dest"
done

# -path without its final "/": the folder itself, never its parent with the
# last name glued to every file (which replaced a user's file there).
mkdir -p "$T/p"
put "$T/p/instResources/a.txt" "a user's file"
run_bounded --dvd="$T/dvd" -path "$T/p/inst"
expect_status 0 "-path without its slash"
verify_tree "$T/dvd" "$T/p/inst/"
[ "$(cat "$T/p/instResources/a.txt")" = "a user's file" ] || fail "the glued name was written"
[ "$(ls "$T/p")" = "$(printf 'inst\ninstResources')" ] || { ls "$T/p"; fail "names glued in the parent"; }
grep -q "^_dest_dir_path $T/p/inst/$" "$HOME/.volarix/Volarix Installer.prf" || fail "saved without its slash"

# A saved destination without its final "/" (no -path): the same.
printf 'I\n9002 version\n_dest_dir_path %s\n' "$T/s/inst" > "$HOME/.volarix/Volarix Installer.prf"
run_bounded --dvd="$T/dvd"
expect_status 0 "saved destination without its slash"
verify_tree "$T/dvd" "$T/s/inst/"
[ "$(ls "$T/s")" = inst ] || { ls "$T/s"; fail "names glued in the saved destination's parent"; }

# Destinations that cannot serve: a message naming the folder and status 2;
# nothing is made, and the run is no crash.
name300=$(printf 'n%.0s' $(seq 1 300))
for dest in "$T/x/$name300/" ""; do
  run_bounded --dvd="$T/dvd" -path "$dest"
  expect_status 2 "destination [$dest]"
  grep -qF "I cannot install into the folder \"$dest" "$T/out" || { cat "$T/out"; fail "no answer for [$dest]"; }
  grep -q "Skydock Error" "$T/out" && { cat "$T/out"; fail "an alert for [$dest]"; }
done
[ ! -e "$T/x" ] || fail "a folder was made for a destination that cannot serve"
# A saved one that cannot serve: the same answer.
printf 'I\n9002 version\n_dest_dir_path %s\n' "$T/y/$name300/" > "$HOME/.volarix/Volarix Installer.prf"
run_bounded --dvd="$T/dvd"
expect_status 2 "saved destination that cannot serve"
grep -qF "I cannot install into the folder \"$T/y/$name300/\"" "$T/out" || fail "saved: no answer"
rm "$HOME/.volarix/Volarix Installer.prf"

# A manifest path of 60,000 folders (a few bytes zipped): the folders above
# it are walked, not stored, so the run stays within a modest memory bound
# (not under the sanitizers, which reserve far more) and says the file failed.
cp -a "$T/dvd" "$T/deepdvd" && mkdir -p "$T/deepman"
{
  unzip -p "$T/dvd/$PRODUCT/directory.txt.zip" directory.txt
  printf 'DIR %s/\nFILE 0 0 0 1 1 %s ' "$PRODUCT" "$(printf x | md5sum | cut -c1-32)"
  printf 'a/%.0s' $(seq 1 60000)
  printf 'f\n'
} > "$T/deepman/directory.txt"
(cd "$T/deepman" && zip -q -X "$T/deepdvd/$PRODUCT/directory.txt.zip" directory.txt)
limit=unlimited
grep -q 'lib[at]san' <<< "$(ldd "$INSTALLER" 2>/dev/null)" || limit=1000000
set +e
(ulimit -v "$limit" && exec timeout 120 "$INSTALLER" --unattended --dvd="$T/deepdvd" -path "$T/deep/") \
  > "$T/out" 2>&1 < /dev/null
STATUS=$?
set -e
expect_status 1 "a path of 60,000 folders"
grep -q "The installer cannot extract a file." "$T/out" || { cat "$T/out"; fail "deep path: no alert"; }

# FIFOs where a file is read: on the DVD, no DVD (status 2); as the
# preferences, the run goes on with the start values; at a product path in
# the destination, it is no product file and is examined without waiting.
mkdir -p "$T/fifodvd" && mkfifo "$T/fifodvd/dvd_version.txt"
run_bounded --dvd="$T/fifodvd" -path "$T/f1/"
expect_status 2 "a FIFO as dvd_version.txt"
rm -f "$HOME/.volarix/Volarix Installer.prf" && mkfifo "$HOME/.volarix/Volarix Installer.prf"
run_bounded --dvd="$T/dvd" -path "$T/f2/"
expect_status 0 "a FIFO as the preferences"
verify_tree "$T/dvd" "$T/f2/"
rm -f "$HOME/.volarix/Volarix Installer.prf"
mkdir -p "$T/f3" && cp -a "$T/v1/." "$T/f3" && rm "$T/f3/Resources/b.txt" && mkfifo "$T/f3/Resources/b.txt"
run_bounded --dvd="$T/dvd" -path "$T/f3/"
[ "$STATUS" = 0 ] || [ "$STATUS" = 1 ] || { cat "$T/out"; fail "a FIFO in the destination: status $STATUS"; }
[ "$(cat "$T/f3/Resources/a.txt")" = a2 ] || fail "a FIFO in the destination stopped the other files"
# No /etc/mtab (a minimal system's, a container's): the DVD mounted anywhere
# is found through the kernel's copy of the table, with no alert.  In a
# private mount namespace, /etc is replaced by a copy without mtab and the
# DVD is bind-mounted at a folder no fixed list names (root only).
if [ "$(id -u)" = 0 ] && unshare -m true 2>/dev/null; then
  cp -a /etc "$T/etc" && rm -f "$T/etc/mtab"
  mkdir -p "$T/mnt/disc"
  set +e
  unshare -m bash -c "mount --bind '$T/etc' /etc && mount --bind '$T/dvd' '$T/mnt/disc' &&
    [ ! -e /etc/mtab ] && timeout 120 '$INSTALLER' --unattended -path '$T/m/'" > "$T/out" 2>&1 < /dev/null
  STATUS=$?
  set -e
  expect_status 0 "no /etc/mtab"
  ! grep -q "I could not open /etc/mtab" "$T/out" || { cat "$T/out"; fail "the unreadable-table alert"; }
  verify_tree "$T/dvd" "$T/m/"
  grep -qxF "I could not open /etc/mtab, so I read /proc/self/mounts instead." "$HOME/Log.txt" ||
    fail "the fallback's log line"
  grep -qxF "After searching, I think that dvd_path=$T/mnt/disc/" "$HOME/Log.txt" || fail "DVD not found through the table"
else
  echo "skipping the missing-mtab case: needs root and unshare"
fi
echo "unattended paths: ok"
