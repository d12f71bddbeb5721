// The one X11 window and its GLX context: opening the display, choosing the
// visual, creating the window with its window-manager properties, the
// initial GL state, the screen-size bookkeeping at start and at shutdown, and
// the window's destruction, and the whole scale factor the interface is
// drawn at (a window of 1024 x 768 units is that many times as many pixels
// each way).  Main thread only.
//
// Failures end the process: no X display gives one sentence on standard
// error and status 1, no GLX visual the "Whoah" line on standard output and
// status 1.  Nothing else here reports errors.
#pragma once

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>
#include <vector>

struct window_state {
  Display* display = nullptr;
  XVisualInfo* visual = nullptr;
  GLXContext context = nullptr;
  Window window = 0;
  int req_width = 1024, req_height = 768, req_bpp = 32;  // requested video mode
  int width = 0, height = 0, bpp = 0;                    // the window made, in interface units
  int scale = 1;         // window pixels per interface unit, each way (a whole factor)
  int fsaa_level = 0;    // requested antialiasing index, 0 to 4
  int chosen_level = 0;  // the antialiasing level the visual was found at
  int screen_width = 0, screen_height = 0, screen_depth = 0;  // at the first check
  bool screen_too_small = false;
  bool screen_checked = false;
  Atom wm_protocols = 0, wm_delete_window = 0;
};
extern window_state main_win;

// Opens the display once; without one, says so on standard error (naming
// DISPLAY and suggesting --unattended) and exits with status 1.
Display* open_display();
// The sentence written when the display cannot be opened.
std::string no_display_message(const char* display_env);

enum screen_check_mode { screen_apply, screen_restore };
void screen_size_check(screen_check_mode mode);

// The window's size in pixels: its size in interface units times the scale.
int window_pixel_width();
int window_pixel_height();
// The whole factor to draw at: `wanted` (0: 2 on a screen of at least
// 2048 x 1536, else 1), at most 4 and lowered until the window fits the
// screen, never below 1.
int choose_ui_scale(int wanted, int screen_w, int screen_h, int win_w, int win_h);
// Sets the scale and, when the window exists, gives it its new pixel size.
void set_window_scale(int scale);

// Creates, names, maps and binds the main window; exits when no visual fits.
bool create_main_window();
void destroy_main_window();

// The visual attribute list for an antialiasing level (1 to 5).
std::vector<int> visual_attributes(int level);
// Whether the window is flagged fullscreen at creation: one matching
// dimension is enough there.
bool fullscreen_at_creation(int screen_w, int screen_h, int win_w, int win_h);
