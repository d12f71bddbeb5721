#!/usr/bin/env bash
# Runs the worker GL-context unit test under a private X server.
set -u
. "$(dirname "$0")/window_helpers.bash"
need_tools xvfb-run
out=$(in_xvfb 1280x1024x24 "$BUILD_DIR/tests/unit_tests" --gtest_filter='ThreadGL.*' 2>&1)
rc=$?
echo "$out"
[ "$rc" -eq 0 ] || fail "the worker GL test failed"
grep -q "SKIPPED" <<<"$out" && { echo "skipped: no pixel buffers here"; exit 77; }
grep -q "\[  PASSED  \] 1 test" <<<"$out" || fail "the worker GL test did not run"
echo PASS
