#!/usr/bin/env bash
# Expansion benchmark: the archives of a generated DVD expanded by the
# installer's expansion (bench_expand) and by unzip -o -q / bsdtar -xf in a
# shell loop, alternately, ROUNDS times; prints the medians and the ratio.
source "$(dirname "$0")/lib.bash"
gen_product "$B/product"
"$BUILD_DIR/mkdvd" --quiet --name="$PRODUCT" "$B/dvd" "$B/product"
root="$B/dvd/$PRODUCT/"
(cd "$root" && find . -type f \( -name '*.zip' -o -name '*.7z' \) ! -name directory.txt.zip | sed 's|^\./||') > "$B/list"
count=$(wc -l < "$B/list")
size=$(du -sb "$B/product" | cut -f1)

prepare() {  # prepare OUT: empty output folders, and the job list for bench_expand
  rm -rf "$1"
  while IFS= read -r a; do mkdir -p "$1/$(dirname "$a")"; done < "$B/list"
  while IFS= read -r a; do printf '%s\t%s\n' "$root$a" "$1/$(dirname "$a")/"; done < "$B/list" > "$B/jobs"
}
mine=(); tools=()
for r in $(seq 1 "$ROUNDS"); do
  prepare "$B/out"; sync
  t0=$(now); "$BUILD_DIR/bench_expand" < "$B/jobs"; t1=$(now)
  mine+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}')")
  prepare "$B/out"; sync
  t0=$(now)
  while IFS= read -r a; do
    case "$a" in
      *.7z) bsdtar -xf "$root$a" -C "$B/out/$(dirname "$a")" ;;
      *) unzip -o -q "$root$a" -d "$B/out/$(dirname "$a")" ;;
    esac
  done < "$B/list"
  t1=$(now)
  tools+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}')")
done
m=$(median "${mine[@]}"); u=$(median "${tools[@]}")
echo "expansion: $count archives, $((size / 1000000)) MB expanded, $ROUNDS rounds"
echo "  installer expansion  median ${m} s"
echo "  unzip/bsdtar loop    median ${u} s"
echo "  ratio installer / tools = $(ratio "$m" "$u")"
