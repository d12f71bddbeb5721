// The immediate-mode widget toolkit: frame painters (panels, bars, the
// slider track), labels, the screen background and panels, push buttons,
// check boxes and radio buttons, the pop-up text list, the slider, the text
// field with the keyboard focus registry, and the scrolling list.  Every
// widget computes its rectangles (pure functions below, tested without a
// display), tests the input, draws through oglp, and returns what the user
// did this frame (the "Widgets" section below).
//
// Main thread only.  Bad frame types, text lists and slider indices raise
// t_alert alerts (source "QKutils/OOPS_cpp/butn") and draw what they can;
// nothing else fails.  State that outlives a frame: the focus, the drag
// slots, the text editor, the type-ahead prefix and the open pop-up.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "QKutils/GenC/qk_frame.h"

// ---- Pure geometry ----

// A textured quad: corners in window units, texture corners in texels.
struct tile {
  float x0, y0, x1, y1;
  float s0, t0, s1, t1;
};
// One axis of a tiled frame: caps at their size, middle pieces repeated and
// the last one cut (its texture cut in proportion, clamped to the piece).
struct span {
  float p0, p1, t0, t1;
};
std::vector<span> tile_axis(float start, float length, float cap_lo, float cap_hi, float region,
                            float tex_start);
// Panel types 11..20 (empty for others); the UI origin is added.
std::vector<tile> frame2_tiles(int type, float x, float y, float w, float h, ui_point origin);
std::vector<tile> frame1_tiles(int type, float x, float y, float w, ui_point origin);
std::vector<tile> frame0_tiles(float x, float y, float h, ui_point origin);

// Label parts: left "|" right "{" one character, then help.
struct label_parts {
  std::string left, right, help;
};
label_parts split_label(std::string_view label);
// The lines a label is drawn on: a leading "-" keeps it whole (and is
// dropped); alignments 0 and 2 split labels over 12 bytes near the middle.
struct label_lines {
  std::string first, second;
  bool split = false;
};
label_lines label_layout(std::string_view text, int alignment);

// Slider geometry (value grows downward).
float slider_knob_y(float bottom, float top, int min, int max, int value);
int slider_drag_value(float bottom, float top, int min, int max, float pointer_y);
// A press (or repeat) at (px, py) outside the knob: arrows step 1, the track pages 10.
int slider_click(float x, float bottom, float top, int value, float knob_y, float px, float py);

// The single-line editor.
struct text_editor {
  std::string* text = nullptr;
  size_t sel_start = 0, sel_end = 0;
  bool caret_at_end = true;
  float remembered_x = -1;
  bool changed = false;
  size_t max_len = static_cast<size_t>(-1);  // insertions stop here
  float scroll = 0;                          // units of the text left of the field's left edge
  size_t caret() const { return caret_at_end ? sel_end : sel_start; }
};
// The text's scroll in a field `width` wide that keeps the caret (caret_x
// units into a text text_w wide) inside it, moving as little as it can, and
// leaves no empty room on the right while the text would fill it.
float field_scroll(float scroll, float caret_x, float text_w, float width);
// One key: ch the character, code the key code, flags the modifiers (1 = extend).
// Home and Page Up move the caret to the start, End and Page Down to the
// end; keys that type no character insert nothing.
void edit_key(text_editor& ed, int ch, int code, int flags);
// The byte offset whose left edge is nearest to dx units into the text.
size_t caret_at(std::string_view text, float dx);

// Type-ahead search over a list.
struct type_ahead_state {
  std::string prefix;
  int identity = 0;
  double last_time = -1000;
};
// Adds ch to the prefix (restarted after 1 s or for another list) and
// returns the first index of first..last whose text starts with it (any
// case), or -1.
template <typename F>
int type_ahead(type_ahead_state& st, int identity, double now, char ch, int first, int last,
               F&& text_of);

// Splits a text list's items; "|" bytes are dropped.
std::vector<std::string> text_list_items(std::string_view items);
// The pop-up rows for selection s: item j spans y - 3 - 12 (j - s) .. y + 9 - 12 (j - s).
std::vector<menu_item> text_list_rows(const std::vector<std::string>& items, int selection, float x,
                                      float y, float widest);
// One step of walking an oversized menu back onto the screen (window
// terms: origin_y added); returns the new selection.
int text_list_walk(int selection, int count, float y, int origin_y, int win_h);

// ---- Widgets ----
//
// Every call draws its widget for this frame and, in the same call, tests the
// input; a screen shows a widget by calling it every frame and stops showing
// it by not calling it.  Positions are interface units with y upward (the
// drawing layer adds the UI origin); colours are palette slots (palette.h).
// While a pop-up has captured the pointer, no widget takes a press.
//
// Labels carry up to three parts, "left|right{?help": the left part is
// everything before the last "|" (without one, before the last "{"), the
// right part lies between that "|" and the last "{", and the help starts two
// bytes after the "{" (the byte after it is skipped).  Widgets with a label on
// each side draw the left part right-aligned before the widget and the right
// part left-aligned after it, in label_text; the help becomes the hover help
// while the pointer is over the widget.
//
// The calls that take input return what happened this frame: btn_none, or
// the one outcome the call reports, named by its constant below.

enum btn_result : int {
  btn_none = 0,
  btn_pressed = 1,         // BTN_button, BTN_radio: pressed on this frame
  btn_toggled = 1,         // BTN_check: the value was flipped
  btn_chosen = 1,          // BTN_text_list: a choice from the pop-up was stored
  btn_dragging = 1,        // BTN_slider: the knob is held (every frame of a drag)
  btn_changed = 1,         // BTN_text_field: the text was edited
  btn_double_clicked = 1,  // BTN_list: a row was double-clicked (and selected)
};

// A panel of type 11..20 around the rectangle (x, y, w, h) (the skin reaches
// outside it by the type's outsets) with its title centred at the top (type
// 20: from x + 10).  11 is the screen with its title band and close boxes
// (none on screen 0 and 995..999), 12 the plain screen, 13 and 14 light
// panels, 15 and 19 dark glass, 16 the list well, 17 the pop-up menu, 18 a
// light box, 20 the main screen's panels (from the image-button sheet).
// Another type alerts "Bad BTN_frame2 call!" and draws nothing.
void BTN_frame2(int type, float x, float y, float w, float h, std::string_view title);
// A horizontal bar centred on (x, y), w wide (to an even number), drawn in
// `colour` (palette::untinted keeps the artwork's colours).  Types: 0 and 1
// title bars, 2 the push-button face and 3 its pressed face, 4 the progress
// track and 5 its fill, 7 a dark and 8 a small light bar, 9 the text-field
// well, 10 the text-list well.  Another type alerts "Bad BTN_frame1 call!".
void BTN_frame1(int type, float x, float y, float w, int colour);
// The slider's vertical track (type 6) centred on (x, y): 20 wide, h (to an
// even number) + 8 high.  Another type alerts "Bad BTN_frame0 call!"; a centre
// that is not a whole number alerts "BTN_frame0 non-int x_center!" (or
// y_center) and is still drawn.
void BTN_frame0(int type, float x, float y, float h);
// A label in label_text, or in the pulsing attention colour.  alignment: 0
// right-aligned at x, 1 centred, 2 left-aligned.  Alignments 0 and 2 put a
// text of more than 12 bytes on two lines (5 above and 5 below y), broken at
// the space, "-" or "/" nearest its middle; a leading "-" keeps it on one
// line and is not drawn.
void BTN_label(float x, float y, int alignment, std::string_view text, bool attention);
// The screen's background: a panel of type 11 (12 when flat is 0) over the
// whole screen, titled with the screen's title; then for kind 1 a title bar
// (bar type 1) across the screen 50 below its top, for kind 21 nothing, and
// for any other kind an untitled inner panel of that type, 10 inside the
// sides and bottom and 30 below the top.
void BTN_screen(int flat, int kind);
// A BTN_frame2 with defaults: x or y below 0 becomes 10; w below 0 reaches to
// 10 from the right edge, h below 0 to top_margin + 28 from the top.  Stores
// x + w + 10 in *right_out and y + h + 10 in *top_out (either may be null):
// where the next element may go.
void BTN_panel(float top_margin, int type, float x, float y, float w, float h,
               std::string_view title, float* right_out, float* top_out);
// A push button centred on (x, y), w wide (w <= 0: 21 + the label's width);
// presses count within 10 above and below y.  The label's left part is the caption, centred, in the
// attention colour when style is 2 and lit; its help part is the hover help.
// `help` is drawn beside the button's top right (x + w / 2 + 10, y + 10) in
// list_text, wrapped at 500; "-" draws none.  lit shows the pressed face.
// btn_pressed on the frame the button goes down on it; a button not lit with
// a non-zero style then shows its pressed face at once (the frame is
// presented) so the press is seen even if the screen changes.
btn_result BTN_button(float x, float y, float w, bool lit, int style, std::string_view label,
                      std::string_view help);
// A check box (look 0) or the radio look (1): an 18 x 18 box centred on
// (x, y + 3), marked while *value is non-zero, the label's parts at x - 12 and
// x + 12.  A press within x - 8 .. x + 8, y - 4 .. y + 12 flips *value between
// 0 and 1: btn_toggled.
btn_result BTN_check(float x, float y, int* value, std::string_view label, int look);
// A radio button: BTN_check with the radio look, marked while *selection is
// my_value.  A press stores my_value in *selection: btn_pressed, also when it
// was already selected.
btn_result BTN_radio(float x, float y, int* selection, int my_value, std::string_view label);
// A pop-up list of `items` separated by "-" (a "|" alerts "Found | char in
// text string!" and is dropped; more than 300 items alert "BTN_text_list
// overflow!").  *selection is clamped to the items; the well is centred on
// (x + 10, y + 5), the widest item + 28 wide, and shows the selected item
// centred at (x, y) in menu_text; the label's parts go either side of it.  A
// press on the well opens the pop-up, which the main loop draws and runs.
// btn_chosen on the frame a choice from the pop-up is stored in *selection;
// btn_none otherwise, also while the pop-up is open.
btn_result BTN_text_list(float x, float y, int* selection, std::string_view items,
                         std::string_view label);
// A vertical scroll bar at x from bottom to top whose value grows downward
// (min at the top): arrows at both ends step 1, the track pages 10 toward
// the pointer (repeated while held), the knob can be dragged.  index 0..3
// names the slider's drag slot (one per slider on a screen; above 3 alerts
// "Too many sliders!" and the knob cannot be dragged).  With min >= max only
// the track is drawn.  *value is clamped to min..max.  btn_dragging on every
// frame the knob is held (it is then drawn in glass_text).
btn_result BTN_slider(int index, float x, float bottom, float top, int min, int max, int* value);
// A one-line text field from x to x + width with its text on y, editing
// *text (cut to max_len).  It takes the keyboard focus on a press, or, with
// take_focus, when no widget has it (the whole text then selected); while
// focused, the keys sent to it edit the text (caret, selection, Backspace,
// Delete, arrows).  The label's parts go at x - 12 and x + width + 6.
// btn_changed on a frame in which the text was edited.
btn_result BTN_text_field(float x, float y, std::string* text, size_t max_len,
                          std::string_view label, float width, bool take_focus);

// Where a list's rows come from: text(index, ctx), or an icon type by index.
struct list_source {
  std::string (*text)(int index, void* ctx) = nullptr;
  void* ctx = nullptr;
};
struct list_icon_source {
  int (*type)(int index, void* ctx) = nullptr;
  void* ctx = nullptr;
};
// The row a press at pointer_y selects in a list centred on y.
int list_row_index(int scroll, float y, float pointer_y);
// A scrolling list of the rows first..last from x to x + width, centred
// vertically on y (width <= 0: 290, height <= 0: 220), rows 10 apart with
// *scroll on the centre row.  Each row shows items' text, second's text at
// x + 242 and an icon by type when those sources are set; *selection is
// highlighted.  A press selects the row under it; while the list has the
// keyboard focus the up and down arrows move the selection and typing
// selects the first row that begins with the typed letters; the wheel and a
// slider (slider_index, when there is more than one row) scroll.  With
// field_text, a text field of 36 bytes labelled field_label sits below the
// list and takes the typing; with last < first only that field is drawn.
// btn_double_clicked on the frame a row is double-clicked (it is then
// *selection).
btn_result BTN_list(float x, float y, float width, float height, int* scroll, int* selection,
                    int first, int last, std::string* field_text, std::string_view field_label,
                    list_source items, list_source second, list_icon_source icons,
                    int slider_index = 0);

// ---- Image buttons ----
// Draws a rectangle of the image-button sheet (texture 393) with its lower
// left corner at (x, y); sheet position (u, v) and size in sheet pixels.
// With hover, the pointer inside moves the sheet rectangle down by h + 1
// (hover look), or by 2 (h + 1) while the button is held.  tint: 0 none,
// 1 green, 2 red.  True when a press happened inside in this frame.
bool image_button(float x, float y, float u, float v, float w, float h, bool hover, int tint);

// ---- Focus registry ----
struct queued_key {
  int ch, code, flags, target;
};
void focus_register(int identity, int mask);
bool focus_has(int identity);
int focused_widget();
void focus_set(int identity);
std::vector<queued_key> focus_take_keys(int identity);
bool mask_accepts(int mask, int ch, int code);
// Whether a key code types its character: false for the keys known by their
// code alone (Backspace, Tab, Return, Escape, Clear, the page, arrow and
// editing keys, the function keys, keypad Enter), whatever character came
// with them.
bool is_character_key(int code);
// The toolkit's key handler and per-frame resets (set on the main loop's hooks).
bool toolkit_key(int ch, int code, int flags);
void install_widget_hooks();

// The pop-up menu of the main loop's slot, drawn after the frame's widgets.
void draw_open_popup();
void draw_help_box(const help_box_t& box, std::string_view text);
void draw_cursor(int kind);
void draw_close_boxes(int w, int h, bool pressed);
// The start-up progress screen (without presenting it): fraction in [0, 1].
void draw_progress_screen(std::string_view message, float fraction);
// An atlas rectangle (texels s, t, size sw x sh) drawn over (x, y, w, h).
void draw_icon(float x, float y, float w, float h, float s, float t, float sw, float sh,
               int colour);

#include "QKutils/OOPS_cpp/butn_inl.h"
