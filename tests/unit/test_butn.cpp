// The toolkit's geometry and logic without a display: labels, frame tiling,
// bars, the slider, the editor, type-ahead, the text list and the focus keys.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "QKutils/OOPS_cpp/butn.h"
#include "QKutils/OOPS_cpp/oglp.h"

namespace {

TEST(Butn, LabelParts) {
  label_parts p = split_label("Left|Right{ help here");
  EXPECT_EQ(p.left, "Left");
  EXPECT_EQ(p.right, "Right");
  EXPECT_EQ(p.help, "help here");
  p = split_label("Only{xhelp");
  EXPECT_EQ(p.left, "Only");
  EXPECT_EQ(p.right, "");
  EXPECT_EQ(p.help, "help");
  p = split_label("Plain");
  EXPECT_EQ(p.left, "Plain");
  EXPECT_EQ(p.help, "");
  p = split_label("a|b|c");  // the last bar splits
  EXPECT_EQ(p.left, "a|b");
  EXPECT_EQ(p.right, "c");
}

TEST(Butn, LabelSplitting) {
  const std::string label = "The quick brown fox jumps over it";  // 33 bytes
  ASSERT_EQ(label.size(), 33u);
  label_lines l = label_layout(label, 0);
  ASSERT_TRUE(l.split);
  EXPECT_EQ(l.first, "The quick brown");  // the space at 15 is nearest 16.5
  EXPECT_EQ(l.second, "fox jumps over it");
  l = label_layout("-" + label, 0);
  EXPECT_FALSE(l.split);
  EXPECT_EQ(l.first, label);
  EXPECT_FALSE(label_layout(label, 1).split);           // centred: never
  EXPECT_FALSE(label_layout("twelve bytes", 2).split);  // 12 bytes: short enough
  EXPECT_FALSE(label_layout("NoBreakCharactersHere", 2).split);
}

// The outer corners of a set of tiles.
struct box {
  float x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
};
box bounds(const std::vector<tile>& tiles) {
  box b;
  for (const tile& t : tiles) {
    b.x0 = std::min(b.x0, t.x0), b.y0 = std::min(b.y0, t.y0);
    b.x1 = std::max(b.x1, t.x1), b.y1 = std::max(b.y1, t.y1);
  }
  return b;
}

TEST(Butn, PanelTiling) {
  const std::vector<tile> t = frame2_tiles(15, 10, 10, 200, 100, {0, 0});
  const box b = bounds(t);
  EXPECT_EQ(b.x0, 1);
  EXPECT_EQ(b.y0, -4);
  EXPECT_EQ(b.x1, 219);
  EXPECT_EQ(b.y1, 114);
  // 218 wide: corners of 35, middles of 30: (218 - 70) / 30 = 4.93 -> 5 middles,
  // the last cut at 183 with its texture cut in proportion.
  const std::vector<span> cols = tile_axis(1, 218, 35, 35, 100, 405);
  ASSERT_EQ(cols.size(), 7u);
  EXPECT_EQ(cols[5].p0, 156);
  EXPECT_EQ(cols[5].p1, 184);
  EXPECT_NEAR(cols[5].t1 - cols[5].t0, 28, 1e-4);
  EXPECT_EQ(cols[6].p0, 184);
  EXPECT_EQ(cols[6].t1, 505);
  // The UI origin moves everything.
  EXPECT_EQ(bounds(frame2_tiles(15, 10, 10, 200, 100, {302, 259})).x0, 303);
  // Narrower than its two corners: both corners and one empty middle.
  const std::vector<span> narrow = tile_axis(0, 50, 35, 35, 100, 0);
  ASSERT_EQ(narrow.size(), 3u);
  EXPECT_EQ(narrow[1].p1 - narrow[1].p0, 0);
  EXPECT_TRUE(frame2_tiles(21, 0, 0, 10, 10, {0, 0}).empty());
}

TEST(Butn, BarsAndTrack) {
  // Bar 9 adds 4 to the rounded width and centres on the rounded x.
  box b = bounds(frame1_tiles(9, 100.4f, 50, 101, {0, 0}));
  EXPECT_EQ(b.x1 - b.x0, 2 * 51 + 4);
  EXPECT_EQ(b.x0, 100 - 53);
  EXPECT_EQ(b.y0, 37);
  EXPECT_EQ(b.y1, 63);
  b = bounds(frame1_tiles(0, 100, 50, 100, {0, 0}));  // title bars sit 3 lower
  EXPECT_EQ(b.y0, 50 - 3 - 13);
  EXPECT_TRUE(frame1_tiles(6, 0, 0, 10, {0, 0}).empty());
  b = bounds(frame0_tiles(100, 200, 100, {0, 0}));
  EXPECT_EQ(b.x0, 90);
  EXPECT_EQ(b.x1, 110);
  EXPECT_EQ(b.y1 - b.y0, 108);
}

TEST(Butn, SliderMapping) {
  EXPECT_EQ(slider_knob_y(0, 200, 0, 100, 0), 190);
  EXPECT_EQ(slider_knob_y(0, 200, 0, 100, 100), 9);
  EXPECT_EQ(slider_knob_y(0, 200, 0, 100, 500), 9);  // clamped
  EXPECT_EQ(slider_drag_value(0, 200, 0, 100, 189), 0);
  EXPECT_EQ(slider_drag_value(0, 200, 0, 100, 11), 100);
  EXPECT_EQ(slider_drag_value(0, 200, 0, 100, 100), 50);
  EXPECT_EQ(slider_drag_value(0, 200, 0, 100, 101), 49);  // truncated
  EXPECT_EQ(slider_drag_value(0, 200, 0, 100, -50), 100);
  const float knob = slider_knob_y(0, 200, 0, 100, 3);
  struct click {
    float px, py;
    int expected;
  };
  const click clicks[] = {{100, 50, 13},   // track below the knob: page down
                          {100, 195, -7},  // track above it: page up
                          {100, 210, 2},   // up arrow
                          {100, -10, 4},   // down arrow
                          {120, 50, 3}};   // beside the slider
  for (const click& c : clicks) {
    EXPECT_EQ(slider_click(100, 0, 200, 3, knob, c.px, c.py), c.expected) << c.px << "," << c.py;
  }
}

TEST(Butn, EditorKeys) {
  std::string s = "hello";
  text_editor ed;
  ed.text = &s;
  ed.sel_start = ed.sel_end = 5;
  edit_key(ed, '!', 0, 0);
  EXPECT_EQ(s, "hello!");
  EXPECT_TRUE(ed.changed);
  edit_key(ed, 28, 37, 0);
  edit_key(ed, 28, 37, key_shift);  // extend left over "o"
  EXPECT_EQ(ed.sel_start, 4u);
  EXPECT_EQ(ed.sel_end, 5u);
  edit_key(ed, 'X', 0, 0);  // replaces the selection
  EXPECT_EQ(s, "hellX!");
  edit_key(ed, 8, 8, 0);
  EXPECT_EQ(s, "hell!");
  edit_key(ed, 30, 38, 0);  // up: the start
  EXPECT_EQ(ed.caret(), 0u);
  edit_key(ed, 8, 8, 0);  // nothing before the caret
  EXPECT_EQ(s, "hell!");
  edit_key(ed, 0xFF, 46, 0);  // Delete removes the byte after the caret
  EXPECT_EQ(s, "ell!");
  edit_key(ed, 31, 40, key_shift);  // down with extend selects to the end
  EXPECT_EQ(ed.sel_end - ed.sel_start, 4u);
  edit_key(ed, 8, 8, 0);
  EXPECT_EQ(s, "");

  std::string full = "abcde";
  text_editor limited;
  limited.text = &full;
  limited.max_len = 5;
  limited.sel_start = limited.sel_end = 2;
  edit_key(limited, 'z', 0, 0);
  EXPECT_EQ(full, "abcde");
  EXPECT_FALSE(limited.changed);
  EXPECT_EQ(caret_at("Il", 4), 1u);  // I is 3 wide, l 3: 4 is nearer the second
}

TEST(Butn, FieldKeepsTheCaretInView) {
  // 33 W's (11 units each) in a 250-wide field: the end of the text and the
  // caret after it are scrolled in, 2 units inside the right edge.
  const float long_text = 33 * OGL_string_width("W");
  EXPECT_EQ(field_scroll(0, long_text, long_text, 250), long_text - 248);
  EXPECT_EQ(field_scroll(0, 50, 50, 250), 0);              // a short text does not move
  EXPECT_EQ(field_scroll(115, 200, long_text, 250), 115);  // a caret in view moves nothing
  EXPECT_EQ(field_scroll(115, 0, long_text, 250), 0);      // back to the start
  EXPECT_EQ(field_scroll(115, 30, long_text, 250), 30);    // just far enough left
  EXPECT_EQ(field_scroll(115, 100, 100, 250), 0);          // a text cut short comes back
  EXPECT_EQ(field_scroll(200, long_text, long_text, 250), long_text - 248);  // no room wasted
}

TEST(Butn, ListRowUnderThePointer) {
  // Rows are 10 apart, the scroll position on the centre row, later rows below.
  EXPECT_EQ(list_row_index(5, 180, 180), 5);
  EXPECT_EQ(list_row_index(5, 180, 184.9f), 5);
  EXPECT_EQ(list_row_index(5, 180, 175), 6);  // halves round away from the centre
  EXPECT_EQ(list_row_index(5, 180, 150), 8);
  EXPECT_EQ(list_row_index(5, 180, 200), 3);
}

TEST(Butn, TypeAhead) {
  const std::vector<std::string> items = {"alpha", "Abacus", "abc", "beta", "Bravo"};
  auto text = [&](int i) { return items[i]; };
  type_ahead_state st;
  EXPECT_EQ(type_ahead(st, 7, 10.0, 'a', 0, 4, text), 0);
  EXPECT_EQ(type_ahead(st, 7, 10.5, 'B', 0, 4, text), 1);   // "aB" matches Abacus
  EXPECT_EQ(type_ahead(st, 7, 12.0, 'b', 0, 4, text), 3);   // over a second: "b" alone
  EXPECT_EQ(type_ahead(st, 8, 12.1, 'r', 0, 4, text), -1);  // another list restarts: "r"
  EXPECT_EQ(type_ahead(st, 8, 12.2, 'x', 1, 2, text), -1);
}

TEST(Butn, TextList) {
  std::vector<std::string> items = text_list_items("Mac-Windows-Linux");
  EXPECT_EQ(items, (std::vector<std::string>{"Mac", "Windows", "Linux"}));
  std::string many;
  for (int i = 0; i < 305; ++i) many += "x-";
  EXPECT_EQ(text_list_items(many).size(), 300u);
  // Rows: the selection on the list's own line, later items below.
  const std::vector<menu_item> rows = text_list_rows(items, 1, 100, 200, 40);
  EXPECT_EQ(rows[1].rect.y1, 197);
  EXPECT_EQ(rows[1].rect.y2, 209);
  EXPECT_EQ(rows[2].rect.y1, 185);
  EXPECT_EQ(rows[0].rect.y2, 221);
  EXPECT_EQ(rows[0].rect.x1, 78);
  EXPECT_EQ(rows[0].rect.x2, 124);
  // An oversized menu walks back onto the screen one row per call.
  EXPECT_EQ(text_list_walk(0, 30, 100, 0, 768), 1);
  EXPECT_EQ(text_list_walk(29, 30, 700, 0, 768), 28);
  EXPECT_EQ(text_list_walk(5, 10, 400, 0, 768), 5);
}

TEST(Butn, FocusMasks) {
  EXPECT_TRUE(mask_accepts(500, 'a', 65));
  EXPECT_TRUE(mask_accepts(500, '7', 55));
  EXPECT_TRUE(mask_accepts(500, '-', 177));
  EXPECT_TRUE(mask_accepts(500, '.', 185));
  EXPECT_TRUE(mask_accepts(500, 8, 8));
  EXPECT_TRUE(mask_accepts(500, 28, 37));
  EXPECT_FALSE(mask_accepts(500, 13, 13));
  EXPECT_FALSE(mask_accepts(500, 9, 9));
  EXPECT_FALSE(mask_accepts(500, 27, 27));
  EXPECT_FALSE(mask_accepts(496, 8, 8));  // the list leaves Backspace to others
}

TEST(Butn, KeysReachTheFocusedWidgetOnly) {
  install_widget_hooks();
  focus_register(11, 500);
  focus_register(22, 496);
  focus_set(0);
  EXPECT_TRUE(toolkit_key(9, 9, key_press));  // Tab: the first registered
  EXPECT_EQ(focused_widget(), 11);
  EXPECT_TRUE(toolkit_key('q', 81, key_press));
  EXPECT_FALSE(toolkit_key(13, 13, key_press));  // Return stays with the main loop
  EXPECT_FALSE(toolkit_key('q', 81, key_release));
  EXPECT_TRUE(toolkit_key(9, 9, key_press | key_shift));  // back, wrapping
  EXPECT_EQ(focused_widget(), 22);
  const std::vector<queued_key> keys = focus_take_keys(11);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].ch, 'q');
  EXPECT_TRUE(focus_take_keys(11).empty());
  for (int i = 0; i < 70; ++i) toolkit_key('z', 90, key_press);
  EXPECT_EQ(focus_take_keys(22).size(), 64u);  // the queue is bounded
  focus_set(99);                               // not registered this frame: the focus is dropped
  EXPECT_FALSE(toolkit_key('a', 65, key_press));
  EXPECT_EQ(focused_widget(), 0);
  ui_hooks.focus_registry();
  focus_set(0);
}

// Widgets called without a display still test their input and return.
struct press_at {
  press_at(float x, float y) {
    input = input_state_t{};
    input.mouse_x = x;
    input.mouse_y = y;
    input.mouse_pressed = input.mouse_held = true;
    captured_widget = -1;
  }
  ~press_at() { input = input_state_t{}; }
};

TEST(Butn, ChoicesAndButtons) {
  int value = 0;
  {
    press_at p(100, 100);
    EXPECT_EQ(BTN_check(100, 100, &value, "Check|{ help", 0), 1);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(input.help_text, "help");
    EXPECT_EQ(BTN_check(100, 100, &value, "Check", 0), 1);  // the next frame: back again
    EXPECT_EQ(value, 0);
    EXPECT_EQ(BTN_check(100, 80, &value, "Check", 0), 0);  // 20 below: missed
    int selection = 2;
    EXPECT_EQ(BTN_radio(100, 100, &selection, 2, "Two"), 1);
    EXPECT_EQ(selection, 2);
    EXPECT_EQ(BTN_radio(100, 100, &selection, 3, "Three"), 1);
    EXPECT_EQ(selection, 3);
    EXPECT_EQ(BTN_button(90, 105, 40, false, 0, "OK", "-"), 1);
    EXPECT_EQ(BTN_button(90, 130, 40, false, 0, "OK", "-"), 0);
    captured_widget = popup_slot;  // a pop-up has the pointer: no widget sees it
    EXPECT_EQ(BTN_button(90, 105, 40, false, 0, "OK", "-"), 0);
  }
  int selection = 7;
  EXPECT_EQ(BTN_text_list(200, 200, &selection, "Mac-Windows-Linux", ""), 0);
  EXPECT_EQ(selection, 2);
  selection = -3;
  BTN_text_list(200, 200, &selection, "Mac-Windows-Linux", "");
  EXPECT_EQ(selection, 0);
  int slider = 5;
  EXPECT_EQ(BTN_slider(0, 100, 0, 200, 0, 0, &slider), 0);
  EXPECT_EQ(slider, 5);  // an empty range is left alone
}

// Keys as the toolkit gets them (character, key code): the keys known by
// their code alone move the caret or the selection, or do nothing, whatever
// character came with them; the others type it.
struct key_case {
  int ch, code;
  const char* text;  // the field's text after the key ("abc", caret at 1, before it)
  size_t caret;
  int selection;  // the list's selection after the key (2, "plum", before it)
};
const key_case key_cases[] = {
    {'P', 36, "abc", 0, 0},    // Home
    {'W', 35, "abc", 3, 4},    // End
    {'U', 33, "abc", 0, 0},    // Page Up
    {'V', 34, "abc", 3, 4},    // Page Down
    {0xC2, 116, "abc", 1, 2},  // F5
    {0x8D, 188, "abc", 1, 2},  // keypad Enter
    {'c', 45, "abc", 1, 2},    // Insert
    {'j', 47, "abc", 1, 2},    // Help
    {0x0B, 12, "abc", 1, 2},   // Clear
    {0, 46, "ac", 1, 2},       // Delete: the byte after the caret
    {28, 37, "abc", 0, 2},     // left
    {31, 40, "abc", 3, 3},     // down
    {'+', 107, "a+bc", 2, 2},  // keypad +
    {'w', 87, "awbc", 2, 3},   // w: type-ahead finds "Wine"
    {'[', 0, "a[bc", 2, 2},    // a key without a code types its character
    {0xE9, 0,
     "a\xE9"
     "bc",
     2, 2},  // so does a Latin-1 letter
};

// Sends one key to the focused widget between two frames, as the main loop does.
void frame_with_key(const key_case& k, const std::function<void()>& widget) {
  ui_hooks.focus_registry();
  widget();  // registers; the press below takes the focus
  input = input_state_t{};
  toolkit_key(k.ch, k.code, key_press);
  ui_hooks.focus_registry();
  widget();  // takes the key
}

TEST(Butn, KeysByTheirCode) {
  install_widget_hooks();
  captured_widget = -1;
  auto item = [](int i, void*) {
    static const char* const names[] = {"apple", "Pear", "plum", "Wine", "zebra"};
    return std::string(names[i]);
  };
  for (const key_case& k : key_cases) {
    std::string text = "abc";
    focus_set(0);
    input = input_state_t{};
    input.mouse_x = 104;  // in front of "b"
    input.mouse_y = 102;
    input.mouse_pressed = true;
    frame_with_key(k, [&] { BTN_text_field(100, 100, &text, 40, "", 250, false); });
    EXPECT_EQ(text, k.text) << "field, key code " << k.code;
    focus_set(0);
    ui_hooks.focus_registry();
    BTN_text_field(100, 100, &text, 40, "", 250, false);  // lets go of the editor
    frame_clock.now += 2;                                 // a new type-ahead search for every key
    int scroll = 2, selection = 2;
    input = input_state_t{};
    input.mouse_x = 100;
    input.mouse_y = 180;  // the centre row
    input.mouse_pressed = true;
    frame_with_key(k, [&] {
      BTN_list(10, 180, 520, 0, &scroll, &selection, 0, 4, nullptr, "", {item, nullptr}, {}, {});
    });
    EXPECT_EQ(selection, k.selection) << "list, key code " << k.code;
  }
  focus_set(0);
  input = input_state_t{};
}

TEST(Butn, EditorCaretByTheKeyCode) {
  for (const key_case& k : key_cases) {
    std::string s = "abc";
    text_editor ed;
    ed.text = &s;
    ed.sel_start = ed.sel_end = 1;
    edit_key(ed, k.ch, k.code, 0);
    EXPECT_EQ(s, k.text) << k.code;
    EXPECT_EQ(ed.caret(), k.caret) << k.code;
  }
}

TEST(Butn, ListSelectsAndOpens) {
  auto text = [](int i, void*) { return std::string(1, static_cast<char>('a' + i)); };
  int scroll = 5, selection = 5;
  std::string field;
  {
    press_at p(100, 160);  // two rows below the centre row
    EXPECT_EQ(
        BTN_list(10, 180, 520, 0, &scroll, &selection, 0, 9, nullptr, "", {text, nullptr}, {}, {}),
        0);
    EXPECT_EQ(selection, 7);
    input.double_press = true;
    EXPECT_EQ(
        BTN_list(10, 180, 520, 0, &scroll, &selection, 0, 9, nullptr, "", {text, nullptr}, {}, {}),
        1);
    input.mouse_pressed = false;
    input.wheel_count = 3;  // the wheel scrolls back and is used up
    BTN_list(10, 180, 520, 0, &scroll, &selection, 0, 9, nullptr, "", {text, nullptr}, {}, {});
    EXPECT_EQ(scroll, 2);
    EXPECT_EQ(input.wheel_count, 0);
  }
  // An empty folder: only the field is drawn, nothing is selected.
  scroll = selection = 0;
  EXPECT_EQ(BTN_list(10, 180, 520, 0, &scroll, &selection, 0, -1, &field, "File:", {text, nullptr},
                     {}, {}),
            0);
  focus_set(0);
}

}  // namespace
