#!/usr/bin/env bash
# Failing hardware and rights, injected into unattended runs: a read-only
# destination, a destination the user may not write, a disk that fills up
# during the installation, and a DVD that disappears during it.  Each run
# reports the failure with exit status 1, leaves no temporary file and no
# old file changed, and a later run with the fault gone completes.  Root
# only (mounts in private namespaces, another user): skipped otherwise.
source "$(dirname "$0")/lib/engine.bash"
[ "$(id -u)" = 0 ] && unshare -m true 2>/dev/null || skip "needs root and mount namespaces"
chmod 755 "$T"  # the unprivileged run must reach the DVD and the program

for n in 1 2; do
  for f in $(seq 1 30); do put "$T/v$n/Resources/d$((f % 3))/f$f.txt" "version $n file $f"; done
  head -c 3000000 /dev/urandom > "$T/v$n/Resources/big.bin"
done
"$MKDVD" --quiet --name="$PRODUCT" "$T/dvd" "$T/v1" "$T/v2"
no_temporary_files() {
  [ -z "$(find "$T/d" -name '.vxtmp-*')" ] || fail "$1: temporary file left"
}
# in_namespace SCRIPT: runs SCRIPT (with the installer's arguments after it)
# in a private mount namespace; sets STATUS, output in $T/out.
in_namespace() {
  local script=$1
  shift
  set +e
  unshare -m bash -c "$script" -- "$INSTALLER" --unattended --dvd="$T/dvd" -path "$T/d/inst/" "$@" \
    > "$T/out" 2>&1 < /dev/null
  STATUS=$?
  set -e
}

# A read-only destination: error 30, nothing changed.
fresh_dest
before=$(snapshot "$T/d")
in_namespace 'mount --bind "'"$T/d"'" "'"$T/d"'" && mount -o remount,ro,bind "'"$T/d"'" && exec "$@"'
expect_status 1 "read-only destination"
grep -q "The destination file system is read-only" "$T/out" || { cat "$T/out"; fail "error 30 not reported"; }
[ "$before" = "$(snapshot "$T/d")" ] || fail "a read-only destination changed"

# A destination the user may not write: error 13, nothing changed.
fresh_dest
before=$(snapshot "$T/d")
mkdir -p "$T/nobody" && chmod 777 "$T/nobody"
set +e
HOME="$T/nobody" setpriv --reuid=nobody --regid=nogroup --clear-groups \
  "$INSTALLER" --unattended --dvd="$T/dvd" -path "$T/d/inst/" > "$T/out" 2>&1 < /dev/null
STATUS=$?
set -e
expect_status 1 "destination not writable"
grep -q "Permission denied" "$T/out" || { cat "$T/out"; fail "error 13 not reported"; }
[ "$before" = "$(snapshot "$T/d")" ] || fail "an unwritable destination changed"

# The disk fills up during the installation: version 3 adds 1,500 files of
# 1,000 bytes to version 1 (3 MB); the manifest rightly counts 1.5 MB, which
# the free-space check lets through on a 5 MB file system, but each file takes
# a whole 4 KB block there.
cp -a "$T/v1" "$T/v3"
for f in $(seq 1 30); do put "$T/v3/Resources/d$((f % 3))/f$f.txt" "version 3 file $f"; done
kilo=$(printf '%01000d' 0)
for f in $(seq 1 1500); do put "$T/v3/Resources/n$((f % 20))/n$f.txt" "$kilo"; done
"$MKDVD" --quiet --name="$PRODUCT" "$T/dvd3" "$T/v1" "$T/v3"
mkdir -p "$T/small" "$T/d_full"
cp -a "$T/v1" "$T/d_full/inst"
set +e
unshare -m bash -c '
  mount -t tmpfs -o size=5m tmpfs "$1" && cp -a "$2/." "$1/" &&
  "$3" --unattended --dvd="$4" -path "$1/inst/" > "$5/out" 2>&1 < /dev/null
  echo "status $?" >> "$5/out"
  find "$1" -name ".vxtmp-*" >> "$5/out"
  (cd "$1/inst" && find . -type f ! -name .volarix-record -exec md5sum {} +) > "$5/full_sums"
  mount -o remount,size=16m "$1" &&
  "$3" --unattended --dvd="$4" -path "$1/inst/" > "$5/out2" 2>&1 < /dev/null
  echo "status $?" >> "$5/out2"' -- "$T/small" "$T/d_full" "$INSTALLER" "$T/dvd3" "$T" 2>&1
set -e
grep -q "No space left on device" "$T/out" || { cat "$T/out"; fail "a full disk was not reported"; }
grep -q "^status 1$" "$T/out" || { cat "$T/out"; fail "a full disk did not give status 1"; }
grep -q "\.vxtmp-" "$T/out" && fail "a full disk left a temporary file"
# Every file the failed run left is whole: version 1's or version 3's.
(cd "$T/v1" && find . -type f -exec md5sum {} +; cd "$T/v3" && find . -type f -exec md5sum {} +) > "$T/known_sums"
bad=$(grep -vxF -f "$T/known_sums" "$T/full_sums" || true)
[ -z "$bad" ] || fail "the failed run left files that are not whole: $bad"
grep -q "^status 0$" "$T/out2" || { cat "$T/out2"; fail "the run with room did not complete"; }
# The DVD disappears during the installation (its folder renamed away): the
# failure is reported, what was installed is whole, and a run with the DVD
# back completes.
for f in $(seq 1 1500); do put "$T/w/Resources/e$((f % 20))/g$f.txt" "file $f"; done
"$MKDVD" --quiet --name="$PRODUCT" "$T/dvd2" "$T/w"
set +e
"$INSTALLER" --unattended --dvd="$T/dvd2" -path "$T/gone/" > "$T/out" 2>&1 < /dev/null &
pid=$!
for _ in $(seq 1 2000); do
  [ "$(find "$T/gone" -type f 2>/dev/null | wc -l)" -ge 100 ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.005
done
mv "$T/dvd2" "$T/dvd2_away"
wait "$pid"
STATUS=$?
set -e
mv "$T/dvd2_away" "$T/dvd2"
expect_status 1 "DVD gone during the installation"
grep -q "The installer cannot extract a file." "$T/out" || { cat "$T/out"; fail "no report of the missing DVD"; }
find "$T/gone/Resources" -type f | while read -r f; do
  cmp -s "$f" "$T/w/${f#"$T/gone/"}" || fail "$f is not whole"
done
[ -z "$(find "$T/gone" -name '.vxtmp-*')" ] || fail "temporary file left when the DVD went"
run_installer "$T/dvd2" "$T/gone/"
expect_status 0 "run with the DVD back"
verify_tree "$T/dvd2" "$T/gone/"
echo "faults: ok"
