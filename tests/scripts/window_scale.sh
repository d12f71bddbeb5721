#!/usr/bin/env bash
# The window scaled by a whole factor on a 2048 x 1536 screen, with real
# input: the factor follows the screen, --scale and the _ui_scale setting;
# at factor 2 every pixel of a glyph is a 2 x 2 block of the same colour as
# at factor 1, and a click lands where the scaled button is drawn.
set -u
UI_GEOMETRY=2048x1536x24
. "$(dirname "$0")/lib/ui.bash"
ui_setup "$0" "${1:-}"

window_size() { xwininfo -id "$wid" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }

# The glyph rows (window region 600 x 90 at (20, 20), y down) at factor 1,
# then at the factor this screen gives, 2: the same picture at twice the size.
start_screen glyphs --scale=1
log_has "Interface scale: 1"
[ "$(window_size)" = 1024x768 ] || fail "--scale=1 made a window of $(window_size)"
xdotool mousemove 2000 1500
screenshot "$work/one.png"
close_installer
start_screen glyphs
log_has "Interface scale: 2"
[ "$(window_size)" = 2048x1536 ] || fail "the window is $(window_size) on a 2048 x 1536 screen"
xdotool mousemove 2040 1530
screenshot "$shots/scale2_glyphs.png"
close_installer
convert "$work/one.png" -crop 600x90+20+20 +repage -scale 200% "$work/one_doubled.png"
convert "$shots/scale2_glyphs.png" -crop 1200x180+40+40 +repage "$work/two.png"
differing=$(compare -metric AE "$work/one_doubled.png" "$work/two.png" null: 2>&1 || true)
[ "$differing" = 0 ] || fail "$differing pixels of the glyph rows differ from factor 1 doubled"
# Some glyph pixels are there at all (not two empty pictures).
colours=$(convert "$work/two.png" -unique-colors -format %w info:)
[ "$colours" -gt 4 ] || fail "the glyph rows show only $colours colours"

# The alert's OK button (panel 420 x 250 at (302, 259), button at (210, 18)):
# a click where factor 1 would draw it misses, one at the scaled place hits.
start_screen alert
xdotool mousemove --window "$wid" 512 491 click 1
sleep 0.5
has_line "$HOME/Log.txt" "test screen: alert dismissed" && fail "a click at the unscaled place pressed OK"
xdotool mousemove --window "$wid" 1024 982 click 1
log_has "test screen: alert dismissed"
close_installer

# The _ui_scale setting, read with the installer's settings, draws at 1.
rm -f "$HOME/Log.txt"
"$BUILD_DIR/volarix-installer" --pref:_ui_scale=1 >"$work/out.txt" 2>&1 &
pid=$!
await_window grep -q "^After searching" "$HOME/Log.txt"
log_has "Interface scale: 1"
sleep 0.5
[ "$(window_size)" = 1024x768 ] || fail "_ui_scale 1 left a window of $(window_size)"
close_installer
echo PASS
