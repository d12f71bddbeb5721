#!/usr/bin/env bash
# Interrupted runs: the installer is killed (SIGKILL) at several points of a
# fresh install, and fifty times at random points of an update, of a few
# thousand files; each following run must converge to the complete tree
# without asking about any file.
source "$(dirname "$0")/lib/engine.bash"

make_version() {  # make_version N: 2000 small files and a few larger ones
  local v="$T/v$1" d f
  for d in $(seq 0 19); do
    mkdir -p "$v/Resources/d$d"
    for f in $(seq 0 99); do printf 'version %s folder %s file %s\n' "$1" "$d" "$f" > "$v/Resources/d$d/f$f.txt"; done
  done
  for f in $(seq 0 9); do head -c 400000 /dev/urandom > "$v/Resources/big$f.bin"; done
}
make_version 1
make_version 2
"$MKDVD" --quiet --name="$PRODUCT" "$T/dvd" "$T/v1" "$T/v2"
KILLED=0
killed_pids=()

# kill_when DEST COUNT: starts an install and kills it once DEST holds COUNT files.
kill_when() {
  "$INSTALLER" --unattended --dvd="$T/dvd" -path "$1" > "$T/killed_out" 2>&1 &
  local pid=$! n
  for _ in $(seq 1 3000); do
    n=$(find "$1" -type f 2>/dev/null | wc -l || true)
    [ "$n" -ge "$2" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  if kill -9 "$pid" 2>/dev/null; then KILLED=$((KILLED + 1)); fi
  killed_pids+=("$pid")
  wait "$pid" 2>/dev/null || true
}

converges() {  # converges DEST LABEL
  run_installer "$T/dvd" "$1" --modified=ask
  expect_status 0 "$2"
  grep -q "I am about to" "$T/out" && { cat "$T/out"; fail "$2: a file was taken as modified"; }
  verify_tree "$T/dvd" "$1"
  [ -z "$(find "$1" -name '.vxtmp-*')" ] || fail "$2: temporary files left"
}

# A fresh install killed three times at growing points, then finished.
for at in 50 700 1500; do
  kill_when "$T/fresh/" "$at"
  run_installer "$T/dvd" "$T/fresh/" --modified=ask --dry_run
  grep -q "I am about to" "$T/out" && fail "fresh, killed at $at: a question"
done
converges "$T/fresh/" "fresh install after kills"

# An update killed at random points, fifty times in a row, each followed by
# a converging run.
for round in $(seq 1 50); do
  rm -rf "$T/up"
  cp -a "$T/v1" "$T/up"
  "$INSTALLER" --unattended --dvd="$T/dvd" -path "$T/up/" > /dev/null 2>&1 &
  pid=$!
  sleep "0.$((RANDOM % 40))"
  if kill -9 "$pid" 2>/dev/null; then KILLED=$((KILLED + 1)); fi
  killed_pids+=("$pid")
  wait "$pid" 2>/dev/null || true
  converges "$T/up/" "update killed in round $round"
done

# A killed run cannot remove its private temporary folder; the folder's name
# carries the process id, so only the killed runs' folders are removed here
# (other tests' installers may be running meanwhile).
for p in "${killed_pids[@]}"; do rm -rf /tmp/volarix-"$p"-*; done
[ "$KILLED" -ge 20 ] || fail "only $KILLED runs were killed while working"
echo "unattended interrupted: ok ($KILLED runs killed while working)"
