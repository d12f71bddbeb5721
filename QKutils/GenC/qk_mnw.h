// The main loop's process-wide state: the quit flag, the frame clock, the
// current screen, and the shutdown.
//
// Everything here belongs to the main thread.  The frame loop itself, the
// input state and the screens are added by the window layer.
#pragma once

extern bool quit_flag;

struct frame_clock_t {
  double now = 0.0;      // seconds since the first frame
  long frame_count = 0;  // frames presented
};
extern frame_clock_t frame_clock;

extern int current_screen;  // -1 at start-up, 0 the installer's main screen

// Hooks that the installer installs: writing its preferences at a normal quit.
using shutdown_hook_fn = void (*)();
extern shutdown_hook_fn prefs_write_hook;

// normal_quit 1: write the preferences (unless --fps_test), stop the worker
// pool, close the window and the log.  0 (the fatal path): no preferences,
// no pool shutdown.
void app_shutdown(int normal_quit);
