# The plumbing every script test shares (sourced, not run; the other
# libraries source it): failing, skipping, expectations, waiting for a
# condition, clean-up at exit and a scratch folder.  It sets no shell
# options: each test chooses its own.

# Sourced once only: the other libraries source it too, and a second reading
# would forget the clean-ups registered so far (the scratch folder's removal).
[ -n "${VX_COMMON_SOURCED:-}" ] && return 0
VX_COMMON_SOURCED=1

# fail MESSAGE: says what went wrong on standard error and ends the test.  A
# test or library may define fail_context to print more (the last log lines).
fail() {
  echo "FAIL: $*" >&2
  if declare -F fail_context >/dev/null; then fail_context >&2 || true; fi
  exit 1
}

# skip REASON: ends the test as skipped (ctest's SKIP_RETURN_CODE).
skip() {
  echo "skipped: $*"
  exit 77
}

# need_tools TOOL...: skips the test when a tool is not installed.
need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
  done
}

# expect_eq GOT WANT LABEL
expect_eq() { [ "$1" == "$2" ] || fail "$3: expected [$2], got [$1]"; }
# expect_file_has FILE TEXT: FILE holds TEXT somewhere.
expect_file_has() { grep -qF -- "$2" "$1" || fail "$1 lacks [$2]"; }
# expect_status WANT LABEL: the last run's status ($STATUS) is WANT; else its
# output ($RUN_OUT, when set) is shown.
expect_status() {
  [ "$STATUS" = "$1" ] && return 0
  [ -n "${RUN_OUT:-}" ] && [ -f "$RUN_OUT" ] && cat "$RUN_OUT"
  fail "$2: exit status $STATUS, wanted $1"
}

# put FILE CONTENT: writes a file, creating its folders.
put() { mkdir -p "$(dirname "$1")" && printf '%s' "$2" >"$1"; }

# wait_until SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds
# (status 0) or SECONDS of wall-clock time have passed (status 1).  The
# bounds are generous on purpose: they only decide how long a broken run
# takes to fail, never whether a slow machine passes.
wait_until() {
  local end=$((SECONDS + $1))
  shift
  while :; do
    "$@" && return 0
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.1
  done
}

# at_exit COMMAND: runs COMMAND (a string, evaluated) when the test ends,
# after the ones registered later; EXIT_STATUS holds the test's status then.
AT_EXIT=()
at_exit() {
  AT_EXIT+=("$1")
  trap run_at_exit EXIT
}
run_at_exit() {
  EXIT_STATUS=$?
  local i
  for ((i = ${#AT_EXIT[@]} - 1; i >= 0; i--)); do eval "${AT_EXIT[$i]}" || true; done
}

# make_scratch: a new empty folder in SCRATCH, removed when the test ends.
make_scratch() {
  SCRATCH=$(mktemp -d /tmp/vxtest-XXXXXX) || fail "no scratch folder"
  at_exit "rm -rf '$SCRATCH'"
}
