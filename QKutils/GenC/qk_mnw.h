// The main loop: run_frame with its input wait, X event handling and key
// translation, screen switches, press handling with the close boxes, the
// help box and cursor, the alert dialog in the window, and the shutdown.  The
// state a frame reads and writes lives in qk_frame.h.
//
// A call of run_frame is one pass: it waits on the X connection and handles
// the events, and draws and presents a frame only when something on the
// screen can change (plan_pass in qk_frame.h); a main screen that does not
// change costs no frames.
//
// Everything here belongs to the main thread.  Nothing here returns errors:
// unexpected X events are reported on standard output, worker alerts are
// shown through show_alert on screen 0.  The installer's frame, the widget
// toolkit and the colour table plug in through ui_hooks.
#pragma once

#include <string>

#include "QKutils/GenC/qk_frame.h"

void switch_screen(int screen);
// Whether a screen switch has happened in this run (show_progress draws only then).
bool screen_switched();
// One pass of the loop; see above for when it draws a frame.
void run_frame();
// Whether input waits on the X connection (without blocking); false without
// a window.  Work that spends the frame's input wait checks it.
bool input_pending();

// Key translation.
struct key_result {
  bool dropped = false;  // a lock or modifier key: reaches nothing
  int key_code = 0;
  int ch = 0;
  int flags = 0;
};
// The key code of a key whose first symbol is sym0 and second sym1.
int key_code_for(unsigned long sym0, unsigned long sym1);
// sym_shift is the key's symbol for the current Shift state; state is the X
// modifier mask.
key_result translate_key(unsigned long sym0, unsigned long sym1, unsigned long sym_shift,
                         unsigned state, bool press);
// Hands a translated key on (toolkit, then the confirm/escape/delete keys).
void deliver_key(const key_result& key);

// Press handling and the close boxes.
bool has_close_boxes(int screen);
bool in_close_zone(float x, float y, int w, int h);
void press_handling(bool force);

// The help-box and cursor step for a screen.
void help_and_cursor(int screen);

// Installs the alert dialog in the window (window mode), and the fatal
// shutdown that ends every t_exit (from the start), in the alert sink.
void install_alert_window();
void install_fatal_shutdown();

// normal_quit 1: write the preferences (unless --fps_test), stop the worker
// pool; then, in both cases, restore the screen, close the window and the
// log.  0 is the fatal path.
void app_shutdown(int normal_quit);
