#!/usr/bin/env bash
# SIGINT and SIGTERM stop an unattended run cleanly: the file being written
# is finished or abandoned (no temporary in the destination), the private
# temporary folder is removed, the run says how far it got and exits with
# 128 + the signal's number; the next run completes the installation.
source "$(dirname "$0")/lib/engine.bash"

make_version 1 2000000
"$MKDVD" --quiet --name="$PRODUCT" "$T/dvd" "$T/v1"

# written DEST COUNT PID: whether the run PID has written COUNT files into
# DEST since $T/stamp, or has ended.
written() {
  [ "$(find "$1" -type f -cnewer "$T/stamp" 2>/dev/null | wc -l)" -ge "$2" ] || ! kill -0 "$3" 2>/dev/null
}

# stop_at SIGNAL COUNT WANT: installs into a fresh $T/dest/, sends SIGNAL
# once COUNT files are written (0: at once, while it starts or examines),
# and checks what the run left.  A point of the work, not a time, decides
# where the signal lands, so the machine's speed does not matter.
stop_at() {
  local sig=$1 count=$2 want=$3 pid status
  rm -rf "$T/dest"
  mkdir -p "$T/dest"
  touch "$T/stamp"
  "$INSTALLER" --unattended --dvd="$T/dvd" -path "$T/dest/" > "$T/stdout" 2> "$T/stderr" < /dev/null &
  pid=$!
  # Looks without pausing: a run of this size takes a moment only.
  local end=$((SECONDS + 900))
  until [ "$count" -le 0 ] || written "$T/dest" "$count" "$pid"; do
    [ "$SECONDS" -lt "$end" ] || fail "no progress to $count files"
  done
  kill "-$sig" "$pid" 2>/dev/null || true
  set +e
  wait "$pid"
  status=$?
  set -e
  local label="$sig after $count files"
  if grep -q "^Installation Complete!" "$T/stdout"; then
    expect_eq "$status" 0 "$label, finished before the signal"
  else
    expect_eq "$status" "$want" "$label: exit status"
    STOPPED=$((STOPPED + 1))
    # A signal before the handlers are in place ends the run without a word.
    if [ "$count" -gt 0 ]; then
      grep -qE "^Interrupted: [0-9]+ of 2010 files installed; run again to finish.$" "$T/stderr" \
        || fail "$label: no interruption line in [$(cat "$T/stderr")]"
    fi
  fi
  [ -z "$(find "$T/dest" -name '.vxtmp-*')" ] || fail "$label: a temporary file was left in the destination"
  [ -z "$(find /tmp -maxdepth 1 -name "volarix-$pid-*")" ] || fail "$label: the private temporary folder was left"
}

# Signals at random points until four runs were stopped while working (a
# run that ends before its signal must end complete, with status 0).
STOPPED=0
rounds=0
while [ "$STOPPED" -lt 4 ]; do
  rounds=$((rounds + 1))
  [ "$rounds" -le 40 ] || fail "only $STOPPED of 40 runs were stopped by SIGINT"
  stop_at INT $((RANDOM % 2000)) 130
done
STOPPED=0
for round in $(seq 1 20); do
  stop_at TERM $((RANDOM % 1800 + 1)) 143
  [ "$STOPPED" -eq 0 ] || break
done
[ "$STOPPED" -eq 1 ] || fail "no run was stopped by SIGTERM"

# The last interrupted installation converges.
run_installer "$T/dvd" "$T/dest/"
expect_status 0 "the run after an interruption"
verify_tree "$T/dvd" "$T/dest/"
echo "unattended signals: ok ($rounds runs for four stopped by SIGINT)"
