#!/usr/bin/env bash
# Interrupted runs: the installer is killed (SIGKILL) at several points of a
# fresh install, and fifty times at random points of an update, of a few
# thousand files; each following run must converge to the complete tree
# without asking about any file.
source "$(dirname "$0")/lib/engine.bash"

make_version 1
make_version 2
"$MKDVD" --quiet --name="$PRODUCT" "$T/dvd" "$T/v1" "$T/v2"
KILLED=0
killed_pids=()

# The files in the order the work installs them (the manifest's).
mapfile -t ORDER < <(current_entries "$T/dvd" | cut -f2)

# written DEST COUNT PID: whether the run PID has written about COUNT files
# into DEST since it started, or has ended: the COUNT-th file of the work's
# order has been written (it has a new status-change time, whatever
# modification time it is given).  One file is looked at, so the look costs
# the same however far the work is.
written() {
  local f="$1${ORDER[$2 - 1]}"
  [ -n "$(find "$f" -maxdepth 0 -cnewer "$T/stamp" 2>/dev/null)" ] || ! kill -0 "$3" 2>/dev/null
}

# kill_at DEST COUNT: starts an install into DEST and kills it (SIGKILL) once
# it has written COUNT files (0 or less: within a tenth of a second, while it
# examines the disk).  The kill point is a point of the work, not a time, so
# where kills land does not depend on the machine's speed.  KILLED counts the
# runs that were killed before they finished their work.
kill_at() {
  touch "$T/stamp"
  "$INSTALLER" --unattended --dvd="$T/dvd" -path "$1" > "$T/killed_out" 2>&1 &
  local pid=$!
  if [ "$2" -le 0 ]; then
    sleep "0.0$((RANDOM % 10))"
  else
    # Looked at every 10 ms: the whole update takes a fraction of a second.
    local i
    for ((i = 0; i < 180000; i++)); do
      written "$1" "$2" "$pid" && break
      sleep 0.01
    done
    written "$1" "$2" "$pid" || fail "no progress to $2 files in $1"
  fi
  if kill -9 "$pid" 2>/dev/null && ! grep -q "^Summary: " "$T/killed_out"; then
    KILLED=$((KILLED + 1))
  fi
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
  kill_at "$T/fresh/" "$at"
  run_installer "$T/dvd" "$T/fresh/" --modified=ask --dry_run
  grep -q "I am about to" "$T/out" && fail "fresh, killed at $at: a question"
done
converges "$T/fresh/" "fresh install after kills"

# An update killed at random points of its 2,010 files, each followed by a
# converging run, until fifty runs were killed while working (a run that
# reaches its end before its kill point converges all the same).
rounds=0
killed_before=$KILLED
while [ $((KILLED - killed_before)) -lt 50 ]; do
  rounds=$((rounds + 1))
  [ "$rounds" -le 300 ] || fail "only $((KILLED - killed_before)) of 300 updates were killed while working"
  rm -rf "$T/up"
  cp -a "$T/v1" "$T/up"
  kill_at "$T/up/" $((RANDOM % 2200 - 200))
  converges "$T/up/" "update killed in round $rounds"
done

# A killed run cannot remove its private temporary folder; the folder's name
# carries the process id, so only the killed runs' folders are removed here
# (other tests' installers may be running meanwhile).
for p in "${killed_pids[@]}"; do rm -rf /tmp/volarix-"$p"-*; done
echo "unattended interrupted: ok ($KILLED runs killed while working, $rounds updates)"
