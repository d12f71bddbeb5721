#!/usr/bin/env bash
# Without an X display the installer says so in one sentence on standard
# error, naming DISPLAY and suggesting --unattended, and exits with status 1.
set -u
work=$(mktemp -d /tmp/volarix_nodisplay_XXXXXX)
trap 'rm -rf "$work"' EXIT
export HOME="$work"
cd "$work"

check() {  # $1: what DISPLAY shows as
  local rc=0
  "$BUILD_DIR/volarix-installer" >"$work/out" 2>"$work/err" || rc=$?
  [ "$rc" -eq 1 ] || { echo "FAIL: status $rc with DISPLAY $1"; cat "$work/err"; exit 1; }
  [ "$(wc -l <"$work/err")" -eq 1 ] || { echo "FAIL: not one line"; cat "$work/err"; exit 1; }
  grep -qF -- "$1" "$work/err" && grep -qF -- "--unattended" "$work/err" ||
    { echo "FAIL: message"; cat "$work/err"; exit 1; }
}

DISPLAY=:9876 check '":9876"'
(unset DISPLAY; check "DISPLAY is not set") || exit 1
echo PASS
