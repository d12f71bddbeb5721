// The palette slots the program draws with, named by role.  Every drawing
// call names its colour by a slot of the colour table (oglp, 106 entries,
// 0..105); these are the slots this program uses.  The interface colours
// 34..47 are sampled from the atlas swatches that tools/artgen paints, and
// artgen includes this header too, so the artwork and the program agree on
// which slot holds which role.
//
// Header only: names, no state, no errors.  The slots convert to int, the
// type the drawing calls take.
#pragma once

namespace palette {

enum slot : int {
  // Fixed colours (the table's start values).
  untinted = 0,         // white: artwork keeps its own colours (panels, bars, icons)
  warning = 1,          // light red: a problem the user can fix (too little disk space)
  sample_yellow = 5,    // the glyph rows of the test screen
  text_selection = 8,   // amber behind the selected text of a text field
  sample_green = 10,    // the glyph rows of the test screen
  list_selection = 12,  // black, drawn at 25 % behind a list's selected row
  success = 13,         // dark green: ready to install, installation complete
  white = 49,           // the drawn pointer cursors; the scan panel's lines on glass
  sample_orange = 54,   // the glyph rows of the test screen
  error = 69,           // red: the work failed, a download failed

  // Sampled from the atlas swatches at start-up (labelled there with these roles).
  background = 34,       // behind every dialog; the clear colour
  menu_rule_dark = 35,   // pop-up menu rules and column lines, dark side ("menu rect")
  menu_highlight = 36,   // the hovered pop-up item, at 25 %
  menu_rule_light = 37,  // pop-up menu rules, light side ("menu rect 2")
  menu_text = 38,        // pop-up items and the shown item of a text list
  menu_mid = 39,         // not sampled: the mean of menu_rule_dark and menu_text
  subtitle_text = 40,    // titles on the dark header of panel type 11 and of title bars
  tab_front = 41,
  tab_back = 42,
  label_text = 43,      // "metal text": widget labels, button captions, light-panel titles
  secondary_text = 44,  // secondary lines on the light panels (the alert's location)
  list_text = 45,       // list rows, text fields, the caret, a button's help, focus outline
  pen_text = 46,        // "pen line": ordinary text of the installer's screens
  glass_text = 47,      // text on the dark glass panels; a slider being dragged

  // Recomputed every frame from the clock (pulsing between 40 % and 100 %).
  pulse_grey = 79,
  pulse_orange = 80,
  attention = 81,  // pulsing red: labels and lit buttons that ask for attention
  pulse_blue = 82,
  pulse_green = 83,
  pulse_yellow = 84,

  // Rewritten before each image button with its tint (none, green or red).
  image_tint = 103,
};

}  // namespace palette
