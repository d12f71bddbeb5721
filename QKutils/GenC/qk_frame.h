// The per-frame UI state that the drawing layer, the widgets and the main
// loop share: quit_flag, the frame clock and its ticks, the input of the
// current frame, the screens with their UI origins, the pop-up menu slots,
// the hooks through which the layers above plug into the frame, and what
// decides whether a pass of the loop draws a frame.  Pure geometry of the
// help box, the pop-up and the cursor cells sits here too.
//
// Main thread only.  Nothing here fails or raises alerts; it touches no X
// connection and no GL context, so every part works in tests without a
// display.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern bool quit_flag;

// Interval ticks of the frame clock, in the order of tick_intervals.
enum tick_index {
  tick_10s,
  tick_5s,
  tick_2s,
  tick_1s,
  tick_500ms,
  tick_200ms,
  tick_100ms,
  tick_50ms,
  tick_25ms,
  tick_count
};
inline constexpr double tick_intervals[tick_count] = {10, 5, 2, 1, 0.5, 0.2, 0.1, 0.05, 0.025};

struct frame_clock_t {
  double now = 0.0;      // seconds since the first frame
  long frame_count = 0;  // frames presented
  bool tick[tick_count] = {};
  double tick_ref[tick_count] = {};
};
extern frame_clock_t frame_clock;

// The frame clock step, given the clock's new `now`.
void advance_clock(double now);

// The per-frame input state, in interface units relative to the UI origin.
struct input_state_t {
  float mouse_x = 0, mouse_y = 0;
  bool mouse_pressed = false, mouse_released = false, mouse_held = false;
  bool long_press = false, double_press = false;
  int wheel_count = 0;
  bool confirm_key = false, escape_key = false, delete_key = false;
  double last_move_time = 0;
  double press_time = -1000.0;       // no earlier press: the first press is never a double one
  float last_x = 999, last_y = 999;  // the pointer at the previous frame
  std::string help_text;
  int cursor_kind = 0;
};
extern input_state_t input;
// The pointer lies in the rectangle x0..x1, y0..y1 (edges included).
bool pointer_in(float x0, float x1, float y0, float y1);

extern int current_screen;  // -1 at start-up, 0 the installer's main screen
extern std::string screen_title;
constexpr int alert_screen = 995;

struct screen_info {
  const char* title;  // null: the screen leaves the title as it is
  int width, height;  // the panel
  bool dialog;
};
screen_info screen_lookup(int screen, int win_w, int win_h);
bool is_dialog_screen(int screen);

struct ui_point {
  int x, y;
};
extern ui_point ui_origin;
ui_point compute_ui_origin(int panel_w, int panel_h, int win_w, int win_h);
// The start-up layout of the 1024 x 768 interface: centred across the window
// and against its top edge (y grows upward, so the offset is the spare height).
ui_point startup_ui_origin(int win_w, int win_h);

// The flags of a key handed to the key handler.
enum key_flags { key_shift = 1, key_alt = 2, key_control = 4, key_press = 8, key_release = 16 };

// The hooks through which the layers above plug into the frame; a null hook
// does nothing.
using void_fn = void (*)();
using key_handler_fn = bool (*)(int ch, int key_code, int flags);
struct ui_hooks_t {
  void_fn installer_frame = nullptr;            // the installer's per-frame work
  void_fn prefs_write = nullptr;                // writing the preferences at a normal quit
  void_fn focus_clear = nullptr;                // the toolkit: no widget has the keyboard focus
  void_fn focus_registry = nullptr;             // the toolkit: empty the focus registry
  key_handler_fn key_handler = nullptr;         // the toolkit's key handler; true = consumed
  void (*pulse_colours)(double now) = nullptr;  // the drawing layer's pulsing colours
  bool (*max_cpu)() = nullptr;                  // true: the loop never waits for input
  void (*texture_progress)(const std::string& message) = nullptr;  // a start-up loading line
  // Between frames, once per pass of the loop: whether what the installer
  // shows has changed without input (a measurement it displays).
  bool (*changed_between_frames)() = nullptr;
  // Once per pass: whether the program was asked to stop from outside (a
  // signal); the loop then quits as when the window is closed, which ends
  // any open dialog too.
  bool (*stop_requested)() = nullptr;
};
extern ui_hooks_t ui_hooks;

// ---- Frames on demand ----
//
// A pass of the loop draws a frame only when something on the screen can
// change: an X event, a screen switch, a change that the installer asks a
// frame for (want_frame: its state changed, its work runs), a time asked for
// with want_frame_at (a tick that changes a text, the help box, the cursor
// hiding), a held button (repeats and the pressed look), and always on a
// dialog screen (dialogs draw before every pass).  Between frames the loop
// waits on the X connection until the earliest wanted time, at most
// idle_wait_max seconds.
inline constexpr double no_frame_wanted = 1e300;
inline constexpr double idle_wait_max = 1.0;
struct frame_demand_t {
  bool now = true;              // the next pass draws (the first one does)
  bool at_once = false;         // ... without the input wait (below)
  double at = no_frame_wanted;  // a frame at this time of the frame clock
};
extern frame_demand_t frame_demand;
void want_frame();
// The next pass draws without waiting for input first: the installer's work
// spends that wait in its own slice, waiting for its jobs.
void want_frame_at_once();
// A frame once the frame clock reaches `when`; the earliest time asked for wins.
void want_frame_at(double when);

// What a pass does at time `now`: draw a frame, or, when it need not, wait
// up to `wait` seconds for input first.  always_draw: a dialog screen, no
// window, or the setting that never waits.
struct pass_plan {
  bool draw;
  double wait;
};
pass_plan plan_pass(double now, bool always_draw);
// A frame is being drawn: what was asked for is served (the frame asks again).
void frame_demand_served();

// The pop-up menu service.
struct menu_rect {
  int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
struct menu_item {
  std::string label;
  menu_rect rect;
};
struct menu_slot {
  std::string label;
  int parent = -1;
  menu_rect rect;
  std::vector<menu_item> items;
};
constexpr int menu_slot_count = 1520;
constexpr int popup_slot = 1519;
std::vector<menu_slot>& menu_table();
void menu_table_reset();
extern int captured_widget;  // the open slot, or -1
extern intptr_t open_list;   // the text list whose pop-up is open, 0 when none
struct popup_delivery_t {
  intptr_t list = 0;
  int index = -1;
};
extern popup_delivery_t popup_delivery;
// The item a press at (x, y) chooses, edges included; -1 when none.
int popup_choice(const menu_slot& slot, float x, float y);
// The hovered item (the last that qualifies, top edge left out); -1 when none.
int popup_hover(const menu_slot& slot, float x, float y);
struct popup_box {
  int left, bottom, right, top;
};
popup_box popup_outline(const menu_slot& slot);

// The help box for a text of text_len bytes under the pointer, in
// interface units; origin is the UI origin of the current screen.
struct help_box_t {
  int x, y, h;
};
help_box_t help_box_layout(size_t text_len, float mouse_x, float mouse_y, ui_point origin,
                           int win_w, int win_h);
// The atlas cell of a drawn cursor kind (3 to 14); false for the others.
bool cursor_cell(int kind, bool held, int& column, int& row);
