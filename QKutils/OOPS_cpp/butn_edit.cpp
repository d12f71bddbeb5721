// The widgets with state across frames: the slider, the text field with the
// keyboard focus registry, and the scrolling list.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "QKutils/GenC/qk_alert.h"
#include "QKutils/GenC/qk_window.h"
#include "QKutils/OOPS_cpp/butn.h"
#include "QKutils/OOPS_cpp/oglp.h"

namespace {

ALERT_UNIT("QKutils/OOPS_cpp/butn");

// The cap is per target widget, counted over the keys still in pending.
constexpr int key_queue_limit = 64;

// A widget that drew this frame, with the mask of key classes (the bits from mask_accepts) it
// wants queued for it.
struct registration {
  int identity;
  int mask;
};
// Registration order is the Tab order. registry_reset empties it, so only widgets drawn since the
// last reset can keep or receive the focus.
std::vector<registration> registry;
// Keys wait here, tagged with their target identity, until that widget takes them with
// focus_take_keys.
std::vector<queued_key> pending;
// Zero means no widget has the focus; focus_has never matches zero.
int focus_identity = 0;
// One flag per slider index 0–3, set while that slider's knob is being dragged and kept across
// frames.
bool drag_slot[4] = {false, false, false, false};
// All text fields share this one editor. Only the focused field's caret, selection and scroll live
// here, tagged by editor_identity.
text_editor editor;
int editor_identity = 0;
// Shared by all lists; type_ahead restarts the prefix when a different list types into it.
type_ahead_state list_prefix;

void registry_reset() {
  registry.clear();
  // Keys queued for widgets that no longer hold the focus are dropped. The focused widget's keys
  // survive the reset.
  std::erase_if(pending, [](const queued_key& k) { return k.target != focus_identity; });
}

void focus_clear() {
  focus_identity = 0;
}

// Moves the focus to the next (or previous) registered widget.
void tab_focus(bool back) {
  if (registry.empty()) return;
  const int n = static_cast<int>(registry.size());
  int at = -1;
  for (int i = 0; i < n; ++i) {
    if (registry[i].identity == focus_identity) at = i;
  }
  if (at < 0) {
    focus_identity = registry[0].identity;
    return;
  }
  // The double modulo keeps back-tab in range. With n=3 and at=0 going back, (-1 % 3 + 3) % 3 = 2;
  // forward from the last widget, (2+1) % 3 = 0.
  focus_identity = registry[((at + (back ? -1 : 1)) % n + n) % n].identity;
}

void erase_selection(text_editor& ed) {
  // Requires sel_start <= sel_end <= size; the callers clamp the selection before editing.
  ed.text->erase(ed.sel_start, ed.sel_end - ed.sel_start);
  ed.sel_end = ed.sel_start;
  ed.changed = true;
}

void move_caret(text_editor& ed, size_t to, bool extend) {
  if (!extend) {
    ed.sel_start = ed.sel_end = to;
    ed.caret_at_end = true;
    return;
  }
  const size_t anchor = ed.caret_at_end ? ed.sel_start : ed.sel_end;
  ed.sel_start = std::min(anchor, to);
  ed.sel_end = std::max(anchor, to);
  ed.caret_at_end = to >= anchor;
}

}  // namespace

// ---- Focus registry ----

void focus_register(int identity, int mask) {
  registry.push_back({identity, mask});
}

bool focus_has(int identity) {
  return identity != 0 && identity == focus_identity;
}

int focused_widget() {
  return focus_identity;
}

void focus_set(int identity) {
  focus_identity = identity;
}

// Returns this widget's keys in arrival order and removes them, so each key is handled once.
std::vector<queued_key> focus_take_keys(int identity) {
  std::vector<queued_key> mine;
  for (const queued_key& k : pending) {
    if (k.target == identity) mine.push_back(k);
  }
  std::erase_if(pending, [identity](const queued_key& k) { return k.target == identity; });
  return mine;
}

// Only the listed codes count as named keys. Any other code, including those of letters and
// digits, counts as a character key; 188 is treated as named.
bool is_character_key(int code) {
  const bool named = code == 8 || code == 9 || code == 12 || code == 13 || code == 27 ||
                     (code >= 33 && code <= 47) || (code >= 112 && code <= 135) || code == 188;
  return !named;
}

bool mask_accepts(int mask, int ch, int code) {
  // Unmatched keys fall into the 0x200 catch-all class.
  int bit = 0x200;
  if (code == 9) {
    bit = 0x1;
  } else if (code == 13 || code == 187) {
    bit = 0x2;
  } else if (code == 8 || code == 46) {
    bit = 0x4;
  } else if (code == 27) {
    bit = 0x8;
  } else if (code >= 33 && code <= 40) {
    bit = 0x10;
  } else if (!is_character_key(code)) {
    bit = 0x200;  // Clear, Insert, the function keys, keypad Enter: "any other"
  } else if (ch < 128 && std::isalpha(ch)) {
    bit = 0x20;
  } else if (ch < 128 && std::isdigit(ch)) {
    bit = 0x40;
  } else if (ch == '+' || ch == '-') {
    bit = 0x80;
  } else if (ch >= 32 && ch != 127 && ch < 256) {
    bit = 0x100;
  }
  // Example: the text-field mask 500 is 0x1F4, which has bits 0x4, 0x10, 0x20, 0x40, 0x80 and
  // 0x100. Tab (0x1), codes 13 and 187 (0x2), code 27 (0x8) and the catch-all (0x200) are
  // therefore not queued for it.
  return (mask & bit) != 0;
}

bool toolkit_key(int ch, int code, int flags) {
  if (current_screen == alert_screen || (flags & key_release)) return false;
  const auto it = std::find_if(registry.begin(), registry.end(),
                               [](const registration& r) { return r.identity == focus_identity; });
  // A focused widget that has not registered since the last reset loses the focus. This runs
  // before it is dereferenced, so it is never end() there.
  if (focus_identity != 0 && it == registry.end()) focus_identity = 0;
  // When the mask rejects a key, Tab still moves the focus, and other keys return false so the
  // caller's other handling can see them.
  if (focus_identity != 0 && mask_accepts(it->mask, ch, code)) {
    // A widget's queue holds 64 keys; more in one frame are dropped.
    if (std::count_if(pending.begin(), pending.end(), [](const queued_key& k) {
          return k.target == focus_identity;
        }) < key_queue_limit) {
      pending.push_back({ch, code, flags, focus_identity});
    }
    // Returns true even when the queue is full, so a dropped key is still consumed.
    return true;
  }
  if (code == 9) {
    tab_focus(flags & key_shift);
    return true;
  }
  return false;
}

// Until these hooks are installed, keys never reach the focus registry and widgets receive no
// queued keys.
void install_widget_hooks() {
  ui_hooks.key_handler = toolkit_key;
  ui_hooks.focus_clear = focus_clear;
  ui_hooks.focus_registry = registry_reset;
}

// ---- Editing ----

size_t caret_at(std::string_view text, float dx) {
  float x = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const float w = OGL_string_width(text.substr(i, 1));
    if (dx < x + w / 2) return i;
    x += w;
  }
  return text.size();
}

void edit_key(text_editor& ed, int ch, int code, int flags) {
  if (!ed.text) return;
  std::string& t = *ed.text;
  // The string may have changed outside the editor since the last frame, so the selection is
  // clamped before use.
  ed.sel_end = std::min(ed.sel_end, t.size());
  ed.sel_start = std::min(ed.sel_start, ed.sel_end);
  const bool extend = flags & key_shift;
  // remembered_x survives only characters 30 and 31; any other key clears it.
  if (ch != 30 && ch != 31) ed.remembered_x = -1;
  // If a selection exists, it is erased. Otherwise code 46 removes the byte after the caret, and
  // backspace removes the byte before it.
  if (ch == 8 || code == 46) {
    if (ed.sel_end > ed.sel_start) {
      erase_selection(ed);
    } else if (code == 46 && ed.sel_end < t.size()) {
      t.erase(ed.sel_end, 1);  // Delete removes the byte after the caret
      ed.changed = true;
    } else if (code != 46 && ed.sel_start > 0) {
      t.erase(--ed.sel_start, 1);
      ed.sel_end = ed.sel_start;
      ed.changed = true;
    }
  } else if (ch == 28 || ch == 29) {
    const size_t c = ed.caret();
    // Character 28 steps back one byte and stops at 0; character 29 steps forward and stops at the
    // end.
    const size_t to = ch == 28 ? (c > 0 ? c - 1 : 0) : std::min(c + 1, t.size());
    move_caret(ed, to, extend);
  } else if (ch == 30 || ch == 31) {
    move_caret(ed, ch == 30 ? 0 : t.size(), extend);
  } else if (code == 33 || code == 36 || code == 34 || code == 35) {
    // One line: Home and Page Up reach its start, End and Page Down its end.
    move_caret(ed, code == 33 || code == 36 ? 0 : t.size(), extend);
  } else if (is_character_key(code) && ch >= 32 && ch != 127 && ch < 256) {
    // The limit counts the length after the selection is replaced. With size 10, max_len 10 and
    // three bytes selected, 7 < 10 so typing is allowed; with no selection it is refused.
    if (t.size() - (ed.sel_end - ed.sel_start) >= ed.max_len) return;
    if (ed.sel_end > ed.sel_start) erase_selection(ed);
    t.insert(ed.sel_start, 1, static_cast<char>(ch));
    ed.sel_end = ++ed.sel_start;
    ed.caret_at_end = true;
    ed.changed = true;
  }
}

float field_scroll(float scroll, float caret_x, float text_w, float width) {
  // Example: width 100 gives room 98. With text 150 wide, the caret at 140 and scroll 0, 140 - 0 >
  // 98, so scroll becomes 42.
  const float room = std::max(1.0f, width - 2);  // the caret's line stays inside too
  // Clamping first pulls the text back when it has shrunk, so no empty space is left after its
  // end.
  scroll = std::min(scroll, std::max(0.0f, text_w - room));
  if (caret_x - scroll > room) scroll = caret_x - room;
  if (caret_x < scroll) scroll = caret_x;
  return std::max(0.0f, scroll);
}

// ---- Slider ----

float slider_knob_y(float bottom, float top, int min, int max, int value) {
  // An empty range pins the knob at the top.
  if (max <= min) return top - 10;
  const float f = static_cast<float>(value - min) / static_cast<float>(max - min);
  // Values grow downward: min sits at top-10 and max at bottom+9. With bottom 0, top 100 and
  // f=0.5, the knob is at 90 + 0.5·(9-90) = 49.5.
  return std::clamp(top - 10 + f * ((bottom + 9) - (top - 10)), bottom + 9, top - 10);
}

int slider_drag_value(float bottom, float top, int min, int max, float pointer_y) {
  // Uses 11-pixel insets at both ends. With bottom 0, top 100 and the pointer at 50, f =
  // (50-89)/(11-89) = 0.5, so range 0..10 gives 5. The cast truncates fractional values.
  const float f = (pointer_y - (top - 11)) / ((bottom + 11) - (top - 11));
  const float v =
      std::clamp(min + (max - min) * f, static_cast<float>(min), static_cast<float>(max));
  return static_cast<int>(v);
}

// Clicks count only within 11 pixels of the track's centre. The 20-pixel band above the top
// subtracts 1, the band below the bottom adds 1, and the track moves the value by 10 toward the
// side clicked. The caller clamps the result.
int slider_click(float x, float bottom, float top, int value, float knob_y, float px, float py) {
  if (px < x - 11 || px > x + 11) return value;
  if (py >= top && py <= top + 20) return value - 1;
  if (py >= bottom - 20 && py <= bottom) return value + 1;
  if (py > bottom && py < top) return py < knob_y ? value + 10 : value - 10;
  return value;
}

btn_result BTN_slider(int index, float x, float bottom, float top, int min, int max, int* value) {
  BTN_frame0(6, x, std::round((top + bottom) / 2), top - bottom);
  if (min >= max) return btn_none;
  // A slider with index above 3 or below 0 still draws and answers clicks, but it has no drag
  // slot, so it cannot be dragged.
  if (index > 3) ALERT(t_alert, "Too many sliders!", "", "", "");
  bool* slot = index >= 0 && index <= 3 ? &drag_slot[index] : nullptr;
  float knob = slider_knob_y(bottom, top, min, max, *value);
  const bool free_pointer = captured_widget == -1;
  // A drag starts only while the button is held, no widget holds the capture, and the pointer is
  // within 11 pixels of the knob's centre.
  if (slot && input.mouse_held && free_pointer && std::fabs(input.mouse_x - x) <= 11 &&
      std::fabs(input.mouse_y - knob) <= 11) {
    *slot = true;
  }
  const bool dragging = slot && *slot && input.mouse_held;
  if (dragging) {
    *value = slider_drag_value(bottom, top, min, max, input.mouse_y);
  } else {
    if (slot) *slot = false;
    // While a long press is held, the click step repeats on each 200 ms tick.
    const bool repeat = input.long_press && frame_clock.tick[tick_200ms];
    if (free_pointer && (input.mouse_pressed || repeat)) {
      *value = slider_click(x, bottom, top, *value, knob, input.mouse_x, input.mouse_y);
    }
  }
  *value = std::clamp(*value, min, max);
  // The knob is recomputed so it is drawn at the clamped new value.
  knob = slider_knob_y(bottom, top, min, max, *value);
  const int colour = dragging ? palette::glass_text : palette::untinted;
  // Draws the top arrow, then the knob, then the bottom arrow, all tinted while dragging.
  draw_icon(x - 9, top + 8 - 11, 18, 22, 83, 266, 18, 22, colour);
  draw_icon(x - 9, knob - 12, 18, 24, 83, 240, 18, 24, colour);
  draw_icon(x - 9, bottom - 10 - 11, 18, 22, 83, 216, 18, 22, colour);
  return dragging ? btn_dragging : btn_none;
}

// ---- Text field ----

namespace {

// x is where the text starts: left of the field by the editor's scroll.
void draw_field_text(float x, float y, const std::string& text, bool focused) {
  // The caret and selection are drawn only for the string the shared editor currently points at.
  if (focused && editor.text == &text) {
    const float s = OGL_string_width(std::string_view(text).substr(0, editor.sel_start));
    const float e = OGL_string_width(std::string_view(text).substr(0, editor.sel_end));
    if (editor.sel_end > editor.sel_start) {
      OGL_fill_rect(palette::text_selection, 1.0f, x + s, y - 2, e - s, 11);
    } else {
      OGL_line(palette::list_text, 1.0f, x + s, y - 2, x + s, y + 8);
    }
  }
  OGL_draw_string(palette::list_text, x, y, text, 9999, charset_proportional, 0);
}

}  // namespace

btn_result BTN_text_field(float x, float y, std::string* text, size_t max_len,
                          std::string_view label, float width, bool take_focus) {
  // The identity comes from the position: x=100, y=50 gives 819250. A field redrawn at the same
  // spot keeps its focus across frames.
  const int identity = static_cast<int>(y + 8192 * x);
  // 500 is 0x1F4: backspace/Delete, the 33–40 navigation keys, letters, digits, '+'/'-' and other
  // printable characters.
  focus_register(identity, 500);
  const bool pressed_here =
      input.mouse_pressed && captured_widget == -1 && pointer_in(x, x + width, y, y + 8);
  bool select_all = false;
  if (pressed_here) {
    focus_set(identity);
  } else if (take_focus && focused_widget() == 0) {
    focus_set(identity);
    select_all = true;
  }
  const bool focused = focus_has(identity);
  editor.changed = false;
  if (focused) {
    // The editor is rebuilt when another field or another string gains the focus, so one field's
    // selection never carries over to another.
    if (editor_identity != identity || editor.text != text) {
      editor = text_editor{};
      editor.text = text;
      editor_identity = identity;
      if (select_all) editor.sel_end = text->size();
      editor.caret_at_end = true;
    }
    editor.max_len = max_len;
    editor.sel_end = std::min(editor.sel_end, text->size());
    editor.sel_start = std::min(editor.sel_start, editor.sel_end);
    // Adding the scroll turns the pointer's x into a position in the text. The result is used only
    // for a press or a drag.
    const size_t at = caret_at(*text, input.mouse_x - x + editor.scroll);
    if (pressed_here) {
      editor.sel_start = editor.sel_end = at;
    } else if (input.mouse_held && !input.mouse_pressed && editor_identity == identity &&
               pointer_in(x, x + width, y - 4, y + 12)) {
      move_caret(editor, at, true);
    }
    for (const queued_key& k : focus_take_keys(identity)) edit_key(editor, k.ch, k.code, k.flags);
    if (text->size() > max_len) text->resize(max_len);
    const std::string_view shown(*text);
    editor.scroll = field_scroll(editor.scroll, OGL_string_width(shown.substr(0, editor.caret())),
                                 OGL_string_width(shown), width);
  } else if (editor_identity == identity) {
    // Losing the focus releases the editor, so it no longer points at this string.
    editor_identity = 0;
    editor.text = nullptr;
  }
  if (text->size() > max_len) text->resize(max_len);
  const label_parts p = split_label(label);
  BTN_frame1(9, x + width / 2 - 2, y + 3, width + 10, palette::untinted);
  OGL_draw_string(palette::label_text, x - 12, y, p.left, 9999, charset_proportional, 2);
  OGL_draw_string(palette::label_text, x + width + 6, y, p.right, 9999, charset_proportional, 0);
  // The box reaches one row below the text's descenders (g, j, p, q, y).
  OGL_scissor(x - 1, y - 4, width + 2, 12);
  const bool editing = focused && editor.text == text;
  draw_field_text(x - (editing ? editor.scroll : 0), y, *text, focused);
  OGL_scissor_off();
  return focused && editor.changed ? btn_changed : btn_none;
}

// ---- Scrolling list ----

namespace {

// Keeps the scroll row within r rows of the selection. With r=10, selection 50 and scroll 30,
// scroll becomes 40.
void keep_in_view(int* scroll, int selection, int r) {
  *scroll = std::clamp(*scroll, selection - r, selection + r);
}

// Home and End select the first and last rows, Page Up and Page Down move
// the selection by a screenful less one row.
int list_jump(int code, int selection, int first, int last, int r) {
  // A screen shows 2r+1 rows, so a page is 2r; r=10 moves 20 rows. max(first, last) keeps the
  // clamp's upper bound from falling below its lower one.
  const int page = std::max(1, 2 * r);
  int to = code == 36 ? first : code == 35 ? last : selection + (code == 33 ? -page : page);
  return std::clamp(to, first, std::max(first, last));
}

void list_keys(int identity, int* scroll, int* selection, int first, int last, int r,
               const list_source& items) {
  for (const queued_key& k : focus_take_keys(identity)) {
    // Code 40 moves the selection down one row and 38 moves it up one.
    if (k.code == 40 || k.code == 38) {
      *selection = std::clamp(*selection + (k.code == 40 ? 1 : -1), first, std::max(first, last));
      keep_in_view(scroll, *selection, r);
      continue;
    }
    if (k.code >= 33 && k.code <= 36) {
      *selection = list_jump(k.code, *selection, first, last, r);
      keep_in_view(scroll, *selection, r);
      continue;
    }
    // Only printable character keys reach type-ahead, and only when the list has a text source.
    if (!is_character_key(k.code) || k.ch < 32 || k.ch == 127 || k.ch > 255 || !items.text) {
      continue;
    }
    const int found = type_ahead(list_prefix, identity, frame_clock.now, static_cast<char>(k.ch),
                                 first, last, [&](int i) { return items.text(i, items.ctx); });
    if (found >= 0) {
      *selection = found;
      keep_in_view(scroll, found, r);
    }
  }
}

// Maps a row's type to the x of its icon in the sheet, with columns 14 pixels apart. Other types
// get no icon.
bool icon_columns(int type, float& s) {
  switch (type) {
    case 1:
      s = 34;
      return true;
    case 3:
      s = 48;
      return true;
    case 4:
      s = 62;
      return true;
    case 7:
      s = 76;
      return true;
    case 5:
      s = 90;
      return true;
    case 9:
      s = 104;
      return true;
    case 10:
      s = 118;
      return true;
    case 11:
      s = 132;
      return true;
    default:
      return false;
  }
}

void list_rows(float x, float y, float width, int scroll, int selection, int first, int last, int r,
               const list_source& items, const list_source& second, const list_icon_source& icons) {
  // The scroll row is drawn at y, with rows 10 pixels apart. Rows before it (negative k) are drawn
  // higher, and rows outside first..last are skipped.
  for (int k = -r; k <= r; ++k) {
    const int index = scroll + k;
    if (index < first || index > last) continue;
    const float row_y = y - 10.0f * k;
    if (index == selection)
      OGL_fill_rect(palette::list_selection, 0.25f, x + 18, row_y - 6, width - 22, 10);
    if (items.text) {
      OGL_draw_string(palette::list_text, x + 20, row_y - 3, items.text(index, items.ctx), 9999,
                      charset_proportional, 0);
    }
    if (second.text) {
      OGL_draw_string(palette::list_text, x + 242, row_y - 3, second.text(index, second.ctx), 9999,
                      charset_proportional, 0);
    }
    float s = 0;
    if (icons.type && icon_columns(icons.type(index, icons.ctx), s)) {
      draw_icon(x + 4, row_y - 6, 12, 12, s, 82, 12, 12, palette::untinted);
    }
  }
}

}  // namespace

// The inverse of the row placement: a pointer 20 pixels above y gives scroll-2, rounded to the
// nearest row.
int list_row_index(int scroll, float y, float pointer_y) {
  return scroll - static_cast<int>(std::lround((pointer_y - y) / 10));
}

btn_result BTN_list(float x, float y, float width, float height, int* scroll, int* selection,
                    int first, int last, std::string* field_text, std::string_view field_label,
                    list_source items, list_source second, list_icon_source icons,
                    int slider_index) {
  x = std::round(x);
  y = std::round(y);
  if (width <= 0) width = 290;
  if (height <= 0) height = 220;
  // Example: height 220 gives lround(11) - 1 = 10, so 21 rows are shown.
  const int r = static_cast<int>(std::lround(height / 20)) - 1;
  const int identity = static_cast<int>(y + 8192 * x);
  // 496 is 0x1F0, which is the text-field mask without 0x4. Backspace and Delete are therefore
  // never queued for a list.
  focus_register(identity, 496);
  const bool over = pointer_in(x, x + width, y - height / 2, y + height / 2);
  if (input.mouse_pressed && over && captured_widget == -1) focus_set(identity);
  if (focus_has(identity)) list_keys(identity, scroll, selection, first, last, r, items);
  // The embedded field sits at fixed offsets below the list and takes the focus when no widget
  // holds it.
  if (field_text) BTN_text_field(x + 35, y - 131, field_text, 36, field_label, 252, true);
  if (last < first) return btn_none;
  BTN_frame2(16, x, y - height / 2, width, height, "");
  // The slider edits *scroll directly, so the slider and the list share the range first..last; the
  // slider's top is the first row.
  if (first < last) {
    BTN_slider(slider_index, x + width + 16, y - height / 2, y + height / 2, first, last, scroll);
  }
  if (over) {
    *scroll -= input.wheel_count;
    input.wheel_count = 0;
  }
  *scroll = std::clamp(*scroll, first, last);
  btn_result result = btn_none;
  if (input.mouse_pressed && over && captured_widget == -1) {
    *selection = list_row_index(*scroll, y, input.mouse_y);
    result = input.double_press ? btn_double_clicked : btn_none;
  }
  *selection = std::clamp(*selection, first, last);
  list_rows(x, y, width, *scroll, *selection, first, last, r, items, second, icons);
  if (focus_has(identity))
    OGL_frame_rect(palette::list_text, 1.0f, x, y - height / 2, width, height);
  return result;
}
