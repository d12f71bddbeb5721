#include "QKutils/GenC/qk_mnw.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <sys/time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "QKutils/GenC/qk_alert.h"
#include "QKutils/GenC/qk_log.h"
#include "QKutils/GenC/qk_window.h"
#include "QKutils/GenH/qk_contact.h"
#include "QKutils/OGL/OGL_extensions.h"
#include "QKutils/OOPS_cpp/butn.h"
#include "QKutils/OOPS_cpp/cmdline.h"
#include "QKutils/OOPS_cpp/oglp.h"
#include "QKutils/Thread/qk_thread.h"
#include "QKutils/UTL/UTL_thread.h"

bool quit_flag = false;
frame_clock_t frame_clock;
input_state_t input;
int current_screen = -1;
std::string screen_title;
ui_point ui_origin{0, 0};

void_fn installer_frame_hook = nullptr;
void_fn prefs_write_hook = nullptr;
void_fn focus_clear_hook = nullptr;
void_fn focus_registry_hook = nullptr;
key_handler_fn key_handler_hook = nullptr;
pulse_fn pulse_colours_hook = nullptr;
query_fn max_cpu_hook = nullptr;

int captured_widget = -1;
intptr_t open_list = 0;
popup_delivery_t popup_delivery;
int missing_texture_state[3] = {0, 0, 0};

namespace {

constexpr const char* support_address = maker_support_address;

bool first_frame_done = false;
bool log_input = false;
Cursor invisible_cursor = 0;
bool cursor_hidden = false;

int window_width() {
  return main_win.width > 0 ? main_win.width : main_win.req_width;
}
int window_height() {
  return main_win.height > 0 ? main_win.height : main_win.req_height;
}

void clear_focus() {
  if (focus_clear_hook) focus_clear_hook();
}

}  // namespace

// ---- Screens ----

screen_info screen_lookup(int screen, int win_w, int win_h) {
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
  return screen_lookup(screen, 0, 0).dialog;
}

ui_point compute_ui_origin(int panel_w, int panel_h, int win_w, int win_h) {
  auto half = [](int diff) { return std::max(0, static_cast<int>(std::lround(diff / 2.0))); };
  return {half(win_w - panel_w), half(win_h - panel_h)};
}

bool pointer_in(float x0, float x1, float y0, float y1) {
  return input.mouse_x >= x0 && input.mouse_x <= x1 && input.mouse_y >= y0 && input.mouse_y <= y1;
}

void switch_screen(int screen) {
  first_frame_done = true;  // show_progress may draw from now on
  help_and_cursor(screen);
  OGL_reset_projection();
  screen_info info = screen_lookup(screen, window_width(), window_height());
  if (info.title) screen_title = info.title;
  clear_focus();
  captured_widget = -1;
  if (screen != current_screen && has_option("--log_screen")) {
    qk_log() << "screen: switch to " << screen << "\n";
    qk_log().flush();
  }
  current_screen = screen;
  input.mouse_pressed = input.mouse_held = false;
  input.wheel_count = 0;
  ui_origin = compute_ui_origin(info.width, info.height, window_width(), window_height());
}

bool screen_switched() {
  return first_frame_done;
}

// ---- Key translation ----

namespace {

struct key_row {
  unsigned long sym;
  int code;
};

// X key symbol -> key code, searched in order.
std::vector<key_row> build_key_table() {
  std::vector<key_row> t = {{0xFF08, 8},  {0xFF09, 9},  {0xFF0B, 12}, {0xFF0D, 13}, {0xFF1B, 27},
                            {0x20, 32},   {0xFF55, 33}, {0xFF56, 34}, {0xFF57, 35}, {0xFF50, 36},
                            {0xFF51, 37}, {0xFF52, 38}, {0xFF53, 39}, {0xFF54, 40}, {0xFF60, 41},
                            {0xFF61, 42}, {0xFF62, 43}, {0xFF63, 45}, {0xFFFF, 46}, {0xFF6A, 47}};
  for (int i = 0; i < 10; ++i) t.push_back({0x30ul + i, 48 + i});
  for (int i = 0; i < 26; ++i) t.push_back({0x61ul + i, 65 + i});
  for (int i = 0; i < 10; ++i) t.push_back({0xFFB0ul + i, 96 + i});
  for (int i = 0; i < 6; ++i) t.push_back({0xFFAAul + i, 106 + i});
  for (int i = 0; i < 24; ++i) t.push_back({0xFFBEul + i, 112 + i});
  const key_row punctuation[] = {{0x3D, 176}, {0x2D, 177},   {0x7D, 178},  {0x7B, 179}, {0x27, 180},
                                 {0x3B, 181}, {0x5C, 182},   {0x2C, 183},  {0x2F, 184}, {0x2E, 185},
                                 {0x60, 186}, {0xFF8D, 188}, {0xFFBD, 189}};
  t.insert(t.end(), std::begin(punctuation), std::end(punctuation));
  return t;
}

const std::vector<key_row>& key_table() {
  static const std::vector<key_row> table = build_key_table();
  return table;
}

bool named(unsigned long sym, std::initializer_list<const char*> names) {
  const char* name = XKeysymToString(sym);
  if (!name) return false;
  for (const char* n : names) {
    if (std::strcmp(name, n) == 0) return true;
  }
  return false;
}

int key_character(int code, unsigned long sym, int flags) {
  switch (code) {
    case 8:
    case 9:
    case 13:
    case 27:
      return code;
    case 37:
      return 28;
    case 39:
      return 29;
    case 38:
      return 30;
    case 40:
      return 31;
    case 110:
      return '.';
    default:
      break;
  }
  if (code >= 96 && code <= 105) return '0' + (code - 96);
  if (flags & (key_control | key_alt)) return 0;
  return static_cast<int>(sym & 0xFF);
}

}  // namespace

int key_code_for(unsigned long sym0, unsigned long sym1) {
  for (const key_row& row : key_table()) {
    if (row.sym == sym0) return row.code;
  }
  if (sym1 >= 0x30 && sym1 <= 0x39) return static_cast<int>(sym1);
  return 0;
}

key_result translate_key(unsigned long sym0, unsigned long sym1, unsigned long sym_shift,
                         unsigned state, bool press) {
  key_result k;
  k.key_code = key_code_for(sym0, sym1);
  if (named(sym_shift, {"Num_Lock", "Caps_Lock", "Scroll_Lock"})) {
    k.dropped = true;
    return k;
  }
  if (state & ShiftMask) k.flags |= key_shift;
  if (state & ControlMask) k.flags |= key_control;
  if (state & Mod1Mask) k.flags |= key_alt;
  k.flags |= press ? key_press : key_release;
  if (named(sym_shift, {"Shift_L", "Control_L", "Alt_L"})) {
    k.dropped = true;
    return k;
  }
  k.ch = key_character(k.key_code, sym_shift, k.flags);
  return k;
}

void deliver_key(const key_result& key) {
  if (key.dropped) return;
  const bool press = key.flags & key_press;
  if (press && log_input) {
    qk_log() << "input: key code " << key.key_code << " char " << key.ch << " flags " << key.flags
             << "\n";
    qk_log().flush();
  }
  if (key_handler_hook && key_handler_hook(key.ch, key.key_code, key.flags)) return;
  if (!press) return;
  if (key.key_code == 13 || key.key_code == 187) input.confirm_key = true;
  if (key.key_code == 27) input.escape_key = true;
  if (key.key_code == 8 || key.key_code == 46) input.delete_key = true;
  if (current_screen != 0 && input.confirm_key) press_handling(true);
}

// ---- Frame clock ----

void advance_clock(double now) {
  frame_clock.now = now;
  for (int i = 0; i < tick_count; ++i) {
    frame_clock.tick[i] = std::fabs(now - frame_clock.tick_ref[i]) > tick_intervals[i];
    if (frame_clock.tick[i]) frame_clock.tick_ref[i] = now;
  }
  input.long_press = input.mouse_held && now - input.press_time > 0.25;
  input.double_press = input.mouse_pressed && now < input.press_time + 0.25;
  if (input.mouse_pressed) {
    input.last_move_time = input.press_time = now;
    input.mouse_held = true;
    clear_focus();
  }
  if (input.mouse_released) input.mouse_held = input.long_press = false;
  if (std::fabs(input.mouse_x - input.last_x) > 0.5f ||
      std::fabs(input.mouse_y - input.last_y) > 0.5f) {
    input.last_move_time = now;
  }
  input.last_x = input.mouse_x;
  input.last_y = input.mouse_y;
  if (pulse_colours_hook) pulse_colours_hook(now);
}

// ---- Press handling and the pop-up menu ----

bool has_close_boxes(int screen) {
  return screen != 0 && !(screen >= 995 && screen <= 999);
}

bool in_close_zone(float x, float y, int w, int h) {
  bool top = y >= h - 20 && y <= h;
  return top && ((x >= 0 && x <= 25) || (x >= w - 25 && x <= w));
}

namespace {

bool choosable(const menu_item& item) {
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
  return any ? box : popup_box{0, 0, 0, 0};
}

std::vector<menu_slot>& menu_table() {
  static std::vector<menu_slot> table;
  return table;
}

void menu_table_reset() {
  menu_table().assign(menu_slot_count, menu_slot{});
}

void press_handling(bool force) {
  if (has_close_boxes(current_screen)) {
    screen_info s = screen_lookup(current_screen, window_width(), window_height());
    if (force || in_close_zone(input.mouse_x, input.mouse_y, s.width, s.height)) {
      draw_close_boxes(s.width, s.height, true);
      OGL_swap_buffers();  // the pressed close boxes, shown for one frame
      input.confirm_key = false;
      switch_screen(0);
      return;
    }
  }
  if (captured_widget < 0 || captured_widget >= static_cast<int>(menu_table().size())) {
    captured_widget = -1;
    return;
  }
  int chosen = popup_choice(menu_table()[captured_widget], input.mouse_x, input.mouse_y);
  captured_widget = -1;
  if (chosen < 0) return;
  popup_delivery = {open_list, chosen};
  open_list = 0;
  input.mouse_pressed = false;
}

// ---- Help box and cursor ----

help_box_t help_box_layout(size_t text_len, float mouse_x, float mouse_y, ui_point origin,
                           int win_w, int win_h) {
  int h = std::clamp(static_cast<int>(text_len / 50) * 10 + 20, 60, 300);
  // Bounds are in window terms; the lower bound wins when they cross.
  auto keep = [](int v, int low, int high) { return std::max(low, std::min(v, high)); };
  int x = keep(static_cast<int>(mouse_x) - 415 + origin.x, 10, win_w - 410) - origin.x;
  int y = keep(static_cast<int>(mouse_y) + 15 + origin.y, 10, win_h - h - 20) - origin.y;
  return {x, y, h};
}

bool cursor_cell(int kind, bool held, int& column, int& row) {
  static const int cells[12][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}, {2, 1},  {3, 1},
                                   {2, 0}, {3, 0}, {4, 1}, {4, 0}, {-1, 1}, {-1, 0}};
  if (kind < 3 || kind > 14) return false;
  column = cells[kind - 3][0];
  row = cells[kind - 3][1];
  if ((kind == 11 || kind == 12) && held) column = 5;
  return true;
}

namespace {

void apply_system_cursor(bool hidden) {
  if (!main_win.display || !main_win.window || hidden == cursor_hidden) return;
  cursor_hidden = hidden;
  if (!hidden) {
    XUndefineCursor(main_win.display, main_win.window);
    return;
  }
  if (!invisible_cursor) {
    Pixmap blank = XCreatePixmap(main_win.display, main_win.window, 1, 1, 1);
    GC gc = XCreateGC(main_win.display, blank, 0, nullptr);
    XSetForeground(main_win.display, gc, 0);
    XFillRectangle(main_win.display, blank, gc, 0, 0, 1, 1);
    XFreeGC(main_win.display, gc);
    XColor black{};
    invisible_cursor = XCreatePixmapCursor(main_win.display, blank, blank, &black, &black, 0, 0);
    XFreePixmap(main_win.display, blank);
  }
  XDefineCursor(main_win.display, main_win.window, invisible_cursor);
}

}  // namespace

void help_and_cursor(int screen) {
  const double rest = frame_clock.now - input.last_move_time;
  if (!input.help_text.empty() && rest > 1) {
    draw_help_box(help_box_layout(input.help_text.size(), input.mouse_x, input.mouse_y, ui_origin,
                                  window_width(), window_height()),
                  input.help_text);
  }
  input.help_text.clear();
  if (rest > 10 && screen == 0) input.cursor_kind = 2;
  if (screen >= 993 && screen <= 999) input.cursor_kind = 0;
  apply_system_cursor(input.cursor_kind >= 2);
  draw_cursor(input.cursor_kind);
}

// ---- Events ----

namespace {

void unexpected_event(int type) {
  std::printf(
      "LINUX: X11 threw me something different, and I don't know how to handle it. Email %s "
      "with this message and what you were doing. Event ---> %d\n",
      support_address, type);
}

bool dropped_key_name(const char* name, bool press) {
  static const char* const always[] = {"Shift_L",   "Shift_R", "Control_L",
                                       "Control_R", "Alt_L",   "Alt_R"};
  static const char* const press_only[] = {"Super_L", "Super_R", "Menu", "ISO_Level3_Shift"};
  for (const char* n : always) {
    if (std::strcmp(name, n) == 0) return true;
  }
  if (!press) return false;
  for (const char* n : press_only) {
    if (std::strcmp(name, n) == 0) return true;
  }
  return false;
}

void handle_key(XKeyEvent& ev, bool press) {
  KeySym sym0 = XLookupKeysym(&ev, 0);
  const char* name = XKeysymToString(sym0);
  if (!name) {
    std::printf(
        "LINUX: Warning: X11 gave us a key %s with no keysym string! This isn't so good. Verify "
        "the mapping of whatever key you just hit.\n",
        press ? "press" : "release");
    return;
  }
  if (dropped_key_name(name, press)) return;
  KeySym sym1 = XLookupKeysym(&ev, 1);
  KeySym shifted = (ev.state & ShiftMask) ? sym1 : sym0;
  deliver_key(translate_key(sym0, sym1, shifted, ev.state, press));
}

void handle_button(const XButtonEvent& ev, bool press) {
  if (!press) {
    if (ev.button >= 1 && ev.button <= 3) input.mouse_released = true;
    return;
  }
  if (ev.button == 4) input.wheel_count++;
  if (ev.button == 5) input.wheel_count--;
  if (ev.button < 1 || ev.button > 3) return;
  input.mouse_pressed = true;
  if (log_input) {
    qk_log() << "input: mouse press " << ev.button << " at " << std::lround(input.mouse_x) << " "
             << std::lround(input.mouse_y) << "\n";
    qk_log().flush();
  }
  press_handling(false);
}

void handle_motion() {
  Window root, child;
  int rx, ry, x, y;
  unsigned mask;
  if (!XQueryPointer(main_win.display, main_win.window, &root, &child, &rx, &ry, &x, &y, &mask)) {
    return;
  }
  input.mouse_x = static_cast<float>(x - ui_origin.x);
  input.mouse_y = static_cast<float>((window_height() - y) - ui_origin.y);
}

void handle_event(XEvent& ev) {
  switch (ev.type) {
    case KeyPress:
      handle_key(ev.xkey, true);
      break;
    case KeyRelease:
      handle_key(ev.xkey, false);
      break;
    case ButtonPress:
      handle_button(ev.xbutton, true);
      break;
    case ButtonRelease:
      handle_button(ev.xbutton, false);
      break;
    case MotionNotify:
      handle_motion();
      break;
    case VisibilityNotify:
      switch_screen(current_screen);
      break;
    case DestroyNotify:
      switch_screen(0);
      break;
    case CreateNotify:
    case ConfigureNotify:
    case UnmapNotify:
    case MapNotify:
    case ReparentNotify:
    case MappingNotify:
      break;
    case ClientMessage:
      if (ev.xclient.message_type == main_win.wm_protocols &&
          static_cast<Atom>(ev.xclient.data.l[0]) == main_win.wm_delete_window) {
        quit_flag = true;  // closed through the window manager: a normal quit
        break;
      }
      unexpected_event(ev.type);
      break;
    default:
      unexpected_event(ev.type);
      break;
  }
}

void wait_for_input() {
  if (max_cpu_hook && max_cpu_hook()) return;
  if (!main_win.display) {
    poll(nullptr, 0, 16);  // no window: keep the same pace without input
    return;
  }
  if (XPending(main_win.display) > 0) return;
  pollfd fd{ConnectionNumber(main_win.display), POLLIN, 0};
  poll(&fd, 1, current_screen == alert_screen ? 160 : 16);
}

void read_events() {
  if (!main_win.display) return;
  while (XPending(main_win.display) > 0) {
    XEvent ev;
    XNextEvent(main_win.display, &ev);
    handle_event(ev);
  }
}

double clock_seconds() {
  static timeval start{};
  timeval tv;
  gettimeofday(&tv, nullptr);
  if (start.tv_sec == 0 && start.tv_usec == 0) start = tv;
  return static_cast<double>(tv.tv_sec - start.tv_sec) + (tv.tv_usec - start.tv_usec) * 1e-6;
}

void show_missing_textures() {
  static const char* const first[3] = {
      "Some scenery textures could not be loaded.",
      "Some textures for the aircraft you selected could not be loaded.",
      "Some textures could not be loaded."};
  static const char* const second[3] = {
      "This may be an installation problem or you may have a damaged add-on scenery package.",
      "This may be an installation problem or you may have a damaged add-on aircraft package.",
      ("This may be an installation problem.  Run the installer/updater again to get these "
       "missing textures.")};
  static bool alerted[3] = {false, false, false};  // one alert per flag and run
  for (int i = 0; i < 3; ++i) {
    if (missing_texture_state[i] != 1) continue;
    missing_texture_state[i] = 2;
    if (alerted[i]) continue;
    alerted[i] = true;
    show_alert(0, first[i], second[i],
               "Please see the log.txt file for a detailed list of missing files.", "", t_alert,
               "QKutils/GenC/qk_mnw", __LINE__);
  }
}

}  // namespace

void run_frame() {
  log_input = has_option("--log_input");
  input.confirm_key = input.escape_key = input.delete_key = false;
  input.mouse_pressed = input.mouse_released = false;
  if (current_screen == -1) current_screen = 0;
  if (frame_clock.frame_count == 0) {
    qk_log().flush();  // start-up is complete: make its lines visible
    switch_screen(current_screen);
  }
  wait_for_input();
  read_events();
  if (current_screen == 0) {
    drain_alert_queues(true);
    if (current_screen == 0) {
      show_missing_textures();
      OGL_check_setup_problem();
    }
  }
  advance_clock(clock_seconds());
  input.cursor_kind = 0;
  if (focus_registry_hook) focus_registry_hook();
  if (!is_dialog_screen(current_screen)) {
    if (installer_frame_hook) {
      installer_frame_hook();
    } else {
      OGL_clear_screen();
    }
  }
  help_and_cursor(current_screen);
  draw_open_popup();
  OGL_swap_buffers();
  frame_clock.frame_count++;
}

// ---- Shutdown ----

void app_shutdown(int normal_quit) {
  if (normal_quit) {
    if (!has_option("--fps_test") && prefs_write_hook) prefs_write_hook();
    if (threads_running) pool_shutdown();
  }
  if (main_win.window) screen_size_check(screen_restore);
  destroy_main_window();
  qk_log_close();
  if (main_win.display) {
    XUngrabKeyboard(main_win.display, CurrentTime);
    XFlush(main_win.display);
  }
}
