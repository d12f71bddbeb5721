#!/usr/bin/env bash
# The diagnostic screens under a private X server: the font in several
# colours, every panel and bar type and the image buttons; the widgets with
# the pop-up open and the help box showing; a long text in the text field;
# the start-up progress screen.
# Screenshots go to $BUILD_DIR/screenshots (test artifacts); pixel checks tie
# the background to the atlas swatch it is sampled from, find white glyph
# pixels, see the pop-up open and measure the progress bar.
set -u
. "$(dirname "$0")/lib/ui.bash"
ui_setup "$0" "${1:-}"
origin_for 1024 768

start_screen glyphs
screenshot "$shots/test_screen.png"
close_installer
# The background is colour 34, sampled from the atlas swatch at texel
# (319, 155) counted from the bottom row.
swatch=$(pixel_of "$SOURCE_DIR/assets/art/interface_atlas.png" 319 $((511 - 155)))
corner=$(pixel_of "$shots/test_screen.png" 1000 300)
[ "$swatch" = "$corner" ] || fail "background $corner is not the swatch colour $swatch"
# The first glyph row is white: the "0" after the space starts at x 20.
white=$(convert "$shots/test_screen.png" -crop 120x14+20+20 -format "%[fx:maxima.r>0.95]" info:)
[ "$white" = "1" ] || fail "no white glyph pixels in the first text row"

start_screen widgets
point_at 120 633  # over the check box: its help text shows after a second
sleep 1.6
screenshot "$shots/widgets_help.png"
click_at 530 635  # opens the pop-up list (Mac, Windows, Linux)
point_at 700 300
sleep 0.3
screenshot "$shots/widgets.png"
close_installer
# The pop-up's rows: Windows (selected) on the list's line, Linux 12 below.
# Its panel is drawn over the place where the closed list showed its item.
diff_pixels=$(compare -metric AE "$shots/widgets.png" "$shots/widgets_help.png" null: 2>&1 || true)
[ "${diff_pixels%% *}" -gt 100 ] || fail "the pop-up did not open"
# The text field (x 120 to 370, text on y 470) keeps its caret in view: 33
# more characters, ending in descenders, scroll the text's end into the
# field, and the descenders' lowest rows (y 466, 2 rows below the baseline)
# are not cut off.
start_screen widgets
click_at 200 474
xdotool key End
xdotool type --delay 20 "WWWWWWWWWWWWWWWWWWWWWWWWWWWWgjpqy"
point_at 700 300
sleep 0.3
screenshot "$shots/widgets_field.png"
close_installer
convert "$shots/widgets_field.png" -crop 120x1+250+301 +repage "$work/descenders.png"
# Dark text on the light well.
inked=$(convert "$work/descenders.png" -format "%[fx:minima.r<0.5]" info:)
[ "$inked" = 1 ] || fail "no text in the field's last 120 units on the descenders' lowest row"

# The progress screen at 40 %: the bar's filled part ends near x = 8 + 403.
start_screen progress
screenshot "$shots/progress.png"
close_installer
filled=$(pixel_of "$shots/progress.png" 200 753)
empty=$(pixel_of "$shots/progress.png" 800 753)
[ "$filled" != "$empty" ] || fail "the progress bar shows no filled part"
[ "$(pixel_of "$shots/progress.png" 405 753)" = "$filled" ] || fail "the filled part is too short"
[ "$(pixel_of "$shots/progress.png" 420 753)" = "$empty" ] || fail "the filled part is too long"
echo PASS
