#!/usr/bin/env bash
# One fuzz target's ctest: every seed and regression input once, then a short
# fuzzing run from the seeds (new inputs go to a scratch folder, never into
# the committed corpus).
#   run_target.sh BINARY SOURCE_DIR NAME SECONDS
set -euo pipefail
bin=$1 src=$2 name=$3 seconds=$4
# An allocation over 2 GB fails as it would on a machine without that memory
# (libarchive sizes some buffers from the archive's header and must cope with
# a refusal); memory actually used is limited by -rss_limit_mb.
export ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=2048
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/new" "$work/tmp"
export TMPDIR="$work/tmp"  # the target's scratch folders, removed with $work
inputs=("$src/corpus/$name"/*)
if [ -d "$src/regressions/$name" ]; then inputs+=("$src/regressions/$name"/*); fi
"$bin" -rss_limit_mb=2048 -malloc_limit_mb=4096 "${inputs[@]}" 2>&1 | tail -n 3

if ! "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=4096 -print_final_stats=1 \
  -artifact_prefix="$work/" "$work/new" "$src/corpus/$name" >"$work/log" 2>&1; then
  grep -E -A30 "ERROR|FINDING|runtime error" "$work/log" | head -60
  echo "fuzz target $name found a problem; the input:"
  for f in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*; do
    [ -e "$f" ] && base64 -w0 "$f" && echo
  done
  exit 1
fi
grep "^stat::number_of_executed_units" "$work/log"
