/*
 * Holds the frame-wide globals and the pure rules the main loop applies to them. screen_lookup
 * gives each screen's title, panel size and dialog flag, and compute_ui_origin centres that panel
 * in the window. advance_clock turns a new clock time into interval ticks and the long- and
 * double-press flags. want_frame, want_frame_at and plan_pass decide whether a pass draws or how
 * long it may wait, and frame_demand_served resets that demand once a frame is drawn. The pop-up
 * helpers hit-test and outline one menu_slot from menu_table, while help_box_layout and
 * cursor_cell place the help box and pick an atlas cell.
 */
#include "QKutils/GenC/qk_frame.h"

#include <algorithm>
#include <cmath>

bool quit_flag = false;
frame_clock_t frame_clock;
input_state_t input;
int current_screen = -1;
std::string screen_title;
ui_point ui_origin{0, 0};
ui_hooks_t ui_hooks;
int captured_widget = -1;
intptr_t open_list = 0;
popup_delivery_t popup_delivery;
frame_demand_t frame_demand;

// ---- Screens ----

screen_info screen_lookup(int screen, int win_w, int win_h) {
  // Each listed screen is a dialog with a fixed panel. Any other number, including the main screen
  // 0 and the start-up -1, takes the window's size as its panel, keeps the title and is no dialog.
  switch (screen) {
    case 1:
      return {"EULA", 500, 300, true};
    case 2:
      return {"Prefs", 600, 380, true};
    case 993:
      return {"Livery", 561, 474, true};
    case 994:
      return {"", 600, 300, true};
    case 995:
      return {"", 420, 250, true};
    case 996:
      return {"", 300, 166, true};
    case 997:
      return {"", 700, 146, true};
    case 998:
      return {"", 561, 474, true};
    case 999:
      return {"", 330, 474, true};
    default:
      return {nullptr, win_w, win_h, false};
  }
}

bool is_dialog_screen(int screen) {
  // Only the dialog flag is read, so the window size passed does not matter.
  return screen_lookup(screen, 0, 0).dialog;
}

ui_point compute_ui_origin(int panel_w, int panel_h, int win_w, int win_h) {
  // Half the spare room, rounded to nearest and never negative: a 600-wide panel in a 1024-wide
  // window gives 212, 5 spare units give 3 (2.5 rounds away from zero), and a panel wider than the
  // window gives 0.
  auto half = [](int diff) { return std::max(0, static_cast<int>(std::lround(diff / 2.0))); };
  return {half(win_w - panel_w), half(win_h - panel_h)};
}

ui_point startup_ui_origin(int win_w, int win_h) {
  // A 1280 x 1024 window gives (128, 256).
  return {std::max(0, (win_w - 1024) / 2), std::max(0, win_h - 768)};
}

bool pointer_in(float x0, float x1, float y0, float y1) {
  return input.mouse_x >= x0 && input.mouse_x <= x1 && input.mouse_y >= y0 && input.mouse_y <= y1;
}

// ---- Frame clock ----

void advance_clock(double now) {
  frame_clock.now = now;
  for (int i = 0; i < tick_count; ++i) {
    // A tick fires when more than its interval has passed since it last fired, with the clock
    // moving either way. With tick_ref 0 and now 1.2, tick_1s fires and its reference becomes 1.2.
    frame_clock.tick[i] = std::fabs(now - frame_clock.tick_ref[i]) > tick_intervals[i];
    if (frame_clock.tick[i]) frame_clock.tick_ref[i] = now;
  }
  // Both press flags are computed before a new press updates press_time, so double_press compares
  // against the previous press: presses at 3.0 and 3.2 make the second one a double press.
  input.long_press = input.mouse_held && now - input.press_time > 0.25;
  input.double_press = input.mouse_pressed && now < input.press_time + 0.25;
  if (input.mouse_pressed) {
    input.last_move_time = input.press_time = now;
    input.mouse_held = true;
    if (ui_hooks.focus_clear) ui_hooks.focus_clear();
  }
  if (input.mouse_released) input.mouse_held = input.long_press = false;
  // Moves of half a unit or less do not count, so pointer jitter does not keep resetting the rest
  // time that the help box and cursor hiding depend on.
  if (std::fabs(input.mouse_x - input.last_x) > 0.5f ||
      std::fabs(input.mouse_y - input.last_y) > 0.5f) {
    input.last_move_time = now;
  }
  input.last_x = input.mouse_x;
  input.last_y = input.mouse_y;
  if (ui_hooks.pulse_colours) ui_hooks.pulse_colours(now);
}

// ---- Frames on demand ----

void want_frame() {
  frame_demand.now = true;
}

void want_frame_at_once() {
  frame_demand.now = frame_demand.at_once = true;
}

void want_frame_at(double when) {
  frame_demand.at = std::min(frame_demand.at, when);
}

pass_plan plan_pass(double now, bool always_draw) {
  if (always_draw || frame_demand.now || input.mouse_held || now >= frame_demand.at) {
    return {true, 0.0};
  }
  // Otherwise the wait runs up to the wanted time, capped. With at 10.5 and now 10.2 it is 0.3 s;
  // with no_frame_wanted it is idle_wait_max.
  return {false, std::min(frame_demand.at - now, idle_wait_max)};
}

void frame_demand_served() {
  frame_demand = {false, false, no_frame_wanted};
}

// ---- The pop-up menu ----

namespace {

bool choosable(const menu_item& item) {
  // Empty labels, and labels starting with '-' or '=', are never chosen or hovered.
  return !item.label.empty() && item.label[0] != '-' && item.label[0] != '=';
}

}  // namespace

int popup_choice(const menu_slot& slot, float x, float y) {
  for (size_t i = 0; i < slot.items.size(); ++i) {
    const menu_rect& r = slot.items[i].rect;
    if (choosable(slot.items[i]) && x >= r.x1 && x <= r.x2 && y >= r.y1 && y <= r.y2) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

int popup_hover(const menu_slot& slot, float x, float y) {
  int hovered = -1;
  for (size_t i = 0; i < slot.items.size(); ++i) {
    const menu_rect& r = slot.items[i].rect;
    if (choosable(slot.items[i]) && x >= r.x1 && x <= r.x2 && y >= r.y1 && y <= r.y2 - 1) {
      hovered = static_cast<int>(i);
    }
  }
  return hovered;
}

popup_box popup_outline(const menu_slot& slot) {
  popup_box box{9999, 9999, 0, 0};
  bool any = false;
  for (const menu_item& item : slot.items) {
    if (item.label.empty()) continue;
    any = true;
    box.left = std::min<int>(box.left, item.rect.x1);
    box.right = std::max<int>(box.right, item.rect.x2);
    if (item.rect.y1 < box.bottom) box.bottom = item.rect.y1 - 2;
    if (item.rect.y2 > box.top) box.top = item.rect.y2 + 2;
  }
  // A slot with no labelled items gives an all-zero box.
  return any ? box : popup_box{0, 0, 0, 0};
}

std::vector<menu_slot>& menu_table() {
  // Built on first use and empty until menu_table_reset fills it.
  static std::vector<menu_slot> table;
  return table;
}

void menu_table_reset() {
  // Replaces every slot with a default one, menu_slot_count in all, so indexes up to popup_slot
  // are valid afterwards.
  menu_table().assign(menu_slot_count, menu_slot{});
}

// ---- Help box and cursor cells ----

help_box_t help_box_layout(size_t text_len, float mouse_x, float mouse_y, ui_point origin,
                           int win_w, int win_h) {
  // Ten units of height per 50 bytes, plus 20, clamped to 60..300. For example, 120 bytes give 40,
  // raised to 60; 2000 bytes give 420, cut to 300.
  int h = std::clamp(static_cast<int>(text_len / 50) * 10 + 20, 60, 300);
  // Bounds are in window terms; the lower bound wins when they cross.
  auto keep = [](int v, int low, int high) { return std::max(low, std::min(v, high)); };
  // The box starts 415 units left of the pointer and 15 above it. Each position is shifted into
  // window terms, clamped, then shifted back.
  int x = keep(static_cast<int>(mouse_x) - 415 + origin.x, 10, win_w - 410) - origin.x;
  int y = keep(static_cast<int>(mouse_y) + 15 + origin.y, 10, win_h - h - 20) - origin.y;
  return {x, y, h};
}

bool cursor_cell(int kind, bool held, int& column, int& row) {
  static const int cells[12][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}, {2, 1},  {3, 1},
                                   {2, 0}, {3, 0}, {4, 1}, {4, 0}, {-1, 1}, {-1, 0}};
  // Kinds outside 3..14 have no cell and leave column and row untouched.
  if (kind < 3 || kind > 14) return false;
  column = cells[kind - 3][0];
  row = cells[kind - 3][1];
  // Kinds 11 and 12 use column 5 while the button is held.
  if ((kind == 11 || kind == 12) && held) column = 5;
  return true;
}
