#!/usr/bin/env bash
# Install benchmark: a fresh unattended install of a generated DVD against a
# shell loop of unzip -o -q (bsdtar -xf for the 7z files) over the same
# archives, and against a loop of bsdtar -xf alone; the install's throughput
# beside the single-core speed of the installer's own expansion of the same
# archives (bench_expand: inflate, write, no checks), the practical limit;
# then the examination of the installed tree (a second run, which signs every
# file) against md5sum over the same files.  Alternately, ROUNDS times;
# prints the medians and the ratios.
source "$(dirname "$0")/lib.bash"
gen_product "$B/product"
"$BUILD_DIR/mkdvd" --quiet --name="$PRODUCT" "$B/dvd" "$B/product"
root="$B/dvd/$PRODUCT/$PRODUCT/"
(cd "$root" && find . -type f \( -name '*.zip' -o -name '*.7z' \) | sed 's|^\./||') > "$B/list"
export HOME="$B/home"
mkdir -p "$HOME"
inst=(); loop=(); exam=(); md5=(); tar=(); single=()
while IFS= read -r a; do printf '%s\t%s\n' "$root$a" "$B/single/$(dirname "$a")/"; done < "$B/list" > "$B/jobs"
for r in $(seq 1 "$ROUNDS"); do
  rm -rf "$B/dest"; sync
  t0=$(now)
  "$BUILD_DIR/volarix-installer" --unattended --dvd="$B/dvd" -path "$B/dest/" > "$B/out" || { cat "$B/out"; exit 1; }
  t1=$(now); inst+=("$(secs "$t0" "$t1")")
  t0=$(now)
  "$BUILD_DIR/volarix-installer" --unattended --dvd="$B/dvd" -path "$B/dest/" > "$B/out"
  t1=$(now); exam+=("$(secs "$t0" "$t1")")
  grep -q "Already installed" "$B/out" || { cat "$B/out"; exit 1; }
  t0=$(now)
  (cd "$B/dest" && find . -type f -print0 | xargs -0 md5sum > /dev/null)
  t1=$(now); md5+=("$(secs "$t0" "$t1")")
  rm -rf "$B/loop"; mkdir -p "$B/loop"
  while IFS= read -r a; do mkdir -p "$B/loop/$(dirname "$a")"; done < "$B/list"
  sync
  t0=$(now)
  while IFS= read -r a; do
    case "$a" in
      *.7z) bsdtar -xf "$root$a" -C "$B/loop/$(dirname "$a")" ;;
      *) unzip -o -q "$root$a" -d "$B/loop/$(dirname "$a")" ;;
    esac
  done < "$B/list"
  t1=$(now); loop+=("$(secs "$t0" "$t1")")
  rm -rf "$B/loop"; mkdir -p "$B/loop"
  while IFS= read -r a; do mkdir -p "$B/loop/$(dirname "$a")"; done < "$B/list"
  sync
  t0=$(now)
  while IFS= read -r a; do bsdtar -xf "$root$a" -C "$B/loop/$(dirname "$a")"; done < "$B/list"
  t1=$(now); tar+=("$(secs "$t0" "$t1")")
  rm -rf "$B/single"
  while IFS= read -r a; do mkdir -p "$B/single/$(dirname "$a")"; done < "$B/list"
  sync
  t0=$(now)
  "$BUILD_DIR/bench_expand" < "$B/jobs"
  t1=$(now); single+=("$(secs "$t0" "$t1")")
done
size=$(du -sb "$B/dest" | cut -f1)
echo "install: $(wc -l < "$B/list") archives, $((size / 1000000)) MB installed, $ROUNDS rounds"
echo "  fresh unattended install   median $(median "${inst[@]}") s"
echo "  unzip/bsdtar shell loop    median $(median "${loop[@]}") s"
echo "  ratio install / loop = $(ratio "$(median "${inst[@]}")" "$(median "${loop[@]}")")"
echo "  bsdtar loop                median $(median "${tar[@]}") s, ratio install / bsdtar = $(ratio "$(median "${inst[@]}")" "$(median "${tar[@]}")")"
mbs() { awk -v b="$size" -v t="$1" 'BEGIN {printf "%.0f MB/s", b / 1000000 / t}'; }
echo "  install throughput $(mbs "$(median "${inst[@]}")"), single-core expansion $(mbs "$(median "${single[@]}")")"
echo "  examination (second run)   median $(median "${exam[@]}") s"
echo "  md5sum over the same files median $(median "${md5[@]}") s"
echo "  ratio examination / md5sum = $(ratio "$(median "${exam[@]}")" "$(median "${md5[@]}")")"
