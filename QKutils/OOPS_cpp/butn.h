// The immediate-mode widget toolkit: frame painters (panels, bars, the
// slider track), labels, the screen background and panels, push buttons,
// check boxes and radio buttons, the pop-up text list, the slider, the text
// field with the keyboard focus registry, and the scrolling list.  Every
// widget computes its rectangles (pure functions below, tested without a
// display), tests the input, draws through oglp, and returns.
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
  size_t caret() const { return caret_at_end ? sel_end : sel_start; }
};
// One key: ch the character, code the key code, flags the modifiers (1 = extend).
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

// ---- Frames and widgets ----
void BTN_frame2(int type, float x, float y, float w, float h, std::string_view title);
void BTN_frame1(int type, float x, float y, float w, int colour);
void BTN_frame0(int type, float x, float y, float h);
void BTN_label(float x, float y, int alignment, std::string_view text, bool attention);
void BTN_screen(int flat, int kind);
void BTN_panel(float top_margin, int type, float x, float y, float w, float h,
               std::string_view title, float* right_out, float* top_out);
int BTN_button(float x, float y, float w, bool lit, int style, std::string_view label,
               std::string_view help);
int BTN_check(float x, float y, int* value, std::string_view label, int look);
int BTN_radio(float x, float y, int* selection, int my_value, std::string_view label);
int BTN_text_list(float x, float y, int* selection, std::string_view items, std::string_view label);
int BTN_slider(int index, float x, float bottom, float top, int min, int max, int* value);
int BTN_text_field(float x, float y, std::string* text, size_t max_len, std::string_view label,
                   float width, bool take_focus);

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
int BTN_list(float x, float y, float width, float height, int* scroll, int* selection, int first,
             int last, std::string* field_text, std::string_view field_label, list_source items,
             list_source second, list_icon_source icons, int slider_index = 0);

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
