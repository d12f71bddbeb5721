#!/usr/bin/env bash
# The artwork generator runs from a clean folder and draws the three pictures
# at their sizes; a difference from the committed pictures means the
# generator was changed without regenerating them (or a different FreeType).
set -euo pipefail
. "$(dirname "$0")/lib/common.bash"
[ -x "$BUILD_DIR/artgen" ] || skip "artgen not built"
need_tools identify
make_scratch
out=$SCRATCH
mkdir "$out/preview"
"$BUILD_DIR/artgen" --preview "$out/preview" "$out"
check_size() {
  local got
  got=$(identify -format '%wx%h' "$1")
  [ "$got" = "$2" ] || fail "$1 is $got, not $2"
}
check_size "$out/interface_atlas.png" 512x512
check_size "$out/button_sheet.png" 1024x1024
check_size "$out/full_screen.png" 1024x768
for f in main_screen_mock widgets_mock; do check_size "$out/preview/$f.png" 1024x768; done
for f in interface_atlas button_sheet full_screen; do
  if ! cmp -s "$out/$f.png" "$SOURCE_DIR/assets/art/$f.png"; then
    echo "NOTE: $f.png differs from assets/art/$f.png: run build/artgen and commit the result"
  fi
done
echo "artgen: three pictures and two mock screens drawn"
