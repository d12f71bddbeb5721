# Runs a gtest binary, or the tests of it that a filter selects, under a
# private X server, and passes only when none of them was skipped and at least
# one ran and passed.  Sourced by a test script, then called:
#   gtest_in_xvfb GEOMETRY BINARY FILTER [SKIP_REASON]
# With SKIP_REASON, a skipped test makes the whole test skipped (status 77)
# for that reason, where the display lacks what it needs; without it, a
# skipped test is a failure.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/window.bash"

gtest_in_xvfb() {
  local geometry=$1 binary=$2 filter=$3 skip_reason=${4:-} out rc=0 passed
  need_tools Xvfb
  [ -x "$binary" ] || skip "$binary is not built"
  out=$(in_xvfb "$geometry" "$binary" --gtest_filter="$filter" 2>&1) || rc=$?
  # The sanitizer build's leak check stops every thread at exit; on some
  # systems its tracer crashes on a GL driver thread ("Tracer caught
  # signal"), which is the tool failing, not a leak: such a run is repeated
  # without the leak check (memory errors are still caught).  A leak report
  # still fails.
  if [ "$rc" -ne 0 ] && grep -q '^Tracer caught signal' <<<"$out" &&
    ! grep -q 'detected memory leaks' <<<"$out"; then
    echo "$out" | tail -3
    echo "(the leak checker's tracer crashed at exit: running again without it)"
    rc=0
    out=$(ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" \
      in_xvfb "$geometry" "$binary" --gtest_filter="$filter" 2>&1) || rc=$?
  fi
  echo "$out"
  [ "$rc" -eq 0 ] || fail "$filter failed under Xvfb (status $rc)"
  if grep -q '^\[  SKIPPED \]' <<<"$out"; then
    [ -n "$skip_reason" ] && skip "$skip_reason"
    fail "$filter: tests were skipped under Xvfb"
  fi
  passed=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\.$/\1/p' <<<"$out")
  [ "${passed:-0}" -ge 1 ] || fail "$filter: no test ran"
  echo "PASS: $passed of $filter"
}
