/*
 * Opens the X display and creates the program's single GLX window, with all shared state in
 * main_win. open_display runs once and sets up Xlib threading first. screen_size_check records the
 * screen's size and depth once, and the scale functions set main_win.scale. create_main_window
 * then chooses a visual, creates the context, window and window-manager properties, and sets the
 * initial GL state. Every size given to X is the logical width and height times the scale, fixed
 * through min/max hints. destroy_main_window unbinds and destroys the context before the window.
 */
#include "QKutils/GenC/qk_window.h"

#include <GL/gl.h>
#include <X11/Xatom.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

window_state main_win;

namespace {

constexpr int sample_buffers_arb = 100000;
constexpr int samples_arb = 100001;

Atom atom(const char* name) {
  return XInternAtom(main_win.display, name, False);
}

// Replaces the whole property, so an empty list clears it.
void set_atom_list(const char* property, const std::vector<Atom>& values) {
  XChangeProperty(main_win.display, main_win.window, atom(property), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(values.data()),
                  static_cast<int>(values.size()));
}

void set_utf8(const char* property, const char* text) {
  XChangeProperty(main_win.display, main_win.window, atom(property), atom("UTF8_STRING"), 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(text),
                  static_cast<int>(std::strlen(text)));
}

void set_fullscreen_state(bool fullscreen) {
  std::vector<Atom> state;
  // An empty state list removes fullscreen instead of leaving it set.
  if (fullscreen) state.push_back(atom("_NET_WM_STATE_FULLSCREEN"));
  set_atom_list("_NET_WM_STATE", state);
}

// Minimum and maximum size both the window size, centre gravity.
void set_fixed_size_hints() {
  XSizeHints hints{};
  long supplied = 0;
  // Existing hints are read first so flags already set on the window survive the update.
  XGetWMNormalHints(main_win.display, main_win.window, &hints, &supplied);
  hints.min_width = hints.max_width = window_pixel_width();
  hints.min_height = hints.max_height = window_pixel_height();
  hints.win_gravity = CenterGravity;
  hints.flags |= PMinSize | PMaxSize | PWinGravity;
  XSetWMNormalHints(main_win.display, main_win.window, &hints);
}

void set_window_properties() {
  XTextProperty name;
  char title[] = "Skydock";
  char* list[] = {title};
  if (XStringListToTextProperty(list, 1, &name)) {
    XSetWMName(main_win.display, main_win.window, &name);
    XFree(name.value);
  }
  char instance[] = "main_window";
  char klass[] = "Volarix";
  XClassHint class_hint{instance, klass};
  XSetClassHint(main_win.display, main_win.window, &class_hint);
  set_fixed_size_hints();
  if (const char* startup = std::getenv("DESKTOP_STARTUP_ID")) set_utf8("_NET_STARTUP_ID", startup);
  set_utf8("_NET_WM_NAME", "Skydock");
  set_atom_list("_NET_WM_WINDOW_TYPE", {atom("_NET_WM_WINDOW_TYPE_NORMAL")});
  set_atom_list("_NET_WM_ALLOWED_ACTIONS",
                {atom("_NET_WM_ACTION_CLOSE"), atom("_NET_WM_ACTION_FULLSCREEN"),
                 atom("_NET_WM_ACTION_MOVE")});
  // The window is fullscreen when it matches the screen in either dimension.
  set_fullscreen_state(fullscreen_at_creation(main_win.screen_width, main_win.screen_height,
                                              window_pixel_width(), window_pixel_height()));
  // Closing the window through the window manager ends the program normally.
  main_win.wm_protocols = atom("WM_PROTOCOLS");
  main_win.wm_delete_window = atom("WM_DELETE_WINDOW");
  // With WM_DELETE_WINDOW registered, a close request arrives as a client message instead of the
  // window manager dropping the connection.
  XSetWMProtocols(main_win.display, main_win.window, &main_win.wm_delete_window, 1);
}

XVisualInfo* choose_visual() {
  Display* d = main_win.display;
  // Tries the requested level plus one and goes down to level 1. For example, with fsaa_level 2 it
  // tries level 3 (4 samples), then 2 (2 samples), then 1 (no sample buffers). Level 0 is never
  // tried.
  for (int level = main_win.fsaa_level + 1; level >= 1; --level) {
    std::vector<int> attributes = visual_attributes(level);
    if (XVisualInfo* vi = glXChooseVisual(d, DefaultScreen(d), attributes.data())) {
      main_win.chosen_level = level;
      return vi;
    }
  }
  std::printf(
      "Whoah -- no matter how hard I tried, I failed to get a GLX visual. Something's seriously "
      "wonky on your machine.\n");
  std::fflush(stdout);
  std::exit(1);
}

void initial_gl_state() {
  const GLfloat black[4] = {0, 0, 0, 0};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // When alpha testing is enabled, fully transparent fragments are discarded.
  glAlphaFunc(GL_GREATER, 0.0f);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthFunc(GL_LEQUAL);
  glFogi(GL_FOG_MODE, GL_LINEAR);
  glHint(GL_FOG_HINT, GL_FASTEST);
  // Clockwise triangles are front faces, so back culling removes the counter-clockwise ones.
  glFrontFace(GL_CW);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glShadeModel(GL_SMOOTH);
  glEnable(GL_DITHER);
  for (GLenum cap :
       {GL_COLOR_LOGIC_OP, GL_STENCIL_TEST, GL_TEXTURE_1D, GL_NORMALIZE, GL_SCISSOR_TEST}) {
    glDisable(cap);
  }
  glEnable(GL_COLOR_MATERIAL);
  glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
  constexpr GLenum multisample = 0x809D;
  // Multisampling is enabled only when the chosen visual level asked for sample buffers, which
  // happens above level 1.
  if (main_win.chosen_level > 1) {
    glEnable(multisample);
  } else {
    glDisable(multisample);
  }
  // Depth writes start off and depth testing is not enabled here.
  glDepthMask(GL_FALSE);
}

}  // namespace

std::string no_display_message(const char* display_env) {
  // Shows the DISPLAY value in quotes, or says that it is unset.
  std::string shown = display_env ? std::string("\"") + display_env + "\"" : "(DISPLAY is not set)";
  return "Volarix Installer: cannot open the X display " + shown +
         "; run it on a graphical desktop, or add --unattended to install without a window.";
}

Display* open_display() {
  if (main_win.display) return main_win.display;
  // Runs only on the first call, before any other Xlib call on this connection, because the early
  // return above skips it afterwards.
  XInitThreads();  // worker threads bind their own GL contexts on this connection
  main_win.display = XOpenDisplay(nullptr);
  if (!main_win.display) {
    std::fprintf(stderr, "%s\n", no_display_message(std::getenv("DISPLAY")).c_str());
    std::exit(1);
  }
  return main_win.display;
}

std::vector<int> visual_attributes(int level) {
  static const int sample_counts[] = {0, 0, 2, 4, 8, 16};
  int buffers = level > 1 ? 1 : 0;
  // For example, level 4 gives one sample buffer and 8 samples. Levels 0 and 1 give 0 samples, and
  // levels above 5 fall back to 0.
  int samples = level >= 1 && level <= 5 ? sample_counts[level] : 0;
  // Each pair is a key and a value. The colour and depth sizes are minimums, and None ends the
  // list.
  return {sample_buffers_arb,
          buffers,
          samples_arb,
          samples,
          GLX_RGBA,
          GLX_DOUBLEBUFFER,
          GLX_RED_SIZE,
          1,
          GLX_GREEN_SIZE,
          1,
          GLX_BLUE_SIZE,
          1,
          GLX_DEPTH_SIZE,
          2,
          None};
}

bool fullscreen_at_creation(int screen_w, int screen_h, int win_w, int win_h) {
  return screen_w == win_w || screen_h == win_h;
}

void screen_size_check(screen_check_mode mode) {
  // The requested size is copied in on every call, before any check.
  main_win.width = main_win.req_width;
  main_win.height = main_win.req_height;
  main_win.bpp = main_win.req_bpp;
  Display* d = open_display();
  int screen = DefaultScreen(d);
  int w = DisplayWidth(d, screen), h = DisplayHeight(d, screen), depth = DefaultDepth(d, screen);
  bool too_small = w < 1024 || h < 768;
  // The screen's size, depth and too-small flag are recorded only on the first call; later calls
  // compare against the live values.
  if (!main_win.screen_checked) {
    main_win.screen_checked = true;
    main_win.screen_width = w;
    main_win.screen_height = h;
    main_win.screen_depth = depth;
    main_win.screen_too_small = too_small;
  }
  // In apply mode the window is resized only when the screen is under 1024x768 and differs from
  // the requested size or depth. In the other mode it is resized only when the recorded screen was
  // too small.
  if (mode == screen_apply) {
    bool differs = w != main_win.req_width || h != main_win.req_height || depth != main_win.req_bpp;
    if (!(too_small && differs)) return;
  } else if (!main_win.screen_too_small) {
    return;
  }
  if (!main_win.window) return;
  set_fixed_size_hints();
  XResizeWindow(d, main_win.window, window_pixel_width(), window_pixel_height());
  std::printf("%d vs %d X %d vs %d\n", w, window_pixel_width(), h, window_pixel_height());
  set_fullscreen_state(w == window_pixel_width() && h == window_pixel_height());
}

int window_pixel_width() {
  // For example, a logical width of 1024 at scale 2 gives 2048 pixels.
  return main_win.width * main_win.scale;
}

int window_pixel_height() {
  return main_win.height * main_win.scale;
}

int choose_ui_scale(int wanted, int screen_w, int screen_h, int win_w, int win_h) {
  // An explicit request is capped at 4. Otherwise the scale is 2 on screens of at least 2048x1536
  // and 1 elsewhere. The scale then drops until the window fits: a 1024x768 window on a 2560x1600
  // screen keeps 2, but on a 1920x1200 screen it falls to 1.
  int scale = wanted > 0 ? std::min(wanted, 4) : (screen_w >= 2048 && screen_h >= 1536 ? 2 : 1);
  while (scale > 1 && (win_w * scale > screen_w || win_h * scale > screen_h)) --scale;
  return scale;
}

void set_window_scale(int scale) {
  // The scale is stored even without a window, so a window created later uses it.
  main_win.scale = std::max(1, scale);
  if (!main_win.display || !main_win.window) return;
  set_fixed_size_hints();
  XResizeWindow(main_win.display, main_win.window, window_pixel_width(), window_pixel_height());
  set_fullscreen_state(fullscreen_at_creation(main_win.screen_width, main_win.screen_height,
                                              window_pixel_width(), window_pixel_height()));
  // Waits until the server has processed the resize and property changes.
  XSync(main_win.display, False);
}

bool create_main_window() {
  Display* d = open_display();
  main_win.visual = choose_visual();
  XVisualInfo* vi = main_win.visual;
  main_win.context = glXCreateContext(d, vi, nullptr, True);
  if (!main_win.context) {
    std::fprintf(stderr, "Volarix Installer: the OpenGL context could not be created.\n");
    std::exit(1);
  }
  Window root = RootWindow(d, vi->screen);
  XSetWindowAttributes attrs{};
  attrs.colormap = XCreateColormap(d, root, vi->visual, AllocNone);
  attrs.border_pixel = 0;
  attrs.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                     PointerMotionMask | ButtonMotionMask | VisibilityChangeMask | ExposureMask |
                     StructureNotifyMask | SubstructureNotifyMask;
  main_win.window =
      XCreateWindow(d, root, 0, 0, window_pixel_width(), window_pixel_height(), 0, vi->depth,
                    InputOutput, vi->visual, CWColormap | CWBorderPixel | CWEventMask, &attrs);
  set_window_properties();
  XMapWindow(d, main_win.window);
  XEvent first;
  // Blocks until the first event arrives after mapping, and only then binds the context to the
  // window.
  XNextEvent(d, &first);
  glXMakeCurrent(d, main_win.window, main_win.context);
  initial_gl_state();
  return true;
}

void destroy_main_window() {
  if (!main_win.display) return;
  if (main_win.context) {
    // The context is unbound before it is destroyed. The display connection stays open.
    glXMakeCurrent(main_win.display, None, nullptr);
    glXDestroyContext(main_win.display, main_win.context);
    main_win.context = nullptr;
  }
  if (main_win.window) XDestroyWindow(main_win.display, main_win.window);
  main_win.window = 0;
  // Sends the destroy request to the server without waiting for it.
  XFlush(main_win.display);
}
