#!/usr/bin/env bash
# Without an X display the installer says so in one sentence on standard
# error, naming DISPLAY and suggesting --unattended, and exits with status 1.
set -u
. "$(dirname "$0")/lib/common.bash"
make_scratch
work=$SCRATCH
export HOME="$work"
cd "$work"

check() {  # $1: what DISPLAY shows as
  local rc=0
  "$BUILD_DIR/volarix-installer" >"$work/out" 2>"$work/err" || rc=$?
  [ "$rc" -eq 1 ] || { cat "$work/err"; fail "status $rc with DISPLAY $1"; }
  [ "$(wc -l <"$work/err")" -eq 1 ] || { cat "$work/err"; fail "not one line"; }
  grep -qF -- "$1" "$work/err" && grep -qF -- "--unattended" "$work/err" ||
    { cat "$work/err"; fail "message"; }
}

DISPLAY=:9876 check '":9876"'
(unset DISPLAY; check "DISPLAY is not set") || exit 1
echo PASS
