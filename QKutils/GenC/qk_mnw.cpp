/*
 * Runs the window's main loop. Each run_frame pass waits on the X connection, turns X events into
 * the shared input state and shows queued alerts. When plan_pass says something can change, it
 * draws and presents one frame. Key events go from handle_key through translate_key to
 * deliver_key, which feeds the toolkit's key handler and the confirm, escape and delete flags.
 * Presses go to press_handling, which either closes a screen through its close boxes or delivers a
 * pop-up choice. alert_window runs its own loop of run_frame passes on the alert screen, and
 * app_shutdown writes preferences and stops workers on a normal quit before taking down the window
 * and the log.
 */
#include "QKutils/GenC/qk_mnw.h"

#include <GL/gl.h>
#include <GL/glext.h>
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
#include "QKutils/OOPS_cpp/palette.h"
#include "QKutils/OOPS_cpp/tman.h"
#include "QKutils/Thread/qk_thread.h"
#include "QKutils/UTL/UTL_thread.h"

ALERT_UNIT("QKutils/GenC/qk_mnw");

namespace {

constexpr const char* support_address = maker_support_address;

// Set by switch_screen and read through screen_switched; once set, it stays true for the rest of
// the run.
bool first_frame_done = false;
int close_requests = 0;  // WM_DELETE_WINDOW messages received in this run
bool log_input = false;
// Made on first need and reused for every later hide.
Cursor invisible_cursor = 0;
// The state last given to X, so the cursor calls run only on a change.
bool cursor_hidden = false;

int window_width() {
  // Before the window exists its size is 0, so the requested size is used instead.
  return main_win.width > 0 ? main_win.width : main_win.req_width;
}
int window_height() {
  return main_win.height > 0 ? main_win.height : main_win.req_height;
}

void clear_focus() {
  if (ui_hooks.focus_clear) ui_hooks.focus_clear();
}

}  // namespace

// ---- Screens ----

void switch_screen(int screen) {
  first_frame_done = true;  // show_progress may draw from now on
  help_and_cursor(screen);
  OGL_reset_projection();
  screen_info info = screen_lookup(screen, window_width(), window_height());
  // Screens without a title keep the previous one.
  if (info.title) screen_title = info.title;
  clear_focus();
  // Any pop-up capture ends with the screen.
  captured_widget = -1;
  // Logged only on a real change, not when a screen is entered again.
  if (screen != current_screen && has_option("--log_screen")) {
    qk_log() << "screen: switch to " << screen << "\n";
    qk_log().flush();
  }
  current_screen = screen;
  want_frame();
  // A press or held button from the old screen must not act on the new one.
  input.mouse_pressed = input.mouse_held = false;
  input.wheel_count = 0;
  // The panel is centred: screen 2's 600 x 380 panel in a 1024 x 768 window gives (212, 194).
  ui_origin = compute_ui_origin(info.width, info.height, window_width(), window_height());
}

bool input_pending() {
  return main_win.display && XPending(main_win.display) > 0;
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
  // Each loop adds a run of consecutive symbols mapped onto consecutive codes: the i-th symbol
  // after the base gets the base code plus i.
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
  // Built once, on first use.
  static const std::vector<key_row> table = build_key_table();
  return table;
}

bool named(unsigned long sym, std::initializer_list<const char*> names) {
  const char* name = XKeysymToString(sym);
  // A symbol with no name matches nothing.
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
      // These codes are their own characters.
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
  // Checked before the modifier test, so these codes type digits even with Control or Alt held.
  if (code >= 96 && code <= 105) return '0' + (code - 96);
  // With Control or Alt held, every other key types no character (0) and is known by its code
  // alone.
  if (flags & (key_control | key_alt)) return 0;
  // Up to 0xFF, a symbol's value is its own character code.
  if (sym <= 0xFF) return static_cast<int>(sym);
  // Above Latin-1 the symbol's low byte names no character: the keypad's
  // operators type theirs, every other such key (Home, End, Insert, the
  // function keys, keypad Enter...) types none and is known by its key code.
  switch (code) {
    case 106:
      return '*';
    case 107:
      return '+';
    case 108:
      return ',';
    case 109:
      return '-';
    case 111:
      return '/';
    case 189:
      return '=';
    default:
      return 0;
  }
}

}  // namespace

int key_code_for(unsigned long sym0, unsigned long sym1) {
  // The unshifted symbol is looked up first. Only when the table lacks it does a digit on the
  // shifted level (0x30 to 0x39) give its own value as the code; anything else gives 0.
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
  // Lock keys are dropped before any flag is set.
  if (named(sym_shift, {"Num_Lock", "Caps_Lock", "Scroll_Lock"})) {
    k.dropped = true;
    return k;
  }
  if (state & ShiftMask) k.flags |= key_shift;
  if (state & ControlMask) k.flags |= key_control;
  // Mod1 is read as Alt.
  if (state & Mod1Mask) k.flags |= key_alt;
  k.flags |= press ? key_press : key_release;
  // Left-hand modifier keys are dropped after the flags are built, so a dropped result still
  // carries them.
  if (named(sym_shift, {"Shift_L", "Control_L", "Alt_L"})) {
    k.dropped = true;
    return k;
  }
  // The character comes from the symbol of the current Shift level.
  k.ch = key_character(k.key_code, sym_shift, k.flags);
  return k;
}

void deliver_key(const key_result& key) {
  if (key.dropped) return;
  const bool press = key.flags & key_press;
  // Only presses are logged, each flushed at once.
  if (press && log_input) {
    qk_log() << "input: key code " << key.key_code << " char " << key.ch << " flags " << key.flags
             << "\n";
    qk_log().flush();
  }
  // A key the toolkit consumes sets none of the flags below, and releases the toolkit leaves go no
  // further.
  if (ui_hooks.key_handler && ui_hooks.key_handler(key.ch, key.key_code, key.flags)) return;
  if (!press) return;
  if (key.key_code == 13 || key.key_code == 187) input.confirm_key = true;
  if (key.key_code == 27) input.escape_key = true;
  if (key.key_code == 8 || key.key_code == 46) input.delete_key = true;
  // On any screen but the main one, a confirm key acts like a press on the close boxes, with force
  // skipping the zone test.
  if (current_screen != 0 && input.confirm_key) press_handling(true);
}

// ---- Press handling and the pop-up menu ----

bool has_close_boxes(int screen) {
  return screen != 0 && !(screen >= 995 && screen <= 999);
}

bool in_close_zone(float x, float y, int w, int h) {
  // y grows upward, so the top strip is h-20..h. With a 600 x 380 panel the zones are x 0..25 or
  // 575..600 at y 360..380, edges included.
  bool top = y >= h - 20 && y <= h;
  return top && ((x >= 0 && x <= 25) || (x >= w - 25 && x <= w));
}

void press_handling(bool force) {
  if (has_close_boxes(current_screen)) {
    screen_info s = screen_lookup(current_screen, window_width(), window_height());
    if (force || in_close_zone(input.mouse_x, input.mouse_y, s.width, s.height)) {
      draw_close_boxes(s.width, s.height, true);
      OGL_swap_buffers();  // the pressed close boxes, shown for one frame
      // Cleared so the confirm key that closed this screen does not act on the main one.
      input.confirm_key = false;
      switch_screen(0);
      return;
    }
  }
  // With no pop-up captured, or an index outside the table, the press only ends any capture.
  if (captured_widget < 0 || captured_widget >= static_cast<int>(menu_table().size())) {
    captured_widget = -1;
    return;
  }
  int chosen = popup_choice(menu_table()[captured_widget], input.mouse_x, input.mouse_y);
  // The pop-up closes on any press, whether or not an item was chosen.
  captured_widget = -1;
  if (chosen < 0) return;
  // The choice is left in popup_delivery together with the list whose pop-up was open, and that
  // list then counts as closed.
  popup_delivery = {open_list, chosen};
  open_list = 0;
  // The press is used up, so the widgets under the menu do not also react to it.
  input.mouse_pressed = false;
}

// ---- Help box and cursor ----

namespace {

void apply_system_cursor(bool hidden) {
  // Nothing happens without a window, or when the state is unchanged.
  if (!main_win.display || !main_win.window || hidden == cursor_hidden) return;
  cursor_hidden = hidden;
  if (!hidden) {
    XUndefineCursor(main_win.display, main_win.window);
    return;
  }
  if (!invisible_cursor) {
    // A 1 x 1 bitmap cleared to 0 serves as both image and mask; an all-zero mask shows no pixel,
    // so the cursor is invisible. The pixmap is freed once the cursor is made.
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
  // Seconds the pointer has rested, measured from the last move on the frame clock.
  const double rest = frame_clock.now - input.last_move_time;
  if (!input.help_text.empty() && rest > 1) {
    draw_help_box(help_box_layout(input.help_text.size(), input.mouse_x, input.mouse_y, ui_origin,
                                  window_width(), window_height()),
                  input.help_text);
  }
  // The help box and the hidden cursor come from a resting pointer, with no
  // input to wake the loop: their frames are asked for ahead.
  if (!input.help_text.empty() && rest <= 1) want_frame_at(input.last_move_time + 1.001);
  // On the main screen the drawn cursor hides after 10 s of rest: a move at 12.0 asks for a frame
  // at 22.001, when kind 2 is set below.
  if (screen == 0 && rest <= 10) want_frame_at(input.last_move_time + 10.001);
  // help_text lasts one frame, so widgets must set it again each frame to keep the box showing.
  input.help_text.clear();
  if (rest > 10 && screen == 0) input.cursor_kind = 2;
  // Screens 993 to 999 always use kind 0.
  if (screen >= 993 && screen <= 999) input.cursor_kind = 0;
  // Kinds 2 and up hide the system cursor, leaving only the drawn one.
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
  // Shift, Control and Alt on either side are dropped on both press and release.
  static const char* const always[] = {"Shift_L",   "Shift_R", "Control_L",
                                       "Control_R", "Alt_L",   "Alt_R"};
  static const char* const press_only[] = {"Super_L", "Super_R", "Menu", "ISO_Level3_Shift"};
  for (const char* n : always) {
    if (std::strcmp(name, n) == 0) return true;
  }
  // The press_only keys are dropped only when pressed; their releases go on to translate_key.
  if (!press) return false;
  for (const char* n : press_only) {
    if (std::strcmp(name, n) == 0) return true;
  }
  return false;
}

void handle_key(XKeyEvent& ev, bool press) {
  KeySym sym0 = XLookupKeysym(&ev, 0);
  const char* name = XKeysymToString(sym0);
  // A key whose symbol has no name is dropped, with a warning on stdout.
  if (!name) {
    std::printf(
        "LINUX: Warning: X11 gave us a key %s with no keysym string! This isn't so good. Verify "
        "the mapping of whatever key you just hit.\n",
        press ? "press" : "release");
    return;
  }
  if (dropped_key_name(name, press)) return;
  KeySym sym1 = XLookupKeysym(&ev, 1);
  // With Shift held, the level-1 symbol gives the character; dropping and the flags are still
  // decided in translate_key.
  KeySym shifted = (ev.state & ShiftMask) ? sym1 : sym0;
  deliver_key(translate_key(sym0, sym1, shifted, ev.state, press));
}

void handle_button(const XButtonEvent& ev, bool press) {
  if (!press) {
    // Only buttons 1 to 3 count as the mouse button; releases of other buttons are ignored.
    if (ev.button >= 1 && ev.button <= 3) input.mouse_released = true;
    return;
  }
  // Buttons 4 and 5 step the wheel count up and down and are not presses.
  if (ev.button == 4) input.wheel_count++;
  if (ev.button == 5) input.wheel_count--;
  if (ev.button < 1 || ev.button > 3) return;
  input.mouse_pressed = true;
  if (log_input) {
    qk_log() << "input: mouse press " << ev.button << " at " << std::lround(input.mouse_x) << " "
             << std::lround(input.mouse_y) << "\n";
    qk_log().flush();
  }
  // Every press is handled at once, while events are read, before the frame draws.
  press_handling(false);
}

void handle_motion() {
  Window root, child;
  int rx, ry, x, y;
  unsigned mask;
  // The pointer position is read from the server at handling time, not taken from the event.
  if (!XQueryPointer(main_win.display, main_win.window, &root, &child, &rx, &ry, &x, &y, &mask)) {
    return;
  }
  // Pixels to interface units: each unit is scale x scale pixels.
  const int k = main_win.scale;
  // Pixels become units by integer division, and y is flipped because interface y grows upward. At
  // scale 2 with a height of 768 units (1536 pixels), pixel y 100 gives (1536 - 100) / 2 = 718,
  // minus the origin.
  input.mouse_x = static_cast<float>(x / k - ui_origin.x);
  input.mouse_y = static_cast<float>((window_height() * k - y) / k - ui_origin.y);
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
      // Becoming visible re-enters the current screen, which resets its origin, projection and
      // press state.
      switch_screen(current_screen);
      break;
    case DestroyNotify:
      // A destroyed window falls back to the main screen.
      switch_screen(0);
      break;
    case Expose:  // drawn again: every event brings a frame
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
        // Counted so that a running alert_window sees the window was closed.
        ++close_requests;
        break;
      }
      unexpected_event(ev.type);
      break;
    default:
      unexpected_event(ev.type);
      break;
  }
}

bool never_waits() {
  return ui_hooks.max_cpu && ui_hooks.max_cpu();
}

// Waits until the X connection has input, at most timeout_ms.
void wait_for_input(int timeout_ms) {
  if (!main_win.display) {
    poll(nullptr, 0, timeout_ms);  // no window: keep the same pace without input
    return;
  }
  // Events Xlib has already read into its queue would not wake poll on the socket, so they are
  // checked first.
  if (XPending(main_win.display) > 0) return;
  pollfd fd{ConnectionNumber(main_win.display), POLLIN, 0};
  poll(&fd, 1, timeout_ms);
}

// The input wait of a pass that draws: none with the setting that never
// waits, longer while the alert is up.
int frame_wait_ms() {
  if (never_waits()) return 0;
  // 16 ms between drawing passes, and 160 ms while the alert screen is up.
  return current_screen == alert_screen ? 160 : 16;
}

// Handles every waiting event; true when there was one.
bool read_events() {
  if (!main_win.display) return false;
  bool any = false;
  // Every waiting event is handled before the pass decides whether to draw.
  while (XPending(main_win.display) > 0) {
    XEvent ev;
    XNextEvent(main_win.display, &ev);
    handle_event(ev);
    any = true;
  }
  return any;
}

double clock_seconds() {
  static timeval start{};
  timeval tv;
  gettimeofday(&tv, nullptr);
  // The first call fixes the start and returns 0, and later calls count from it. With a start of
  // 100.9 s and now 102.1 s, the result is 2 + (100000 - 900000) * 1e-6 = 1.2.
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
    // State 1 means flagged, and it becomes 2 as soon as it is seen, so each flag is handled once.
    // alerted keeps a later re-flag from raising a second alert.
    if (missing_texture_state[i] != 1) continue;
    missing_texture_state[i] = 2;
    if (alerted[i]) continue;
    alerted[i] = true;
    ALERT(t_alert, first[i], second[i],
          "Please see the log.txt file for a detailed list of missing files.", "");
  }
}

}  // namespace

namespace {

// Worker alerts, then the missing-texture alerts, on the main screen only.
void show_queued_alerts() {
  if (current_screen != 0) return;
  // Draining may leave another screen current, so the screen is checked again before the texture
  // alerts.
  drain_alert_queues(true);
  if (current_screen != 0) return;
  show_missing_textures();
  OGL_check_setup_problem();
}

// Dialogs draw before every pass, so every pass presents; so does a run
// without a window or with the setting that never waits.
bool always_draws() {
  return !main_win.display || is_dialog_screen(current_screen) || never_waits();
}

// The input part of a pass: waits for input unless a frame is due already
// (then only the usual short wait), reads the events and shows queued
// alerts.  Returns whether the pass draws a frame; input_seen says whether
// an event was read.
bool pass_draws(bool& input_seen) {
  // The first plan, taken with the clock before the wait, sets how long to wait. A due frame waits
  // only the short frame wait (none with at_once). An idle pass waits until the wanted time,
  // rounded up to whole milliseconds, so 0.3004 s gives 301 ms.
  const pass_plan plan = plan_pass(clock_seconds(), always_draws());
  const int frame_wait = frame_demand.at_once ? 0 : frame_wait_ms();
  wait_for_input(plan.draw ? frame_wait : static_cast<int>(std::ceil(plan.wait * 1000)));
  input_seen = read_events();
  // Any event asks for a frame.
  if (input_seen) want_frame();
  show_queued_alerts();
  if (current_screen == 0 && ui_hooks.changed_between_frames && ui_hooks.changed_between_frames()) {
    want_frame();
  }
  // Planned again after the wait and the events, which may have asked for a frame or reached its
  // time.
  return plan_pass(clock_seconds(), always_draws()).draw;
}

}  // namespace

// A stop asked from outside ends the run as closing the window does, once.
static void take_stop_request() {
  static bool taken = false;
  // Checked once per pass; after the first stop, the hook is not called again.
  if (taken || !ui_hooks.stop_requested || !ui_hooks.stop_requested()) return;
  taken = true;
  quit_flag = true;
  ++close_requests;
}

void run_frame() {
  take_stop_request();
  // Re-read on every pass.
  log_input = has_option("--log_input");
  // The one-frame input flags are cleared at the start of every pass, whether it draws or not, so
  // an event counts only in the pass that read it.
  input.confirm_key = input.escape_key = input.delete_key = false;
  input.mouse_pressed = input.mouse_released = false;
  // The first pass leaves the start-up screen for the main one.
  if (current_screen == -1) current_screen = 0;
  // frame_count grows only when a frame is presented, so this runs on every pass until the first
  // one; switch_screen also asks for that frame.
  if (frame_clock.frame_count == 0) {
    qk_log().flush();  // start-up is complete: make its lines visible
    switch_screen(current_screen);
  }
  bool input_seen = false;
  if (!pass_draws(input_seen)) return;  // nothing on the screen can change
  // Served before drawing, so anything the frame still wants must be asked for again.
  frame_demand_served();
  // What the input changed may show only in the next frame (a widget drawn
  // before the one that took the press): one more follows.
  if (input_seen) want_frame();
  // The clock advances only on passes that draw, so the ticks and press flags are per frame.
  advance_clock(clock_seconds());
  // Widgets drawn below set the cursor kind again.
  input.cursor_kind = 0;
  if (ui_hooks.focus_registry) ui_hooks.focus_registry();
  // Dialog screens are drawn by their own loop before the pass (see alert_window), so only other
  // screens get the installer's frame or a clear.
  if (!is_dialog_screen(current_screen)) {
    if (ui_hooks.installer_frame) {
      ui_hooks.installer_frame();
    } else {
      OGL_clear_screen();
    }
  }
  // Drawn after the screen's contents, so the help box, pop-up and cursor appear on top.
  help_and_cursor(current_screen);
  draw_open_popup();
  OGL_swap_buffers();
  frame_clock.frame_count++;
}

// ---- The alert in the window ----

namespace {

void known_gl_state() {
  glEnd();  // whatever was being drawn or compiled; the errors are cleared below
  glEndList();
  // Up to 30 queued GL errors are read and discarded, so later checks see only new errors.
  for (int i = 0; i < 30; ++i) glGetError();
  OGL_set_state(1, 0, 3, 4, 9, 11);
  // The program and framebuffer entry points are looked up only when the capabilities report them,
  // and each is skipped when the lookup gives null. Unbinding them makes the alert draw with the
  // fixed-function pipeline into the window.
  if (gl_caps.shad_objs_avail) {
    if (auto use = reinterpret_cast<PFNGLUSEPROGRAMPROC>(gl_entry("glUseProgram"))) use(0);
  }
  if (gl_caps.framebuf_avail) {
    auto bind = reinterpret_cast<PFNGLBINDFRAMEBUFFEREXTPROC>(gl_entry("glBindFramebufferEXT"));
    if (bind) bind(GL_FRAMEBUFFER_EXT, 0);
  }
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_SCISSOR_TEST);
}

void alert_window(int return_screen, const std::string (&texts)[4], const std::string& location,
                  int kind) {
  known_gl_state();
  // The pointer is saved so the screen returned to sees it where it was before the alert.
  const float mx = input.mouse_x, my = input.mouse_y;
  switch_screen(alert_screen);
  const screen_info si = screen_lookup(alert_screen, main_win.width, main_win.height);
  const float w = static_cast<float>(si.width), wrap = 0.9f * w;
  // The count of close requests before the alert; a higher count later means the window was closed
  // while the alert was up.
  const int closes_before = close_requests;
  // Loops until OK, the confirm key or a close leaves the alert screen. Each pass draws the alert,
  // then run_frame reads events and presents the result.
  while (current_screen == alert_screen) {
    OGL_clear_screen();
    BTN_frame2(11, 0, 0, w, static_cast<float>(si.height), "");
    const float heights[4] = {205, 165, 125, 85};
    for (int i = 0; i < 4; ++i) {
      OGL_draw_string(palette::label_text, w / 2, heights[i], texts[i], wrap, charset_proportional,
                      1);
    }
    if (kind == t_exit)
      OGL_draw_string(palette::secondary_text, w / 2, 45, location, wrap, charset_proportional, 1);
    // Closing the window answers the alert too: the program then ends.
    const bool closed = close_requests != closes_before;
    if (BTN_button(w / 2, 18, 80, false, 1, "OK", "-") || input.confirm_key || closed) {
      input.confirm_key = false;
      // An exit alert returns with the alert screen still current, leaving the caller to end the
      // run.
      if (kind == t_exit) return;
      switch_screen(return_screen);
      input.mouse_x = mx;
      input.mouse_y = my;
    }
    // run_frame reads the events that let the OK button register on the next pass.
    if (current_screen == alert_screen) run_frame();
  }
}

void fatal_shutdown() {
  // Not a normal quit: preferences are not written and the workers are not shut down.
  app_shutdown(0);
  quit_flag = true;
}

}  // namespace

void install_alert_window() {
  alert_handlers.window = alert_window;
}

void install_fatal_shutdown() {
  alert_handlers.fatal_shutdown = fatal_shutdown;
}

// ---- Shutdown ----

void app_shutdown(int normal_quit) {
  if (normal_quit) {
    // --fps_test runs skip the preferences write.
    if (!has_option("--fps_test") && ui_hooks.prefs_write) ui_hooks.prefs_write();
    if (threads_running) pool_shutdown();
  }
  // The screen mode is restored only if a window was made.
  if (main_win.window) screen_size_check(screen_restore);
  destroy_main_window();
  qk_log_close();
  if (main_win.display) {
    // Releases any keyboard grab and sends pending requests to the server.
    XUngrabKeyboard(main_win.display, CurrentTime);
    XFlush(main_win.display);
  }
}
