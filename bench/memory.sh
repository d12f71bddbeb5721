#!/usr/bin/env bash
# Memory: the peak resident memory of the installer's expansion of one zip
# member of SIZE_MB megabytes (default 2000) and one 7z member of SIZE7_MB
# (default 200: LZMA2 compression makes a larger one slow to prepare); goal
# under 64 MB.  unzip's peak over the same zip is shown beside it when GNU
# time is installed.
source "$(dirname "$0")/lib.bash"
SIZE_MB=${SIZE_MB:-2000}
SIZE7_MB=${SIZE7_MB:-200}
mkdir -p "$B/product/Resources" "$B/product/Global Scenery"
head -c $((SIZE_MB * 750000)) /dev/urandom | base64 -w 100 > "$B/product/Resources/huge.txt"
head -c $((SIZE7_MB * 750000)) /dev/urandom | base64 -w 100 > "$B/product/Global Scenery/huge.txt"
"$BUILD_DIR/mkdvd" --quiet --name="$PRODUCT" "$B/dvd" "$B/product"
root="$B/dvd/$PRODUCT/$PRODUCT"
for a in "Resources/huge.txt.zip" "Global Scenery/huge.txt.7z"; do
  rm -rf "$B/out"; mkdir -p "$B/out"
  printf '%s\t%s\n' "$root/$a" "$B/out/" | "$BUILD_DIR/bench_expand" --memory | sed "s|^|$a: |"
done
if [ -x /usr/bin/time ]; then
  rm -rf "$B/out"; mkdir -p "$B/out"
  /usr/bin/time -f "unzip: peak resident memory: %M kB" unzip -o -q "$root/Resources/huge.txt.zip" \
    -d "$B/out" 2>&1
fi
