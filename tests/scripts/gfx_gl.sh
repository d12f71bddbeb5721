#!/usr/bin/env bash
# Runs the drawing layer's GL unit tests under a private X server.
. "$(dirname "$0")/lib/gtest_xvfb.bash"
gtest_in_xvfb 1024x768x24 "$BUILD_DIR/tests/unit_tests" 'DrawGL.*'
