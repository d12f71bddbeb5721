#!/usr/bin/env bash
# Re-examination benchmark: the installer examining an unchanged installation
# (FILES files, about 300 MB) that its installation record vouches for,
# against md5sum over the same files: first with the files in the page cache,
# then (as root) with the page cache dropped before each run.  The installer
# runs --unattended --dry_run: start-up, manifest, examination and plan, no
# writing.  Alternately, ROUNDS times; medians and speed-ups.
source "$(dirname "$0")/lib.bash"
export HOME="$B/home"
mkdir -p "$HOME"

gen_product "$B/tree"
"$BUILD_DIR/mkdvd" --quiet --name="$PRODUCT" "$B/dvd" "$B/tree"
run() { "$BUILD_DIR/volarix-installer" --unattended --dvd="$B/dvd" -path "$B/dest/" "$@" > "$B/out" ||
  { cat "$B/out"; exit 1; }; }
run            # the installation, recorded at its end
sleep 1.2      # files as recent as the record are trusted once a later run records them
run            # brings the record up to date
grep -q "^Examination: 0 files read" <(run --dry_run; cat "$HOME/Log.txt") ||
  { grep "^Examination" "$HOME/Log.txt"; echo "the record was not used"; exit 1; }

drop_caches() { sync; echo 3 > /proc/sys/vm/drop_caches; }
# measure COLD: prints "installer-median md5sum-median".
measure() {
  local cold=$1 inst=() md5=() t0 t1
  [ "$cold" = 1 ] || find "$B/dest" -type f -exec cat {} + > /dev/null
  for r in $(seq 1 "$ROUNDS"); do
    [ "$cold" = 1 ] && drop_caches
    t0=$(now); run --dry_run; t1=$(now); inst+=("$(secs "$t0" "$t1")")
    [ "$cold" = 1 ] && drop_caches
    t0=$(now)
    (cd "$B/dest" && find . -type f ! -name .volarix-record -print0 | xargs -0 md5sum > /dev/null)
    t1=$(now); md5+=("$(secs "$t0" "$t1")")
  done
  echo "$(median "${inst[@]}") $(median "${md5[@]}")"
}

size=$(du -sm "$B/dest" | cut -f1)
echo "re-examination: $FILES files, $size MB, recorded; $ROUNDS rounds, $(nproc) cores"
read -r a b <<< "$(measure 0)"
echo "  page cache warm: installer median $a s, md5sum median $b s," \
  "speed-up md5sum / installer = $(ratio "$b" "$a") (goal >= 10)"
if [ "$(id -u)" = 0 ] && [ -w /proc/sys/vm/drop_caches ]; then
  read -r a b <<< "$(measure 1)"
  echo "  page cache dropped: installer median $a s, md5sum median $b s," \
    "speed-up md5sum / installer = $(ratio "$b" "$a") (goal >= 20)"
else
  echo "  page cache dropped: skipped (needs root to drop the page cache)"
fi
