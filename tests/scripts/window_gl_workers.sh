#!/usr/bin/env bash
# Runs the worker GL-context unit test under a private X server.
. "$(dirname "$0")/lib/gtest_xvfb.bash"
gtest_in_xvfb 1280x1024x24 "$BUILD_DIR/tests/unit_tests" 'ThreadGL.*' "no pixel buffers here"
