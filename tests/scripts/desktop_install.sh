#!/usr/bin/env bash
# cmake --install into a scratch prefix: both editions in bin/ and runnable,
# a valid menu entry for each that starts it with the icon, the icon (a
# 64 x 64 PNG holding exactly icon 0 of the image-button sheet), the manual
# page of both and the example server list.  Run by another user from that
# root-owned prefix, the net edition logs to the user's home folder.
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

menu_entry() {  # PROGRAM NAME
  local entry="$p/share/applications/$1.desktop" line
  [ -f "$entry" ] || fail "no menu entry for $1"
  for line in "Type=Application" "Name=$2" "Exec=$1" "Icon=volarix-installer" "Terminal=false"; do
    grep -qxF "$line" "$entry" || fail "menu entry of $1 lacks $line"
  done
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" || fail "menu entry of $1 not valid"
  fi
}
menu_entry volarix-installer "Volarix Installer"
menu_entry volarix-installer-net "Volarix Net Installer"

man1="$p/share/man/man1"
grep -q '^\.TH VOLARIX-INSTALLER 1' <<< "$(gzip -dc "$man1/volarix-installer.1.gz")" ||
  fail "no manual page"
expect_eq "$(readlink "$man1/volarix-installer-net.1.gz")" "volarix-installer.1.gz" \
  "net edition's manual page"
[ -f "$p/etc/volarix-installer/servers.txt" ] || fail "no example server list"

if [ "$(id -u)" -eq 0 ]; then
  chmod 755 "$WORK" && mkdir -m 777 "$WORK/home"
  rm -f "$p/bin/Log.txt"  # root's runs above could write it there
  HOME="$WORK/home" setpriv --reuid=nobody --regid=nogroup --clear-groups \
    "$p/bin/volarix-installer-net" --version > "$WORK/net_out" 2>&1 ||
    { cat "$WORK/net_out"; fail "net edition as nobody"; }
  [ -f "$WORK/home/Log.txt" ] || fail "the net edition run by another user wrote no log in its home"
  [ ! -e "$p/bin/Log.txt" ] || fail "a log appeared in the root-owned bin folder"
fi

icon="$p/share/icons/hicolor/64x64/apps/volarix-installer.png"
[ -f "$icon" ] || fail "no icon"
expect_eq "$(identify -format '%m %wx%h' "$icon")" "PNG 64x64" "icon format"
# The cell's rows counted from the top of the 1024-row sheet: 1024 - 66 - 64 = 894.
convert "$SOURCE_DIR/assets/art/button_sheet.png" -crop 64x64+0+894 +repage "$WORK/cell.png"
diff_px=$(compare -metric AE "$icon" "$WORK/cell.png" null: 2>&1) || true
expect_eq "$diff_px" "0" "pixels differing from the sheet's icon 0"
echo "desktop install: ok"
