// The toolkit's geometry and logic without a display: labels, frame tiling,
// bars, the slider, the editor, type-ahead, the text list and the focus keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QKutils/OOPS_cpp/butn.h"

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
