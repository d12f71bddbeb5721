#!/usr/bin/env bash
# The mix: MIX files (default 1,500) of 1 to 400 KB, every other one text
# (deflate shrinks it) and the rest incompressible, one archive each.
# Alternately, ROUNDS times, in one run:
#   - a fresh --unattended install, its end-of-run flush (syncfs) included,
#     against a shell loop of unzip -o -q over the same archives (the loop's
#     time without a sync, then with one `sync` after it);
#   - the install's throughput beside the single-core speed of the
#     installer's own expansion (bench_expand: inflate, MD5, write);
#   - the first examination of the installed tree (no installation record:
#     --dry_run after removing it, so every file is read) against md5sum over
#     the same files, page cache warm.
# Prints the medians and the ratios.
source "$(dirname "$0")/lib.bash"
MIX=${MIX:-1500}
export HOME="$B/home"
mkdir -p "$HOME"

# gen_mix DIR: sizes drawn from a fixed seed, so every run makes the same mix.
gen_mix() {
  local dir=$1 i size d
  head -c 300000 /dev/urandom | base64 -w 100 > "$B/text"
  head -c 400000 /dev/urandom > "$B/random"
  RANDOM=7
  for i in $(seq 1 "$MIX"); do
    size=$(((RANDOM * 32768 + RANDOM) % 400000 + 1000))
    d="$dir/Resources/d$((i % 30))"
    [ -d "$d" ] || mkdir -p "$d"
    if [ $((i % 2)) = 0 ]; then
      { printf 'file %s\n' "$i"; head -c "$size" "$B/text"; } > "$d/text$i.txt"
    else
      { printf 'file %s\n' "$i"; head -c "$size" "$B/random"; } > "$d/blob$i.bin"
    fi
  done
}

gen_mix "$B/product"
"$BUILD_DIR/mkdvd" --quiet --name="$PRODUCT" "$B/dvd" "$B/product"
root="$B/dvd/$PRODUCT/$PRODUCT/"
(cd "$root" && find . -type f -name '*.zip' | sed 's|^\./||' | sort) > "$B/list"
while IFS= read -r a; do printf '%s\t%s\n' "$root$a" "$B/single/$(dirname "$a")/"; done < "$B/list" > "$B/jobs"
inst=(); loop=(); loops=(); single=(); exam=(); md5=()
fresh_folders() {  # fresh_folders DIR: the archives' folders, empty
  rm -rf "$1"
  while IFS= read -r a; do printf '%s\n' "$1/$(dirname "$a")"; done < "$B/list" | sort -u |
    xargs mkdir -p
}
for r in $(seq 1 "$ROUNDS"); do
  rm -rf "$B/dest"; sync
  t0=$(now)
  "$BUILD_DIR/volarix-installer" --unattended --dvd="$B/dvd" -path "$B/dest/" > "$B/out" ||
    { cat "$B/out"; exit 1; }
  t1=$(now); inst+=("$(secs "$t0" "$t1")")
  fresh_folders "$B/loop"; sync
  t0=$(now)
  while IFS= read -r a; do unzip -o -q "$root$a" -d "$B/loop/$(dirname "$a")"; done < "$B/list"
  t1=$(now)
  sync
  t2=$(now); loop+=("$(secs "$t0" "$t1")"); loops+=("$(secs "$t0" "$t2")")
  fresh_folders "$B/single"; sync
  cat "$root"/Resources/*/* > /dev/null
  t0=$(now)
  "$BUILD_DIR/bench_expand" < "$B/jobs"
  t1=$(now); single+=("$(secs "$t0" "$t1")")
  rm -f "$B/dest/.volarix-record"
  cat "$B"/dest/Resources/*/* > /dev/null
  t0=$(now)
  "$BUILD_DIR/volarix-installer" --unattended --dry_run --dvd="$B/dvd" -path "$B/dest/" > "$B/out" ||
    { cat "$B/out"; exit 1; }
  t1=$(now); exam+=("$(secs "$t0" "$t1")")
  grep -q "Examination: $MIX files read, 0 taken" "$HOME/Log.txt" || { echo "not a first examination"; exit 1; }
  t0=$(now)
  (cd "$B/dest" && find . -type f ! -name '.*' -print0 | xargs -0 md5sum > /dev/null)
  t1=$(now); md5+=("$(secs "$t0" "$t1")")
done
size=$(du -sb "$B/dest" | cut -f1)
mi=$(median "${inst[@]}"); ml=$(median "${loop[@]}"); mls=$(median "${loops[@]}")
me=$(median "${exam[@]}"); mm=$(median "${md5[@]}"); ms=$(median "${single[@]}")
mbs() { awk -v b="$size" -v t="$1" 'BEGIN {printf "%.0f MB/s", b / 1000000 / t}'; }
echo "mix: $MIX files of 1-400 KB, $((size / 1000000)) MB, $ROUNDS rounds, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "  fresh unattended install (syncfs included)  median $mi s"
echo "  unzip -o -q shell loop                      median $ml s ($mls s with a sync after it)"
echo "  ratio install / loop = $(ratio "$mi" "$ml") (goal <= 0.2); with the loop's sync $(ratio "$mi" "$mls")"
echo "  install throughput $(mbs "$mi"); single-core inflate + MD5 + write $(mbs "$ms") ($ms s)"
echo "  first examination (--dry_run, no record)    median $me s"
echo "  md5sum over the same files                  median $mm s"
echo "  speed-up md5sum / examination = $(ratio "$mm" "$me") (goal >= 1.8)"
