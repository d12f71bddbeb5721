#!/usr/bin/env bash
# Runs the drawing layer's GL unit tests under a private X server.
set -u
. "$(dirname "$0")/window_helpers.bash"
need_tools xvfb-run
out=$(in_xvfb 1024x768x24 "$BUILD_DIR/tests/unit_tests" --gtest_filter='DrawGL.*' 2>&1)
rc=$?
echo "$out"
[ "$rc" -eq 0 ] || fail "the GL drawing tests failed"
grep -q "SKIPPED" <<<"$out" && fail "the GL drawing tests were skipped under Xvfb"
grep -q "\[  PASSED  \] 4 tests" <<<"$out" || fail "the GL drawing tests did not run"
echo PASS
