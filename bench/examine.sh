#!/usr/bin/env bash
# Examination benchmark: the installer signing an installed product (FILES
# files of MB megabytes each, in the page cache) against md5sum over the same
# files; then one large file (BIG_MB megabytes) alone.  The installer runs
# --unattended --dry_run, which reads the manifest, signs every file and
# decides, changing nothing; the installed files differ from the DVD's, so
# every one is read in full.  Alternately, ROUNDS times; medians and ratios.
source "$(dirname "$0")/lib.bash"
MB=${MB:-1}
BIG_MB=${BIG_MB:-1000}
export HOME="$B/home"
mkdir -p "$HOME"

# make_case NAME COUNT MEGABYTES: a DVD of tiny files and an installation of
# large ones at the same paths.
make_case() {
  local name=$1 count=$2 mb=$3 i d
  for i in $(seq 1 "$count"); do
    d="Resources/d$((i % 40))"
    mkdir -p "$B/$name/tree/$d" "$B/$name/dest/$d"
    echo "$i" > "$B/$name/tree/$d/f$i.bin"
    head -c $((mb * 1000000)) /dev/urandom > "$B/$name/dest/$d/f$i.bin"
  done
  "$BUILD_DIR/mkdvd" --quiet --name="$PRODUCT" "$B/$name/dvd" "$B/$name/tree"
}

# measure NAME: prints "installer-median md5sum-median".
measure() {
  local name=$1 inst=() md5=() t0 t1
  cat $(find "$B/$name/dest" -type f) > /dev/null  # into the page cache
  for r in $(seq 1 "$ROUNDS"); do
    t0=$(now)
    "$BUILD_DIR/volarix-installer" --unattended --dry_run --dvd="$B/$name/dvd" \
      -path "$B/$name/dest/" > "$B/out" || { cat "$B/out"; exit 1; }
    t1=$(now); inst+=("$(secs "$t0" "$t1")")
    t0=$(now)
    (cd "$B/$name/dest" && find . -type f -print0 | xargs -0 md5sum > /dev/null)
    t1=$(now); md5+=("$(secs "$t0" "$t1")")
  done
  echo "$(median "${inst[@]}") $(median "${md5[@]}")"
}

make_case many "$FILES" "$MB"
make_case big 1 "$BIG_MB"
read -r a b <<< "$(measure many)"
echo "examination: $FILES files of $MB MB, $ROUNDS rounds, $(nproc) cores"
echo "  installer (start, manifest, signing)  median $a s"
echo "  md5sum over the same files            median $b s"
echo "  ratio installer / md5sum = $(ratio "$a" "$b")"
read -r a b <<< "$(measure big)"
echo "one file of $BIG_MB MB"
echo "  installer median $a s, md5sum median $b s, ratio $(ratio "$a" "$b")"
