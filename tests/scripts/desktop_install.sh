#!/usr/bin/env bash
# cmake --install into a scratch prefix: both editions in bin/ and runnable,
# a valid menu entry that starts the installer with its icon, and the icon:
# a 64 x 64 PNG holding exactly icon 0 of the image-button sheet.
set -euo pipefail
. "$(dirname "$0")/lib/common.bash"
: "${BUILD_DIR:?}" "${SOURCE_DIR:?}"
need_tools identify compare convert
make_scratch
WORK=$SCRATCH
p="$WORK/prefix"
cmake --install "$BUILD_DIR" --prefix "$p" > "$WORK/install_out" 2>&1 || { cat "$WORK/install_out"; fail "cmake --install"; }

for prog in volarix-installer volarix-installer-net; do
  [ -x "$p/bin/$prog" ] || fail "$prog not installed"
  grep -q "^INSTALLER OPTIONS" <<< "$("$p/bin/$prog" --help)" || fail "installed $prog does not run"
done

entry="$p/share/applications/volarix-installer.desktop"
[ -f "$entry" ] || fail "no menu entry"
for line in "Type=Application" "Name=Volarix Installer" "Exec=volarix-installer" \
  "Icon=volarix-installer" "Terminal=false"; do
  grep -qxF "$line" "$entry" || fail "menu entry lacks $line"
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || fail "menu entry not valid"
fi

icon="$p/share/icons/hicolor/64x64/apps/volarix-installer.png"
[ -f "$icon" ] || fail "no icon"
expect_eq "$(identify -format '%m %wx%h' "$icon")" "PNG 64x64" "icon format"
# The cell's rows counted from the top of the 1024-row sheet: 1024 - 66 - 64 = 894.
convert "$SOURCE_DIR/assets/art/button_sheet.png" -crop 64x64+0+894 +repage "$WORK/cell.png"
diff_px=$(compare -metric AE "$icon" "$WORK/cell.png" null: 2>&1) || true
expect_eq "$diff_px" "0" "pixels differing from the sheet's icon 0"
echo "desktop install: ok"
